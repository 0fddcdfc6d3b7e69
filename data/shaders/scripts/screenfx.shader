// The view's bloom: the bright pass and the thirteen-tap blur (across, then
// down) of shader devices from class 5 up, over screen quads already in
// clip space; the register values come from the view's bloom.

shader<nv30> bright_pass {
  pass {
    vshader = hud def 3c2
    fshader = bright
    map[0] = $colormap
    texenv[0] = clamp bilinear
    depthtest false
    depthwrite false
    cull none
  }
}

shader<nv30> gauss_fb1 {
  pass {
    vshader = gauss def 3c2
    fshader = gauss
    map[0] = $colormap
    texenv[0] = clamp bilinear
    depthtest false
    depthwrite false
    cull none
  }
}

shader<nv30> gauss_fb2 copy gauss_fb1 { }

// Bloom's accumulated blur below class 5: four taps a pass along one axis,
// the passes added up in the target (the view sets the additive states
// after the first), then the centre tap.
shader<nv20> gauss_accum_fb1 {
  pass {
    vshader = gauss_accum def 3c2
    fshader = gauss_accum
    map[0] = $colormap
    texenv[0] = clamp bilinear
    depthtest false
    depthwrite false
    cull none
  }
}

shader<nv20> gauss_accum_fb2 copy gauss_accum_fb1 { }
shader<nv20> gauss_center_fb1 copy gauss_accum_fb1 {
  pass {
    vshader = hud def 3c2
    fshader = gauss_center
  }
}
shader<nv20> gauss_center_fb2 copy gauss_center_fb1 { }

// The demon effect's grey inverse of its picture.
shader<nv20> hud_grayscaleinv copy gauss_center_fb1 { pass { fshader = grayinv } }

// The demon effect's bump warp: its picture (input 0) and the picture of
// the frame before (input 1), moved about by the warp map (input 2), which
// tiles.
shader<nv20> hud_embm {
  pass {
    vshader = hud def 3c2
    fshader = embm
    map[0] = $colormap
    map[1] = $lightmap
    map[2] = $normalmap
    texenv[0] = clamp bilinear
    texenv[1] = clamp bilinear
    texenv[2] = wrap bilinear
    depthtest false
    depthwrite false
    cull none
  }
}

// The world's texture composition: two or four sources, weighted and added.
shader<nv20> compose2 {
  pass {
    vshader = hud def 3c2
    fshader = compose
    map[0] = $notex
    map[1] = $notex
    texenv[0] = clamp bilinear
    texenv[1] = clamp bilinear
    depthtest false
    depthwrite false
    cull none
  }
}

shader<nv20> compose4 copy compose2 {
  pass {
    map[2] = $notex
    map[3] = $notex
    texenv[2] = clamp bilinear
    texenv[3] = clamp bilinear
  }
}

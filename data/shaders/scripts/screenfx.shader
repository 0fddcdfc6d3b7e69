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

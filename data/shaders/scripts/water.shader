// Water that reflects or refracts (from class 5 up): the surface samples
// the pictures the view took of it this frame, the reflection from its
// environment cube-map slot and the refraction from its warp-map slot, at
// the screen coordinates its vertex shader works out (water2.vso), under
// the colour map's two drifting layers.

shader<nv30> water2_refl {
  pass {
    vshader = water2
    fshader = water2_refl
    map[0] = $colormap
    pan[0] = 0.05 0.02
    map[1] = $colormap
    pan[1] = -0.03 0.04
    tile[1] = 2 2
    map[2] = $envcubemap
    texenv[2] = clamp bilinear
    blend translucent
    depthwrite false
  }
}

shader<nv30> water2_refr {
  pass {
    vshader = water2
    fshader = water2_refr
    map[0] = $colormap
    pan[0] = 0.05 0.02
    map[1] = $colormap
    pan[1] = -0.03 0.04
    tile[1] = 2 2
    map[3] = $warpmap
    texenv[3] = clamp bilinear
  }
}

shader<nv30> water2_refl_refr {
  pass {
    vshader = water2
    fshader = water2_rr
    map[0] = $colormap
    pan[0] = 0.05 0.02
    map[1] = $colormap
    pan[1] = -0.03 0.04
    tile[1] = 2 2
    map[2] = $envcubemap
    texenv[2] = clamp bilinear
    map[3] = $warpmap
    texenv[3] = clamp bilinear
  }
}

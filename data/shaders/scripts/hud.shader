// The HUD's materials: its quads (position, colour, one set of coordinates)
// with the texture of input slot 0, in front of everything.

shader<nv20> hud_trans {
  pass {
    vshader = hud def 3c2
    fshader = hud
    map[0] = $colormap
    texenv[0] = clamp bilinear
    depthtest false
    depthwrite false
    cull none
    blend translucent
  }
}

shader hud_trans {
  pass {
    vshader = fixedSimple
    map[0] = $colormap
    texop[0] = texture modulate diffuse
    texop[0].a = texture modulate diffuse
    texenv[0] = clamp bilinear
    depthtest false
    depthwrite false
    cull none
    blend translucent
  }
}

shader hud copy hud_trans { pass { blend none } }
shader hud_add copy hud_trans { pass { blend add } }

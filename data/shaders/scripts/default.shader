// The sample game's materials for level meshes (read first). Each name is
// defined for the shader devices first ("nv20" and up: compiled shaders from
// ../*.vso and ../*.pso; "nv30" and up also take techniques of
// ../effects/world.fxo) and then for every device, with the fixed-function
// stages: the first definition a device can draw wins.

// ---- "ntu" meshes: a normal and one set of coordinates, lit per vertex.
// They are drawn from both sides: the faces the level tool writes as seen
// from the front wind the other way once the camera's mirror has turned
// them (see README, "What it does not do").

shader<nv20> defaultntu {
  pass {
    fshader = ntu_lit
    map[0] = $colormap
    texenv[0] = wrap bilinear
    cull none
  }
}

shader defaultntu {
  pass {
    vshader = fixedNTU
    map[0] = $colormap
    texop[0] = texture modulate diffuse
    texop[0].a = texture
    texenv[0] = wrap bilinear
    cull none
  }
}

// Emissive meshes: the lit colour map, then the emissive map added on top.
shader<nv20> defaultntuemissive {
  pass {
    fshader = ntu_lit
    map[0] = $colormap
    texenv[0] = wrap bilinear
  }
  pass {
    fshader = texture
    map[0] = $emissivemap
    texenv[0] = wrap bilinear
    blend add
    depthwrite false
  }
}

shader defaultntuemissive {
  pass {
    vshader = fixedNTU
    map[0] = $colormap
    texop[0] = texture modulate diffuse
    texop[0].a = texture
  }
  pass copy previous {
    map[0] = $emissivemap
    texop[0] = texture
    blend add
    depthwrite false
  }
}

// ---- "tu2" meshes: a colour map and a light map.

shader<nv20> defaulttu2 {
  pass {
    vshader = tu2 def tu2
    fshader = tu2_lightmap
    map[0] = $colormap
    map[1] = $lightmap
    texenv[1] = clamp bilinear
  }
}

shader defaulttu2 {
  pass {
    vshader = fixedTU2
    map[0] = $colormap
    texop[0] = texture
    map[1] = $lightmap
    texop[1] = texture modulate previous
    texenv[1] = clamp bilinear
  }
}

// Light maps made at half strength.
shader<nv20> defaulttu2x2 copy defaulttu2 {
  pass {
    fshader = tu2_lightmap2x
  }
}

shader defaulttu2x2 copy defaulttu2 {
  pass {
    texop[1] = texture modulate2x previous
  }
}

// ---- The variants: "trans" blended, "atest" alpha-tested, "2sided" not
// culled, in that order of the name.

shader defaultntutrans copy defaultntu { setflag trans pass { blend translucent depthwrite false } }
shader defaultntuatest copy defaultntu { pass { alphatest true alphafunc greaterequal alpharef 128 } }
shader defaultntu2sided copy defaultntu { pass { cull none } }
shader defaultntutransatest copy defaultntutrans { pass { alphatest true alphafunc greaterequal alpharef 128 } }
shader defaultntutrans2sided copy defaultntutrans { pass { cull none } }
shader defaultntuatest2sided copy defaultntuatest { pass { cull none } }
shader defaultntutransatest2sided copy defaultntutransatest { pass { cull none } }

shader defaultntuemissivetrans copy defaultntuemissive { setflag trans pass { blend translucent depthwrite false } }
shader defaultntuemissiveatest copy defaultntuemissive { pass { alphatest true alphafunc greaterequal alpharef 128 } }
shader defaultntuemissive2sided copy defaultntuemissive { pass { cull none } pass { cull none } }
shader defaultntuemissivetransatest copy defaultntuemissivetrans { pass { alphatest true alphafunc greaterequal alpharef 128 } }
shader defaultntuemissivetrans2sided copy defaultntuemissivetrans { pass { cull none } pass { cull none } }
shader defaultntuemissiveatest2sided copy defaultntuemissiveatest { pass { cull none } pass { cull none } }
shader defaultntuemissivetransatest2sided copy defaultntuemissivetransatest { pass { cull none } pass { cull none } }

shader defaulttu2trans copy defaulttu2 { setflag trans pass { blend translucent depthwrite false } }
shader defaulttu2atest copy defaulttu2 { pass { alphatest true alphafunc greaterequal alpharef 128 } }
shader defaulttu22sided copy defaulttu2 { pass { cull none } }
shader defaulttu2transatest copy defaulttu2trans { pass { alphatest true alphafunc greaterequal alpharef 128 } }
shader defaulttu2trans2sided copy defaulttu2trans { pass { cull none } }
shader defaulttu2atest2sided copy defaulttu2atest { pass { cull none } }
shader defaulttu2transatest2sided copy defaulttu2transatest { pass { cull none } }

shader defaulttu2x2trans copy defaulttu2x2 { setflag trans pass { blend translucent depthwrite false } }
shader defaulttu2x2atest copy defaulttu2x2 { pass { alphatest true alphafunc greaterequal alpharef 128 } }
shader defaulttu2x22sided copy defaulttu2x2 { pass { cull none } }
shader defaulttu2x2transatest copy defaulttu2x2trans { pass { alphatest true alphafunc greaterequal alpharef 128 } }
shader defaulttu2x2trans2sided copy defaulttu2x2trans { pass { cull none } }
shader defaulttu2x2atest2sided copy defaulttu2x2atest { pass { cull none } }
shader defaulttu2x2transatest2sided copy defaulttu2x2transatest { pass { cull none } }

// Blended terrain.
shader terraintu2 copy defaulttu2 { }
shader terraintu2trans copy defaulttu2trans { }

// Glass that warps what lies behind it.
shader ntu_trans_warp copy defaultntutrans { setflag warp }

// ---- Skies: the colour map as it is, behind everything. A sky dome is
// seen from inside, as the level tool writes a room: drawn from both sides
// like the level (see "ntu" above). On shader devices a layer's vertices
// go through the transform the sky sets in registers 0 to 3 (sky.vso), so
// the dome stays around the camera wherever it stands; the fixed stages
// place it with the world's own matrices.

shader<nv20> skyntu {
  pass {
    vshader = sky
    fshader = texture
    map[0] = $colormap
    texenv[0] = wrap bilinear
    depthwrite false
    cull none
  }
}

shader skyntu {
  pass {
    vshader = fixedNTU
    map[0] = $colormap
    texop[0] = texture
    texenv[0] = wrap bilinear
    depthwrite false
    cull none
  }
}

shader sky {
  pass {
    vshader = fixedTU2
    map[0] = $colormap
    texop[0] = texture
    texenv[0] = wrap bilinear
    depthwrite false
    cull none
  }
}
shader skyntutrans copy skyntu { setflag trans pass { blend translucent } }
shader skytrans copy sky { setflag trans pass { blend translucent } }

// ---- Water: two layers of the colour map drifting across each other.

shader<nv20> water {
  setflag water
  pass {
    vshader = water
    fshader = water
    map[0] = $colormap
    pan[0] = 0.05 0.02
    map[1] = $colormap
    pan[1] = -0.03 0.04
    tile[1] = 2 2
    blend translucent
    depthwrite false
  }
}

shader water {
  setflag water
  pass {
    vshader = fixedNTU
    map[0] = $colormap
    pan[0] = 0.05 0.02
    texop[0] = texture modulate color
    texop[0].a = color
    color = ( 0.6 , 0.8 , 1.0 , 0.75 )
    blend translucent
    depthwrite false
  }
}

shader<nv30> water_ntu copy water { pass { fx = ripple } }
shader water_ntu copy water { }
shader water_ntu_refl copy water_ntu { setflag reflect }
shader water_ntu_rr copy water_ntu_refl { setflag refract }

// ---- Fog volumes: a translucent colour over what lies inside.

shader volobj {
  pass {
    vshader = fixedNTU
    texop[0] = color
    texop[0].a = color
    color = ( 0.55 , 0.6 , 0.7 , 0.35 )
    blend translucent
    depthwrite false
  }
}

// ---- Light passes added to lit meshes.

shader<nv20> ntu_pointpass {
  pass {
    vshader = point
    fshader = point_lit
    map[0] = $colormap
    texenv[0] = wrap bilinear
    blend add
    depthwrite false
    depthfunc lessequal
    cull none
  }
}

shader ntu_pointpass {
  pass {
    vshader = fixedNTU
    map[0] = $attenmap
    texop[0] = texture modulate color
    blend add
    depthwrite false
  }
}

shader tu2_pointpass {
  pass {
    vshader = fixedTU2
    map[0] = $attenmap
    texop[0] = texture modulate color
    blend add
    depthwrite false
  }
}

// Up to four point lights in one pass (dynamic shadows on "nv40"): the
// lights' positions, colours and ranges in registers of their own, and a
// boolean register for each that says whether it is there. A technique of
// ../effects/world.fxo named after a material replaces the material made
// here, so none may take this name.
shader<nv40> ntu_uber_fx_pointpass {
  pass {
    vshader = uber
    fshader = uber_lit
    map[0] = $colormap
    texenv[0] = wrap bilinear
    blend add
    depthwrite false
    depthfunc lessequal
    cull none
  }
}

shader ntu_fx_pointpass copy ntu_pointpass { }
shader ntu_uber_fx_pointpass copy ntu_pointpass { }
shader ntu_blend_pointpass copy ntu_pointpass { }
shader ntu_fx_blend_pointpass copy ntu_pointpass { }
shader<nv40> ntu_uber_fx_blend_pointpass copy ntu_uber_fx_pointpass { }
shader ntu_uber_fx_blend_pointpass copy ntu_pointpass { }
shader tu2_fx_pointpass copy tu2_pointpass { }
shader tu2_uber_fx_pointpass copy tu2_pointpass { }
shader tu2_blend_pointpass copy tu2_pointpass { }
shader tu2_fx_blend_pointpass copy tu2_pointpass { }
shader tu2_uber_fx_blend_pointpass copy tu2_pointpass { }
shader tu2_fx_gloss_pointpass copy tu2_pointpass { }
shader tu2_fx_gloss_blend_pointpass copy tu2_pointpass { }

// Spot lights: the light's picture projected onto the mesh from the light
// (spotpass.vso), in the light's colour (the pass's colour), times the
// falloff along the light's direction (nothing behind the light, where the
// projection would show the picture mirrored, and nothing beyond its
// radius); both faces, as the level's materials draw them; no mipmaps, so
// that where the projection runs off to the side of the light the
// picture's black edge is read, not its average.
shader ntu_spotpass {
  pass {
    vshader = spotpass
    map[0] = $colormap
    xform[0] = $proj
    texop[0] = texture modulate color
    texenv[0] = clamp bilinear_nomips
    map[1] = special/spotfalloff
    coordindex[1] = 1
    texop[1] = texture modulate previous
    texenv[1] = clamp bilinear_nomips
    blend add
    depthwrite false
    cull none
  }
}
shader tu2_spotpass copy ntu_spotpass { pass { vshader = spotpass def tu2 } }

// Shadows of models cast onto meshes, one model a pass (shadowpass.vso):
// the stage reads the model's shadow map (white where the model covers it)
// where the point lies on it, and what it covers darkens by 0.6 of the
// map's colour.
shader ntu_shadowpass {
  pass {
    vshader = shadowpass
    color = ( 0.6 , 0.6 , 0.6 , 1 )
    map[0] = $colormap
    texop[0] = texture modulate color
    texenv[0] = clamp bilinear
    blend invmodulate
    depthwrite false
    cull none
  }
}
shader tu2_shadowpass copy ntu_shadowpass { pass { vshader = shadowpass def tu2 } }

// Shadows of one to seven models at once (devices of class "nv30" and up,
// shadows.vso and shadows.pso): stage i + 1 takes model i's shadow map;
// the stages past the model count keep a black picture, which casts none.
shader<nv30> ntu_shadowpass1 {
  pass {
    vshader = shadows
    fshader = shadows
    map[0] = special/noshadow
    map[1] = special/noshadow
    texenv[1] = clamp bilinear
    map[2] = special/noshadow
    texenv[2] = clamp bilinear
    map[3] = special/noshadow
    texenv[3] = clamp bilinear
    map[4] = special/noshadow
    texenv[4] = clamp bilinear
    map[5] = special/noshadow
    texenv[5] = clamp bilinear
    map[6] = special/noshadow
    texenv[6] = clamp bilinear
    map[7] = special/noshadow
    texenv[7] = clamp bilinear
    blend modulate
    depthwrite false
    cull none
  }
}
shader<nv30> ntu_shadowpass2 copy ntu_shadowpass1 { }
shader<nv30> ntu_shadowpass3 copy ntu_shadowpass1 { }
shader<nv30> ntu_shadowpass4 copy ntu_shadowpass1 { }
shader<nv30> ntu_shadowpass5 copy ntu_shadowpass1 { }
shader<nv30> ntu_shadowpass6 copy ntu_shadowpass1 { }
shader<nv30> ntu_shadowpass7 copy ntu_shadowpass1 { }
shader<nv30> tu2_shadowpass1 copy ntu_shadowpass1 { pass { vshader = shadows def tu2 } }
shader<nv30> tu2_shadowpass2 copy tu2_shadowpass1 { }
shader<nv30> tu2_shadowpass3 copy tu2_shadowpass1 { }
shader<nv30> tu2_shadowpass4 copy tu2_shadowpass1 { }
shader<nv30> tu2_shadowpass5 copy tu2_shadowpass1 { }
shader<nv30> tu2_shadowpass6 copy tu2_shadowpass1 { }
shader<nv30> tu2_shadowpass7 copy tu2_shadowpass1 { }

// The sample game's materials for skinned models (render/model/): the
// CPU-skinned class's "skinned" and "skinnedperpixel", and the palette
// class's materials, which skin in the vertex shader from the palette in
// registers 27 + 3i and the weights stream (declared "def ntu , 3c": the
// "ntu" vertices, then three weights and four packed palette indices). On
// the fixed-function stages ("tnl") the palette class skins on the CPU
// into its vertex buffer, so its materials draw plain "ntu" vertices there.
// A shape's name chooses its palette material: "palskinned" or
// "palskinned_water", then "add", "emissive" (a shape with additive
// textures), "2sided", in that order.

// ---- The CPU-skinned class: vertices in world space, one light per pass.

shader<nv20> skinned {
  pass {
    vshader = skinned
    fshader = skinned_lit
    map[0] = $colormap
    texenv[0] = wrap bilinear
  }
}

shader skinned {
  pass {
    vshader = fixedNTU
    map[0] = $colormap
    texop[0] = texture modulate diffuse
    texop[0].a = texture
    texenv[0] = wrap bilinear
  }
}

// skinned_lit lights every pixel already.
shader skinnedperpixel copy skinned { }

// The volume pass: depth only.
shader volskin {
  pass {
    vshader = fixedNTU
    colorwrite false
  }
}

// ---- The palette class, lit per vertex by up to four lights.

shader<nv20> palskinned {
  pass {
    vshader = palskin def ntu , 3c
    fshader = ntu_lit
    map[0] = $colormap
    texenv[0] = wrap bilinear
  }
}

shader palskinned {
  pass {
    vshader = fixedNTU
    map[0] = $colormap
    texop[0] = texture modulate diffuse
    texop[0].a = texture
    texenv[0] = wrap bilinear
  }
}

// Emissive shapes: the lit colour map, then the additive map on top.
shader<nv20> palskinnedemissive {
  pass {
    vshader = palskin def ntu , 3c
    fshader = ntu_lit
    map[0] = $colormap
    texenv[0] = wrap bilinear
  }
  pass {
    vshader = palskin def ntu , 3c
    fshader = texture
    map[0] = $emissivemap
    texenv[0] = wrap bilinear
    blend add
    depthwrite false
    depthfunc lessequal
  }
}

shader palskinnedemissive {
  pass {
    vshader = fixedNTU
    map[0] = $colormap
    texop[0] = texture modulate diffuse
    texop[0].a = texture
    texenv[0] = wrap bilinear
  }
  pass copy previous {
    map[0] = $emissivemap
    texop[0] = texture
    blend add
    depthwrite false
  }
}

// ---- Skinned water: tinted by the angle of view from the water's two
// colours (registers 21 and 22, the Fresnel factor in 11.z), translucent.

shader<nv20> palskinned_water {
  setflag trans
  pass {
    vshader = palskinpp def ntu , 3c
    fshader = palskin_water
    map[0] = $colormap
    texenv[0] = wrap bilinear
    blend translucent
    depthwrite false
  }
}

shader palskinned_water {
  setflag trans
  pass {
    vshader = fixedNTU
    map[0] = $colormap
    texop[0] = texture modulate color
    texop[0].a = color
    color = ( 0.6 , 0.8 , 1.0 , 0.75 )
    texenv[0] = wrap bilinear
    blend translucent
    depthwrite false
  }
}

shader<nv20> palskinned_wateremissive {
  setflag trans
  pass {
    vshader = palskinpp def ntu , 3c
    fshader = palskin_water
    map[0] = $colormap
    texenv[0] = wrap bilinear
    blend translucent
    depthwrite false
  }
  pass {
    vshader = palskin def ntu , 3c
    fshader = texture
    map[0] = $emissivemap
    texenv[0] = wrap bilinear
    blend add
    depthwrite false
    depthfunc lessequal
  }
}

shader palskinned_wateremissive {
  setflag trans
  pass {
    vshader = fixedNTU
    map[0] = $colormap
    texop[0] = texture modulate color
    texop[0].a = color
    color = ( 0.6 , 0.8 , 1.0 , 0.75 )
    texenv[0] = wrap bilinear
    blend translucent
    depthwrite false
  }
  pass copy previous {
    map[0] = $emissivemap
    texop[0] = texture
    blend add
    depthwrite false
  }
}

// The variants: "add" drawn added to what lies behind, "2sided" not
// culled; every pass of a copy takes the change.
shader palskinnedadd copy palskinned { setflag trans pass { blend add depthwrite false } }
shader palskinned2sided copy palskinned { pass { cull none } }
shader palskinnedadd2sided copy palskinnedadd { pass { cull none } }
shader palskinnedaddemissive copy palskinnedemissive { setflag trans pass { blend add depthwrite false } pass { blend add depthwrite false } }
shader palskinnedemissive2sided copy palskinnedemissive { pass { cull none } pass { cull none } }
shader palskinnedaddemissive2sided copy palskinnedaddemissive { pass { cull none } pass { cull none } }

shader palskinned_wateradd copy palskinned_water { setflag trans pass { blend add depthwrite false } }
shader palskinned_water2sided copy palskinned_water { pass { cull none } }
shader palskinned_wateradd2sided copy palskinned_wateradd { pass { cull none } }
shader palskinned_wateraddemissive copy palskinned_wateremissive { setflag trans pass { blend add depthwrite false } pass { blend add depthwrite false } }
shader palskinned_wateremissive2sided copy palskinned_wateremissive { pass { cull none } pass { cull none } }
shader palskinned_wateraddemissive2sided copy palskinned_wateraddemissive { pass { cull none } pass { cull none } }

// ---- Per pixel (shapes with a normal map, on shader devices): the
// ambient colour and two lights (pixel registers 0 to 2) lit at each pixel
// from the skinned normal. Below class "nv30" the draw gives each light a
// pass of its own (added to the first), above it one pass takes both.

shader<nv20> palskinnedperpixel {
  pass {
    vshader = palskinpp def ntu , 3c
    fshader = palskin_lit
    map[0] = $colormap
    texenv[0] = wrap bilinear
  }
  pass {
    vshader = palskinpp def ntu , 3c
    fshader = palskin_lit
    map[0] = $colormap
    texenv[0] = wrap bilinear
    blend add
    depthwrite false
    depthfunc lessequal
  }
  pass copy previous { }
  pass copy previous { }
}

shader palskinnedperpixel copy palskinned { }

// ---- The special passes: silhouettes in the colour of register 11 (the
// shadow map's), and the volume pass's depth.

shader<nv20> palskinnedshadow {
  pass {
    vshader = palskinflat def ntu , 3c
    fshader = color
    cull none
  }
}

shader palskinnedshadow {
  pass {
    vshader = fixedNTU
    texop[0] = color
    texop[0].a = color
    color = ( 1 , 1 , 1 , 1 )
    cull none
  }
}

shader<nv20> volpalskin {
  pass {
    vshader = palskinflat def ntu , 3c
    fshader = color
    colorwrite false
  }
}

shader volpalskin copy volskin { }

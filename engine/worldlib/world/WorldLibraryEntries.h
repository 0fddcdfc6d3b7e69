#pragma once
// The WORLD functions kept apart from the level's life cycle
// (WorldLibrary.cpp registers them in their places): the level's look
// (fog, water, ambient colour, directional light, far clip distance,
// dynamic lights, render-target composition, screen effects) and its
// portals, anti-portals, zones and occlusion, in WorldLookLibrary.cpp; the
// sky in WorldSkyLibrary.cpp; entity lookups and mesh groups in
// WorldEntityLibrary.cpp. They work on the scripts'
// world (EngineWorld) and the graphics device of the render link; without either they do nothing
// and answer as documented.

#include <lua.hpp>

namespace luaworld {

// The look of the level.
int SetupFog(lua_State* L);
int SetupWater(lua_State* L);
int AmbientColor(lua_State* L);
int GetAmbientColor(lua_State* L);
int SetDirLight(lua_State* L);
int SetFarClipDist(lua_State* L);
int SetDynamicSpecular(lua_State* L);
int SetDrawDynLights(lua_State* L);
int SetRenderTarget(lua_State* L);
int EnableGhostsFX(lua_State* L);
int EnableDemonFX(lua_State* L);
int EnableSuperDemonFX(lua_State* L);
int DemonFXParams(lua_State* L);
int DemonFXWarp(lua_State* L);
int BloomFXParams(lua_State* L);

// The sky (WorldSkyLibrary.cpp).
int SetupSky(lua_State* L);
int LoadSky(lua_State* L);
int LoadLowQualitySky(lua_State* L);
int SetupSkyLayer(lua_State* L);
int InitSky(lua_State* L);
int FlashSkyTexture(lua_State* L);

// Portals, anti-portals, zones and occlusion.
int IsPortalEnabled(lua_State* L);
int EnablePortal(lua_State* L);
int IsAntiPortalEnabled(lua_State* L);
int EnableAntiPortal(lua_State* L);
int DeleteAntiPortal(lua_State* L);
int CreateEnabledAntiPortalFromClosedConvexMesh(lua_State* L);
int EnumeratePortals(lua_State* L);
int EnumerateAntiPortals(lua_State* L);
int EnableDeathZone(lua_State* L);
int UseSwitchZones(lua_State* L);
int EnableOcclude(lua_State* L);
int EnableOccludeAntiPortals(lua_State* L);

// Entity lookups and mesh groups (WorldEntityLibrary.cpp).
int GetEntityList(lua_State* L);
int FindEntityByName(lua_State* L);
int GetLastExplodedEntities(lua_State* L);
int FindEnvironmentAtPoint(lua_State* L);
int EnableDrawMeshGroup(lua_State* L);
int SetTimeToDeleteMeshGroup(lua_State* L);
int SetCollisionGroupMeshGroup(lua_State* L);

}  // namespace luaworld

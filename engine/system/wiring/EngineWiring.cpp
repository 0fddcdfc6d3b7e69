#include "system/wiring/EngineWiring.h"

#include "audio/engine/MilesEngine.h"
#include "core/script/Script.h"
#include "core/script/lib/ScriptInterface.h"
#include "core/system/engine/EngineContext.h"
#include "input/system/InputSystem.h"
#include "net/device/NetworkDevice2.h"
#include "net/device/NetworkLinks.h"
#include "net/query/ResponderQueryLink.h"
#include "netgame/channel/ChannelMessages.h"
#include "netgame/demo/DemoBlocks.h"
#include "netgame/demo/DemoLinks.h"
#include "netgame/lifecycle/EngineGameLink.h"
#include "netgame/lifecycle/ScriptMenuLink.h"
#include "netgame/sync/ModelSyncLink.h"
#include "netgame/sync/SyncEntityLink.h"
#include "pathfinding/graph/PathfinderWorldLink.h"
#include "pathfinding/route/ScriptPaths.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/world/ModelJoints.h"
#include "platform/sdl/SdlVideo.h"
#include "platform/sdlinput/SdlInput.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/effects/ParticleEffect.h"
#include "scene/lib/EngineRenderLink.h"
#include "scene/lib/ParticleEffectLink.h"
#include "scene/lib/ScriptPathDrawing.h"
#include "scene/model/Model.h"
#include "scene/model/ModelLinks.h"
#include "scene/screenfx/ShadowMaps.h"
#include "scene/view/FrameLinks.h"
#include "scene/view/View.h"
#include "scene/visibility/SceneRender.h"
#include "system/EngineScriptInterface.h"
#include "system/ORVSystem.h"
#include "system/links/DIInputLink.h"
#include "system/links/EngineDemoScreenLink.h"
#include "system/links/EngineLinks.h"
#include "system/links/GameWorldLink.h"
#include "system/links/GraphicsRenderLink.h"
#include "system/links/EngineLoadingScreenLink.h"
#include "system/links/MilesSoundLink.h"
#include "system/links/EngineModelSyncLink.h"
#include "system/links/NetworkDeviceLink.h"
#include "system/links/PhysicsEngineLink.h"
#include "ui/hud/HUD.h"
#include "ui/hud/HudLink.h"
#include "ui/menu/controls/MenuBorder.h"
#include "ui/movie/ModalMovie.h"
#include "world/World.h"
#include "world/decals/Decal.h"
#include "world/entities/Entity.h"
#include "world/level/LoadingScreenLink.h"
#include "world/level/WorldMesh.h"
#include "world/level/MeshShadowLink.h"
#include "world/lighting/Billboard.h"
#include "world/lighting/Environment.h"
#include "world/lighting/Light.h"
#include "world/lighting/Volume.h"
#include "world/regions/WorldRegion.h"
#include "world/registry/PhysicsWorldListener.h"
#include "world/registry/RenderScriptLink.h"
#include "world/registry/WorldPathfinderLink.h"
#include "world/registry/WorldPhysicsLink.h"
#include "world/trails/Trail.h"
#include "worldlib/model/ModelRagdolls.h"
#include "worldsound/SoundEntity.h"

namespace {

// The platform: the window layer's event pump hands keyboard and mouse
// events to the input device over SDL.
void WirePlatform() { sdlvideo::SetInputEventLink(sdlinput::Capture); }

// The core: the floors' links to the running engine answer from whichever
// system object GEngine names, so they follow it as it is made, switches
// states and goes; the scripts' interface and "%e" arguments.
void WireCore() {
  GEngineContext.Install([]() -> EngineContext* { return GEngine; });
  GEngineGraphics.Install([]() { return GEngine ? GEngine->graphics : nullptr; });
  GEngineWorld.Install([]() { return GEngine ? GEngine->world : nullptr; });
  GEngineInput.Install([]() { return GEngine ? GEngine->input : nullptr; });
  GEngineSound.Install([]() { return GEngine ? GEngine->sound : nullptr; });
  GEngineNetwork.Install([]() { return GEngine ? GEngine->network : nullptr; });
  GEnginePhysics.Install([]() { return GEngine ? GEngine->physics : nullptr; });
  SetScriptInterfaceLink(SubsystemEntries);
  SetScriptEntityIdFn(EntityIdForScripts);
  // Each subsystem's link: how the system object makes and drives it.
  SetDefaultEngineLinks({PhysicsEngineLink(), MilesSoundLink(), DIInputLink(), NetworkDeviceLink(),
                         GameWorldLink(), GraphicsRenderLink(), UserInterfaceLink()});
}

// The rendering device: the HUD drawn over each frame, the scene's views.
void WireRender() {
  SetGraphicsOverlayFactory(MakeHudOverlay);
  SetDeviceViewFactory(MakeView);
}

// The network transport: the menu, the channel messages and frames, the
// world's entities, the query responder and the game around a connection.
void WireNetwork() {
  static ScriptMenuLink menu;
  static ChannelMessages channels;
  static SyncEntityLink entities;
  static ResponderQueryLink query;
  static EngineGameLink game;
  SetDefaultNetworkLinks({&menu, &channels, &entities, &query, &game});
}

// The world: the entity kinds the game layers build, the physics events,
// pathfinders, the scripts' rendering, the models' shadows and the loading
// screen.
void WireWorld() {
  World::SetEntityMaker(kEntityMesh, MakeWorldMesh);
  World::SetEntityMaker(kEntityLight, MakeLight);
  World::SetEntityMaker(kEntityParticleFx, MakeParticleEffect);
  World::SetEntityMaker(kEntityModel, MakeModel);
  World::SetEntityMaker(kEntityRegion, MakeRegion);
  World::SetEntityMaker(kEntityDecal, MakeDecal);
  World::SetEntityMaker(kEntityBillboard, MakeBillboard);
  World::SetEntityMaker(kEntityEnvironment, MakeEnvironment);
  World::SetEntityMaker(kEntityTrail, MakeTrail);
  World::SetEntityMaker(kEntitySound, MakeSound);
  World::SetVolumeMemberAdder(AddVolumeMember);
  SetPhysicsWorldListener(WorldPhysicsEvents());
  SetWorldPathfinderLink(WorldPathfinders());
  SetDefaultRenderScriptLink(EngineRenderScriptLink());
  SetModelShadowLink(SceneModelShadows());
  SetLoadingScreenLink(EngineLoadingScreenLink());
}

// The game layers: the frames' user interface and movies, the PARTICLE and
// R3D libraries' reach into the world, the models' ragdolls and joints, the
// HUD's panels, the synchronisers' models, the demo recorder's blocks and
// the screens it asks about.
void WireGameLayers() {
  SetDefaultFrameUiLink(HudFrameUiLink());
  SetModalMoviePlayer(PlayMenuMovieModal);
  SetParticleEffectLink(WorldParticleEffects());
  SetScriptPathDrawer(DrawListedPath);
  SetModelLinks(RagdollModelLinks());
  SetModelJoints(RagdollModelJoints());
  SetHudPanelFactory(MakeBorderPanel);
  SetModelSyncLink(EngineModelSyncLink());
  // The demo recorder lists an entity's update only when the last
  // visibility pass saw it.
  class SceneVisibility : public DemoSceneLink {
   public:
    int32_t VisCounter() override { return SceneRender::VisCounter; }
  };
  static SceneVisibility visibility;
  SetDemoSceneLink(&visibility);
  static DemoSoundBlocks sound;
  SetDemoSoundLink(&sound);
  static DemoBoardBlocks board;
  SetDemoBoardLink(&board);
  SetDemoScreenLink(EngineDemoScreenLink());
}

}  // namespace

void WireEngine() {
  static bool wired = false;
  if (wired) return;
  wired = true;
  WirePlatform();
  WireCore();
  WireRender();
  WireNetwork();
  WireWorld();
  WireGameLayers();
}

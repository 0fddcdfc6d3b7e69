#include "world/lib/EntityLibrary.h"

#include "world/lib/EntityLibraryFunctions.h"

using namespace luaentity;

// lua library: The world's entities, by id. An id names an entity while 0 < id < the world's id
// table size and the entity lives; for any other id (0, nil, a deleted entity, an entity of the
// wrong kind where a function needs one kind, no world) setters do nothing and getters answer 0,
// "", false, nil or zeros as each row says. Vectors are three numbers, angles radians.
const luaL_Reg kEntityLibrary[] = {
    // lua (kind = 0, fileName = nil, name = nil, scale = 1, center = false) -> id, id: Makes an
    //   entity of the kind (registered, not yet placed in the world); 0, 0 when nothing was made
    //   (an unknown kind, a class not built, no world).
    {"Create", Create},
    // lua (id) -> nothing: Deletes the entity at the end of the engine pass.
    {"Release", Release},
    // lua (id) -> id or nil: The id when the entity exists, else nil.
    {"GetPtrByIndex", GetPtrByIndex},
    // lua (id) -> id: The id when the entity exists, else 0.
    {"GetIndex", GetIndex},
    // lua (id) -> boolean: true when the entity exists.
    {"Exist", Exist},
    // lua (id) -> kind: The entity's kind (0 entity, 1 level mesh, 2 light, ... 11 sound); 0 for none.
    {"GetType", GetType},
    // lua (id) -> name: The entity's name; "" for none or an unnamed entity.
    {"GetName", GetName},
    // lua (id) -> fileName: The file the entity was made from; "" for none.
    {"GetFileName", GetFileName},
    // lua (id, seconds = 0) -> nothing: The entity is deleted (or, flagged 0x10, hidden and taken
    //   out of the world) when its time runs out; negative: never.
    {"SetTimeToDie", SetTimeToDie},
    // lua (id) -> x, y, z: The matrix's translation for geometry centred on its origin (flag 0x80),
    //   else the centre of the world box; zeros for none.
    {"GetWorldPosition", GetWorldPosition},
    // lua (id) -> x, y, z: The body's position when the entity has one, else its own (relative
    //   to a parent it follows); zeros for none.
    {"GetPosition", GetPosition},
    // lua (id, x = 0, y = 0, z = 0) -> nothing: Moves the entity (and its body) there.
    {"SetPosition", SetPosition},
    // lua (id) -> x, y, z: The entity's centre (of its world box for most kinds); zeros for none.
    {"GetCenter", GetCenter},
    // lua (id, minX, minY, minZ, maxX, maxY, maxZ) -> nothing: The entity's own box, each 0 when
    //   missing; its world box follows at the next transform update.
    {"SetLocalBBox", SetLocalBBox},
    // lua (id) -> x, y, z: scale * (|max| + |min|) of the own box on each axis; zeros for none.
    {"GetDimensions", GetDimensions},
    // lua (id, x, y, z, ax, ay, az) -> nothing: Places the entity relative to the active camera:
    //   its scale, turned about x, z, then y, at the point, in the camera's frame. Nothing without
    //   a camera.
    {"SetPosAndRotRelativeToCamera", SetPosAndRotRelativeToCamera},
    // lua (id, x = 0, y = 0, z = 0) -> nothing: Turns the entity (and its body) to the Euler angles.
    {"SetRotation", SetRotation},
    // lua (id) -> x, y, z: The Euler angles of the body's rotation, else the entity's; zeros for
    //   none.
    {"GetRotation", GetRotation},
    // lua (id, w = 0, x = 0, y = 0, z = 0) -> nothing: Turns the entity (and its body) to the
    //   quaternion, normalised; the zero quaternion is the identity.
    {"SetRotationQ", SetRotationQ},
    // lua (id) -> w, x, y, z: The rotation as for GetRotation, normalised; four zeros for none.
    {"GetRotationQ", GetRotationQ},
    // lua (id, yaw = 0) -> nothing: Turns the entity (and its body) about y.
    {"SetOrientation", SetOrientation},
    // lua (id) -> yaw: The enabled body's yaw, else the entity's; 0 for none.
    {"GetOrientation", GetOrientation},
    // lua (id) -> vx, vy, vz, speed: The body's velocity and its length; zeros without a body.
    {"GetVelocity", GetVelocity},
    // lua (id) -> name: The same function as GetName above.
    {"GetName", GetName},
    // lua (id, vx = 0, vy = 0, vz = 0) -> nothing: Sets the body's velocity; a length of 10000 or
    //   more is ignored.
    {"SetVelocity", SetVelocity},
    // lua (id, x = 0, y = 0, z = 0) -> nothing: Sets the body's angular velocity.
    {"SetAngularVelocity", SetAngularVelocity},
    // lua (id, scale = 0) -> nothing: Sets the entity's scale.
    {"SetScale", SetScale},
    // lua (id, own = false, r = 0, g = 0, b = 0) -> nothing: own: the entity is lit by its own
    //   ambient colour (bytes 0-255) instead of its environment's.
    {"SetAmbient", SetAmbient},
    // lua (id, x = 0, y = 0, z = 0) -> boolean or nothing: Whether the entity's body sees the
    //   point (false without a body or a game); nothing for none.
    {"SeesPoint", SeesPoint},
    // lua (id, otherId) -> boolean or nothing: Whether the first sees the other: through its body,
    //   else by a world trace to the other's body, else false; nothing when either is missing.
    {"SeesEntity", SeesEntity},
    // lua (parentId, childId) -> nothing: The child leaves the parent.
    {"UnregisterChild", UnregisterChild},
    // lua (parentId, childId, follow = true, joint = nil, killWithParent = true) -> nothing:
    //   Attaches the child (leaving any other parent); joint is a joint number or a joint name of
    //   a model parent (else the parent's matrix). A child that is the parent or one of its
    //   ancestors is refused. The parent's transform update places the child.
    {"RegisterChild", RegisterChild},
    // lua (id, kind = -1) -> nothing: Lets go every child of the kind (-1: all).
    {"UnregisterAllChildren", UnregisterAllChildren},
    // lua (id, kind = -1) -> nothing: As UnregisterAllChildren, deleting the children that die with
    //   their parent.
    {"KillAllChildren", KillAllChildren},
    // lua (id, name) -> boolean: Kills the children whose name (else file name) is the name,
    //   ignoring case; true when any matched.
    {"KillAllChildrenByName", KillAllChildrenByName},
    // lua (id, name) -> id: The first child whose name (else file name) is exactly the name; 0 for
    //   none.
    {"GetChildByName", GetChildByName},
    // lua (childId, parentId, joint = -1) -> nothing: Sets the child's transform relative to the
    //   parent (or its joint) so that it stays where it is once attached.
    {"ComputeChildMatrix", ComputeChildMatrix},
    // lua (id, lightId) -> nothing: Offers the light to the entity's four light slots; nothing when
    //   the second id is not a light.
    {"AddLight", AddLight},
    // lua (id) -> nothing: Empties the entity's light slots.
    {"ResetLights", ResetLights},
    // lua (id) -> nothing: Draws the entity now with the active view's matrices; nothing without a
    //   graphics device or view.
    {"Draw", Draw},
    // lua (id, seconds = 0.001) -> nothing: Runs the entity's own tick.
    {"Tick", Tick},
    // lua (id, enable = false, withChildren = false) -> nothing: Shows or hides the entity (and its
    //   children); hidden entities leave their zones.
    {"EnableDraw", EnableDraw},
    // lua (id, enable = false, withChildren = false) -> nothing: Whether the world ticks the entity
    //   (and its children).
    {"EnableTick", EnableTick},
    // lua (id, demonic = false, withChildren = false) -> nothing: The demon effect's mark on the
    //   entity (and its children).
    {"EnableDemonic", EnableDemonic},
    // lua (id, withChildren = false) -> nothing: Draws the entity (and its children) in the gun
    //   pass from now on.
    {"EnableGunPass", EnableGunPass},
    // lua (id) -> boolean: false while the entity is hidden; true for none.
    {"IsDrawEnabled", IsDrawEnabled},
    // lua (id) -> nothing: Draws the entity's own box in white with the line renderer.
    {"RenderBBox", RenderBBox},
    // lua (id, flag = true) -> nothing: Whether the entity dies with its parent.
    {"SetKillByParent", SetKillByParent},
    // lua (x = 0, y = 0, trace = false) -> id: The entity under the pixel of the active view: with
    //   trace a physics line trace (not the one picked last time), else a test of the entities'
    //   own boxes; 0 for none or without a view.
    {"Pick", Pick},
    // lua (id) -> boolean: true for a level mesh that is a water surface.
    {"IsWater", IsWater},
    // lua (id) -> boolean: true for a level mesh of the loaded level (not made at run time).
    {"IsFixedMesh", IsFixedMesh},
    // lua (id, flag = true) -> nothing: Whether the entity reports IN_DEATH_ZONE when it falls into
    //   a death zone.
    {"EnableDeathZoneTest", EnableDeathZoneTest},
    // lua (id, x = 0, y = 0, z = 0) -> x, y, z: The world point in the entity's own frame; zeros for
    //   none.
    {"ComputeLocalPoint", ComputeLocalPoint},
    // lua (id, x = 0, y = 0, z = 0) -> x, y, z: The entity's own point in the world; zeros for none.
    {"TransformLocalPointToWorld", TransformLocalPointToWorld},
    // lua (id, enable = true, full = false, a = 0, b = 255, c = 0) -> nothing: Synchronises the
    //   entity over the network (state 1, 9 with full, 0 off); on a network device only a server
    //   changes it. a, b and c are not used.
    {"EnableNetworkSynchronization", EnableNetworkSynchronization},
    // lua (id, text = nil) -> nothing: The text sent with the entity's synchronisation; nil clears
    //   it.
    {"SetSynchroString", SetSynchroString},
    // lua (id) -> text: The synchronisation text; "" for none.
    {"GetSynchroString", GetSynchroString},
    // lua (id) -> boolean: Whether the scene renderer finds the entity visible from the active
    //   camera through the zones and portals; false for none, without a camera or a scene renderer.
    {"PortalVisibilityTest", PortalVisibilityTest},
    // lua (id) -> nothing: The particle effects among the children scatter their particles anew
    //   from where they are after their next move.
    {"UpdatePart", UpdatePart},
    {nullptr, nullptr},
};

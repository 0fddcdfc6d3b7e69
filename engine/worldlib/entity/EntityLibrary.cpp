#include "worldlib/entity/EntityLibrary.h"

#include "physics/lib/EntityPhysicsFunctions.h"
#include "worldlib/entity/EntityLibraryFunctions.h"

using namespace luaentity;

// lua library: The world's entities, by id. An id names an entity while 0 < id < the world's id
// table size and the entity lives; for any other id (0, nil, a deleted entity, an entity of the
// wrong kind where a function needs one kind, no world) setters do nothing and getters answer 0,
// "", false, nil or zeros as each row says. Vectors are three numbers, angles radians.
const luaL_Reg kEntityLibrary[] = {
    // lua (kind = 0, fileName = nil, name = nil, scale = 1, center = false) -> id, id: Makes an
    //   entity of the kind (registered, not yet placed in the world); 0, 0 when nothing was made
    //   (an unknown kind, a fog or light volume, no world, every id taken; a file name or name of
    //   4096 bytes or more, or a scale that is not a finite number above 0, which a save could
    //   not hold). Scale 0 is 1; others are held to 0.01 .. 100. Lights (2), lighting
    //   environments (9), decals (6) and trails (10) need a graphics device; sounds (11) are made
    //   without a sound engine too (they play nothing), so a game makes the same ids, and its
    //   saves load, either way.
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
    // lua (id, seconds = 0) -> nothing: The entity is deleted (or, flagged 0x10, hidden, its
    //   physics object removed and taken out of the world) when its time runs out; negative:
    //   never.
    {"SetTimeToDie", SetTimeToDie},
    // lua (id) -> x, y, z: The matrix's translation for geometry centred on its origin (flag 0x80),
    //   else the centre of the world box; zeros for none.
    {"GetWorldPosition", GetWorldPosition},
    // lua (id) -> x, y, z: The body's position when the entity has one, else its own (relative
    //   to a parent it follows); zeros for none.
    {"GetPosition", GetPosition},
    // lua (id, x = 0, y = 0, z = 0) -> nothing: Moves the entity (and its body) there; each
    //   coordinate held to -1e6 .. 1e6. A number that is not finite moves nothing (so in every
    //   setter of the place, rotation or scale).
    {"SetPosition", SetPosition},
    // lua (id) -> x, y, z: The entity's centre (of its world box for most kinds); zeros for none.
    {"GetCenter", GetCenter},
    // lua (id, minX, minY, minZ, maxX, maxY, maxZ) -> nothing: The entity's own box, each 0 when
    //   missing; its world box follows at the next transform update.
    {"SetLocalBBox", SetLocalBBox},
    // lua (id) -> x, y, z: scale * (|max| + |min|) of the own box on each axis; zeros for no
    //   entity and for one without a box (a plain kind 0 entity).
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
    //   more (or one that is not finite) is ignored.
    {"SetVelocity", SetVelocity},
    // lua (id, x = 0, y = 0, z = 0) -> nothing: Sets the body's angular velocity; a length of
    //   10000 or more (or one that is not finite) is ignored.
    {"SetAngularVelocity", SetAngularVelocity},
    // lua (id, scale = 0) -> nothing: Sets the entity's scale, held to 0.01 .. 100; 0, a negative
    //   scale (which would mirror it) or one that is not finite changes nothing.
    {"SetScale", SetScale},
    // lua (id, own = false, r = 0, g = 0, b = 0) -> nothing: own: the entity is lit by its own
    //   ambient colour instead of its environment's. Each channel is a byte: the number's integer
    //   part modulo 256 (256 is 0, -1 is 255).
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
    //   Attaches the child (leaving any other parent); joint is a joint number (0 to 127; another
    //   counts as none) or a joint name of a model parent (else the parent's matrix). A child that is the parent or one of its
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
    // lua (id, seconds = 0.001) -> nothing: Runs the entity's own tick, of 0 to 60 seconds (held
    //   there); a time that is not a finite number runs none.
    {"Tick", Tick},
    // lua (id, on = true, interval = 0.4, minSpeed = 0.6) -> nothing: Whether the entity's body
    //   reports its contacts as "COLLISION_WITH_OTHER_ENTITY" (at most one per interval seconds,
    //   at least minSpeed fast).
    {"EnableCollisions", EnableCollisions},
    // lua (on = true, interval = 0.5, minSpeed = 1, minMass = 0.1, maxMass = 10, chance = 10, group = -1) -> count:
    //   Collision reporting for the level's physics objects in the world whose mass lies between
    //   minMass and maxMass (both left out), each taken with a chance of chance x (1 + mass /
    //   maxMass) percent; a group other than -1 and 0 leaves the level meshes out (the other
    //   objects count whatever their group). The number of objects switched. The chance is drawn
    //   from the generator math.randomseed and VEX_RANDOM_SEED seed.
    {"EnableCollisionsToAll", EnableCollisionsToAll},
    // lua (on = true, meshName, interval = 0.5, minSpeed = 5) -> boolean: Collision reporting
    //   for the first physics object whose entity has exactly that name (case counts); false
    //   when none has.
    {"EnableCollisionsToMesh", EnableCollisionsToMesh},
    // lua (id, joint = -1, interval = 0.4, minSpeed = 1) -> nothing: The body of the joint
    //   (by index) of a model's ragdoll reports its contacts as "COLLISION_WITH_OTHER_ENTITY" (at
    //   most once an interval, from minSpeed on), in place of its earlier settings; nothing for
    //   a joint without a body (-1 among them) or an entity without a ragdoll.
    {"EnableCollisionsToRagdoll", EnableCollisionsToRagdoll},
    // lua (id, on = false) -> nothing: Whether line traces see the entity's body.
    {"EnableLineTraceCollisions", EnableLineTraceCollisions},
    // lua (id) -> boolean: Whether line traces see the entity's body; false without one.
    {"CanLineTraceCollision", CanLineTraceCollision},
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
    // lua (id) -> nothing: Line traces no longer see the entity's body, nor a model's ragdoll.
    {"RemoveFromIntersectionSolver", RemoveFromIntersectionSolver},
    // lua (id) -> nothing: Line traces see the entity's body (and a model's ragdoll) again.
    {"AddToIntersectionSolver", AddToIntersectionSolver},
    // lua (id) -> nothing: Hides a model's ragdoll from line traces; nothing without one.
    {"RemoveRagdollFromIntersectionSolver", RemoveRagdollFromIntersectionSolver},
    // lua (id) -> nothing: Deletes a model's ragdoll; nothing without one.
    {"RemoveRagdoll", RemoveRagdoll},
    // lua (id) -> nothing: Gives a model without a ragdoll a new one (when its mesh has ragdoll
    //   data).
    {"RecreateRagdollIfNone", RecreateRagdollIfNone},
    // lua (id) -> nothing: Shows a model's ragdoll to line traces; nothing without one.
    {"AddRagdollToIntersectionSolver", AddRagdollToIntersectionSolver},
    // lua (targetId, texture, px, py, pz, dx, dy, dz, rx, ry, rz, ux, uy, uz) -> id: A decal of
    //   the definition "static" with its own texture (under "Decals/") laid on the level mesh at
    //   the point, facing along -d, with the right and up axes given; 0 without the target or
    //   when no decal can be made (no graphics device). A texture name leading out of "Decals/",
    //   or of 256 bytes or more, keeps the definition's.
    {"SpawnStaticDecal", SpawnStaticDecal},
    // lua (targetId, definition, px, py, pz, dx, dy, dz, scale = 1) -> id or nil: A decal of the
    //   definition laid on the level mesh at the point, facing along -d, turned by a random roll
    //   (not a permanent one's); nil without a graphics device, 0 without the target. A target
    //   that is no level mesh keeps nothing, but the decal is still made and its id answered; so
    //   does a place or direction that is not finite, or a place beyond -1e6 .. 1e6. A scale that
    //   is not a finite number above 0 makes no decal (0); others are held to 0.01 .. 100. A
    //   definition whose LifeTime is 0 or less makes permanent decals: they never age out, and
    //   nothing but the world's ids (2^21) limits how many a level holds: each is an entity
    //   until it is deleted.
    {"SpawnDecal", SpawnDecal},
    // lua (targetId, definition, px, py, pz, dx, dy, dz, ux, uy, uz, scale = 1) -> id or nil: As
    //   SpawnDecal with u as the right axis and d x u as the up axis, no roll.
    {"SpawnOrientedDecal", SpawnOrientedDecal},
    // lua (targetId, decalId, px, py, pz, dx, dy, dz) -> nothing: Lays the decal again at the
    //   point on the target; nothing when either is missing or the second is no decal.
    {"UpdateDecal", UpdateDecal},
    // lua () -> nothing: Every loaded decal and trail definition reads its file again; the decals
    //   and trails made from them see the new values. Nothing without a graphics device.
    {"ReloadDecalSystem", ReloadDecalSystem},
    // lua (parentId, trailId, bone1, bone2, ...) -> nothing: The trail follows the parent: the
    //   joints of the names (strings up to the first other argument, at most 16) of a model
    //   parent, else the parent itself; it outlives the parent and fades out. Nothing when either
    //   is missing or the second is no trail.
    {"AttachTrailToBones", AttachTrailToBones},
    // lua (id, package = "", force = 0, radius = 0, life = 30, scale = 1, key, collide, ...) -> id:
    //   Breaks the item into the world meshes of the object package (after collide = false, the
    //   push's offset ox, oy, oz = 0): each piece at the item's place, at its scale x scale,
    //   carrying on its motion and density, pushed from its centre of mass + the offset with the
    //   force within the radius, in collision group 26 with collide; pieces named with "pinned"
    //   stay pinned, the others go after life seconds (0: no pieces). WORLD.GetLastExplodedEntities
    //   lists them; the item stays. The id of the piece named key, else 0 (so for a package not
    //   found, and with no pieces when a number is not finite); nil for an entity without
    //   physics object.
    {"ExplodeItem", ExplodeItem},
    // lua (id, package, name) -> id: Swaps the level mesh for the package's world mesh of that
    //   name, carrying on its motion (the old mesh goes at the end of the engine pass); the new
    //   mesh's id, or 0 when there is none or the entity is no mesh with a physics object.
    {"DamageItem", DamageItem},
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
    // lua (id) -> boolean: Whether the entity has a physics object; nothing for none.
    {"PO_Exist", PO_Exist},
    // lua (id, kind = 0, size = -1, option = -1, flag = false) -> nothing: Gives the entity a
    //   physics object of the kind (a size of 0 or less: from the entity's box), active, with the
    //   sight values 22, pi/2, 6, pi/2; the old object goes. A negative kind or a size that is not
    //   finite makes none. The kinds (f = 0.2 x size): 0, the default, and every kind not named
    //   here: a body of four stacked spheres with a foot ray below them, 2.2 x size tall from
    //   the ray's end, which stands at the entity's position (its feet); 100: that body as a
    //   player's, walked by ENTITY.PO_SetAction and PLAYER.ExecAction (0.85: 1.87 m tall); 1 and
    //   9: one ball of radius 1.1 x size, centred on the position; 2 and 10: three stacked
    //   spheres with the foot ray. On a mesh (a kind 1 entity) the body is the mesh's own shape:
    //   4 and 11 its convex hull, 5 its triangles, centred on its box; 7 and 12 its hull, 8 its
    //   triangles, 6 and 13 one triangle through three far vertices, about the mesh's origin (on
    //   any other entity these kinds make the default body). 15 makes none. A size of 0 or less
    //   on an entity with a box (a mesh, a model) makes the body as tall as the box, its middle
    //   on the box's middle: a kind 0 body's feet at the box's bottom (not at the entity's
    //   position, which a mesh has at its middle), a ball of half the box's height. Bodies
    //   rest 0.05 m above a level's meshes, whose triangles meet them through a shell that
    //   thick. The body's mass in kg: kinds 0, 1, 2, 9, 10, 100 and the default 80 x size^3
    //   (size 0.2: 0.64; 0.85: 49; 1: 80); a mesh's hull (4, 7, 11, 12) 100 per cubic metre of
    //   the hull, at least 30; its triangles (5, 8) 100 per cubic metre of the mesh's volume;
    //   the one triangle (6, 13) 10. WORLD.Init's mass scale does not change it; PO_SetMass does.
    //   A new body turns about the vertical axis only (PO_SetFreedomOfRotation mode 1): pushed
    //   along a floor, a ball slides rather than rolls until a script frees it (mode 4).
    {"PO_Create", PO_Create},
    // lua (id) -> radius: The radius of the object's largest collision sphere; 0 without one.
    {"PO_GetMaxSphereRay", PO_GetMaxSphereRay},
    // lua (id) -> nothing: Deletes the entity's physics object.
    {"PO_Remove", PO_Remove},
    // lua (id, on = false) -> nothing: Wakes the object's body or puts it to sleep.
    {"PO_Activate", PO_Activate},
    // lua (id) -> boolean: Whether the body is awake; false without one.
    {"PO_IsActive", PO_IsActive},
    // lua (id, on = true) -> nothing: Puts the object into the physics world or takes it out.
    {"PO_Enable", PO_Enable},
    // lua (id) -> boolean: Whether the object is in the physics world; false without one.
    {"PO_IsEnabled", PO_IsEnabled},
    // lua (id, x, y, z) -> nothing: The monster's move vector (its steering target velocity).
    {"PO_Move", PO_Move},
    // lua (id, k = 0.5, alwaysOnFloor = false) -> nothing: The monster's movement constant.
    {"PO_SetMonsterMovementConst", PO_SetMonsterMovementConst},
    // lua (id, x, y, z) -> nothing: An angular impulse on the body.
    {"PO_Rotate", PO_Rotate},
    // lua (id, distance = 20, b = 2, h = 180, v = 180) -> nothing: The pawn's sight: view
    //   distance, a second value, the horizontal and vertical view angles in degrees.
    {"PO_SetSightParams", PO_SetSightParams},
    // lua (id) -> x, y, z: The pawn's floor point; the entity's position without an object.
    {"PO_GetPawnFloorPos", PO_GetPawnFloorPos},
    // lua (id) -> x, y, z: The pawn's head point; zeros without an object.
    {"PO_GetPawnHeadPos", PO_GetPawnHeadPos},
    // lua (id, x, y, z) -> nothing: Moves the body so its head is at the point (the body's place
    //   held to the world's range, +-1e6; a number that is not finite changes nothing).
    {"PO_SetPawnHeadPos", PO_SetPawnHeadPos},
    // lua (id, px, py, pz, fx, fy, fz) -> nothing: A hit at the point (its spin turned round);
    //   forces of length 0.01 or less, or 10000 or more, do nothing. The point is held to the
    //   world's range (+-1e6).
    {"PO_Hit", PO_Hit},
    // lua (id, px, py, pz, fx, fy, fz) -> nothing: A turning push at the point, applied at the
    //   next step; force bounds as PO_Hit.
    {"PO_AccumulateRotation", PO_AccumulateRotation},
    // lua (id, px, py, pz, fx, fy, fz) -> nothing: An impulse at the point, in kg x m/s (newton
    //   seconds): a body in the air at rest moves off at the impulse over its mass (PO_GetMass;
    //   an impulse of 10 moves a 30 kg crate at 0.33 m/s; on a floor its friction slows it at
    //   once, and a body that may not roll slides to rest within a fraction of a second). One above 500, or above 6.25 x the mass for a body of more than 80 kg, is given
    //   that much a step until all is given, at most ten times that much in all. Force bounds as
    //   PO_Hit: 0.01 or less, or 10000 or more, does nothing.
    {"PO_Impulse", PO_Impulse},
    // lua (id, on = true) -> nothing: Whether the body falls.
    {"PO_EnableGravity", PO_EnableGravity},
    // lua (id, x, y, z) -> nothing: The gravity this body falls with, each component held to
    //   +-1e6 (a number that is not finite changes nothing).
    {"PO_SetGravity", PO_SetGravity},
    // lua (id, on = true, maxSpeed = 70, dampingSpeed = 50, damping = 0.01) -> nothing: Damps the
    //   body above a speed.
    {"PO_EnableSpeedDamping", PO_EnableSpeedDamping},
    // lua (id, on = true, x = 0, y = 1, z = 0, soft = false) -> nothing: Keeps the body moving
    //   along the direction only.
    {"PO_MaintainLinearMovement", PO_MaintainLinearMovement},
    // lua (id, on = true, x, y, z, strength = 1) -> nothing: Pulls the body to the point.
    {"PO_MaintainPosition", PO_MaintainPosition},
    // lua (id, on = true, x, y, z, strength = 1) -> nothing: Keeps the body at the velocity.
    {"PO_MaintainVelocity", PO_MaintainVelocity},
    // lua (id, on = true, x, y, z, strength = 1) -> nothing: Keeps the body at the spin.
    {"PO_MaintainAngularVelocity", PO_MaintainAngularVelocity},
    // lua (id, on = true, x, y, z, speed = 0.1) -> nothing: Makes the body carry what stands on it
    //   along the vector.
    {"PO_SetAsTransporter", PO_SetAsTransporter},
    // lua (id, mode = 0, value = 1) -> nothing: How the body may turn (0 not at all, 1 about y,
    //   2 and 3 as a sphere, 4 freely, 5 about x, 6 about z).
    {"PO_SetFreedomOfRotation", PO_SetFreedomOfRotation},
    // lua (id, friction = 0) -> nothing: The body's friction.
    {"PO_SetFriction", PO_SetFriction},
    // lua (id, mass = 0) -> nothing: The body's mass (0 or less: ignored).
    {"PO_SetMass", PO_SetMass},
    // lua (id) -> mass: The body's mass; 0 without one.
    {"PO_GetMass", PO_GetMass},
    // lua (id, factor = 0) -> nothing: Scales the body's inertia while it turns as a sphere
    //   (PO_SetFreedomOfRotation 2 or 3; else nothing); a factor below 1e-8 counts as 1e-8.
    {"PO_ScaleInertiaTensor", PO_ScaleInertiaTensor},
    // lua (id) -> nothing: Lets the world's hard deactivator put the body's island to sleep.
    {"PO_SetHardDeactivator", PO_SetHardDeactivator},
    // lua (id, restitution = 0) -> nothing: The body's bounciness, held to 0 .. 1 (one that is not
    //   finite changes nothing).
    {"PO_SetRestitution", PO_SetRestitution},
    // lua (id) -> nothing: Marks the object as a monster.
    {"PO_SetMonsterType", PO_SetMonsterType},
    // lua (id) -> group: The body's collision group; 0 without one.
    {"PO_GetCollisionGroup", PO_GetCollisionGroup},
    // lua (id, group = 0) -> nothing: The body's collision group 1-31 (another number changes
    //   nothing).
    {"PO_SetCollisionGroup", PO_SetCollisionGroup},
    // lua (id, damping = 0.001) -> nothing: The body's linear damping.
    {"PO_SetLinearDamping", PO_SetLinearDamping},
    // lua (id, damping = 0.001) -> nothing: The body's angular damping.
    {"PO_SetAngularDamping", PO_SetAngularDamping},
    // lua (id) -> damping: The body's linear damping; 0 without one.
    {"PO_GetLinearDamping", PO_GetLinearDamping},
    // lua (id) -> damping: The body's angular damping; 0 without one.
    {"PO_GetAngularDamping", PO_GetAngularDamping},
    // lua (id, on = false) -> nothing: Marks the object as flying.
    {"PO_SetFlying", PO_SetFlying},
    // lua (id, seconds = 0) -> nothing: A player's flight after a blast: for that long its
    //   movement does not steer it (refused when negative or not a number).
    {"PO_SetPlayerFlying", PO_SetPlayerFlying},
    // lua (id, on = true) -> nothing: Whether the entity moves the body (else the body the
    //   entity).
    {"PO_SetEntitySteered", PO_SetEntitySteered},
    // lua (id, on = false) -> nothing: Whether explosions push the body.
    {"PO_SetMovedByExplosions", PO_SetMovedByExplosions},
    // lua (id, on = false) -> nothing: Pins the body (it moves only as it is told).
    {"PO_SetPinned", PO_SetPinned},
    // lua (id) -> boolean: Whether the body is pinned; false without one.
    {"PO_IsPinned", PO_IsPinned},
    // lua (id) -> boolean: true when a ray below the body finds no floor; false without one.
    {"PO_IsFlying", PO_IsFlying},
    // lua (id) -> onFloor, nx, ny, nz: Whether the monster's floor test of the last step found a
    //   floor (a ray down from the body, run for a monster, PO_SetMonsterType, whose entity does
    //   not move its body, PO_SetEntitySteered, and not while its ragdoll moves it), and the
    //   floor's normal; false for any other body, a player's too (PLAYER.FloorCheck answers for a
    //   player); false, 0, 1, 0 without an object.
    {"PO_IsOnFloor", PO_IsOnFloor},
    // lua (id, bits = 0) -> nothing: Sets these action bits (a 32-bit word read as the global
    //   AddBitFlag reads one: 2^31 is bit 31).
    {"PO_AddAction", PO_AddAction},
    // lua (id, bits = 0) -> nothing: Clears these action bits.
    {"PO_RemoveAction", PO_RemoveAction},
    // lua (id) -> bits: The action bits; 0 without an object.
    {"PO_GetAction", PO_GetAction},
    // lua (id, bits = 0) -> nothing: Sets the action bits to exactly these.
    {"PO_SetAction", PO_SetAction},
    // lua (id, bits = 0) -> boolean: Whether any of these action bits is set; nothing without an
    //   object.
    {"PO_IsActionState", PO_IsActionState},
    // lua (id, x, y, z) -> nothing: Shifts the body's centre of mass.
    {"PO_MoveCenterOfMass", PO_MoveCenterOfMass},
    // lua (id, x, y, z) -> nothing: Shifts the body's centre of mass (the same function again).
    {"PO_MoveCenterOfMass", PO_MoveCenterOfMass},
    // lua (id) -> body: The object's kit body as light user data; nil without one.
    {"PO_GetPhysicsBody", PO_GetPhysicsBody},
    // lua (id, x1, y1, z1, x2, y2, z2) -> hit, distance, px, py, pz, nx, ny, nz, body, id: A ray
    //   against this entity alone (a level mesh out of the physics world through its static
    //   body); false alone for no hit.
    {"PO_LineTrace", PO_LineTrace},
    // lua (id) -> nothing: Restarts a player's shock (its movement is weakened for a while).
    {"PO_SetPlayerShocked", PO_SetPlayerShocked},
    // lua (id) -> kind: The kind the object was made with; -1 without one.
    {"PO_GetType", PO_GetType},
    // lua (id) -> boolean: Whether the player began a jump in its last movement step; false
    //   without an object.
    {"PO_JumpedInLastAction", PO_JumpedInLastAction},
    // lua (id) -> boolean: Whether the body is fixed; true without an entity or object.
    {"PO_IsFixed", PO_IsFixed},
    // lua (id, on = true) -> nothing: Marks the object as a grenade (it bounces off what it hits).
    {"PO_SetGrenade", PO_SetGrenade},
    // lua (id, kind = 0) -> nothing: In a network game, gives a missile (not a player) its
    //   flight prediction of that kind, dropping an earlier one.
    {"PO_SetMissile", PO_SetMissile},
    // lua (id) -> boolean: Whether the pawn is on a ladder; false without an object.
    {"PO_IsOnLadder", PO_IsOnLadder},
    // lua (id) -> nothing: Keeps the object out of multiplayer prediction.
    {"PO_HideFromPrediction", PO_HideFromPrediction},
    // lua (id) -> nothing: The particle effects among the children scatter their particles anew
    //   from where they are after their next move.
    {"UpdatePart", UpdatePart},
    {nullptr, nullptr},
};

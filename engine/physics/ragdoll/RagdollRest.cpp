// Limp ragdolls' rest. At steps longer than about 1/45 s the kit's joint
// solver never lets a limp figure lying on a floor fall quite still: its
// limbs keep trembling in place (kicks of up to a few radians a second that
// go nowhere), so the kit's own rest test, which judges speeds, never puts
// it to sleep. This test judges places instead: every quarter of a second
// it looks at where each ragdoll's free bodies' centres of mass are, and
// when for a whole second they have moved 2 cm a look on average and no
// body more than 10 cm, the ragdoll is still. A figure that really moves
// (sliding, rolling, a limb falling over) goes further than that and stays
// awake.
//
// The world puts still ragdolls to sleep (PhysicsWorldImpl::
// SettleLimpRagdolls). Ragdolls that touch each other (a pile of figures, a gib against its
// figure) share the kit's simulation island, and the kit wakes or puts to
// sleep an island whole: what is put to sleep is an island whose members
// are all bodies of still ragdolls (or asleep already, or other bodies
// slower than 5 cm/s, or that the hard deactivator last found in place: an
// item piece lying among figures that tremble, or spinning beside one,
// never falls asleep by itself). An island that holds any other awake body (a
// crate still sliding, a figure still sliding off the pile) is left awake
// until that one is still too, or left to the kit. Anything that touches a sleeping island, or a
// push, wakes it as the kit wakes any body, and the ragdolls' looks start afresh.
#include <algorithm>
#include <cmath>

#include "physics/ragdoll/RagdollPhysics.h"

namespace {

constexpr float kRestLook = 0.25f;
constexpr float kRestMeanDistance = 0.02f;
constexpr float kRestMostDistance = 0.1f;
constexpr uint8_t kRestLooks = 4;

bool Free(const KitBody& body) { return body.GetMotion() == KitMotion::Dynamic; }

}  // namespace

void RagdollPhysics::ForgetRest() {
  restClock = 0;
  stillLooks = 0;
  restPlaces.clear();
}

bool RagdollPhysics::LookForRest(float seconds) {
  if (!world || bodies.empty() || !(seconds > 0)) return false;
  if (!IsActive()) {
    ForgetRest();
    return false;
  }
  restClock += seconds;
  if (restClock >= kRestLook) Look();
  return stillLooks >= kRestLooks;
}

void RagdollPhysics::Look() {
  restClock = std::fmod(restClock, kRestLook);
  // The first look only notes the places.
  const bool noted = restPlaces.size() == bodies.size();
  if (!noted) restPlaces.assign(bodies.size(), Vector(0, 0, 0));
  float total = 0, most = 0;
  int free = 0;
  for (size_t i = 0; i < bodies.size(); ++i) {
    const KitBody& body = *bodies[i].body;
    if (!Free(body) || !body.GetWorld()) continue;
    const Vector place = body.GetCentreOfMassInWorld();
    const float moved = (place - restPlaces[i]).Length();
    total += moved;
    most = std::max(most, moved);
    ++free;
    restPlaces[i] = place;
  }
  const bool still =
      noted && free > 0 && most <= kRestMostDistance && total <= kRestMeanDistance * float(free);
  stillLooks = still ? uint8_t(std::min<int>(stillLooks + 1, kRestLooks)) : 0;
}

/*
 * Fills the physics tweaks from two sources, the script tables and a server's message block, and
 * writes that block. ReadFromScript goes table by table and corrects values that fall outside
 * their limits. PackIntoMessage and ReadFromMessage both walk BlockFields, one with a writer and
 * one with a reader, so the two sides cannot disagree on the order. The block begins with its own
 * length, which lets a reader cope with a shorter or longer block than its own.
 */
#include "physics/engine/PhysicsTweaks.h"

#include <cmath>

#include "core/math/WorldLimits.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "net/UdpMessage.h"

namespace {

// The 38 values of the tweak block in block order, for a walker with
// Float(float&) and Bool(bool&); the walker may stop early.
template <class Walker, class Tweaks>
void BlockFields(Tweaks& t, Walker& w) {
  // This order is the message format: a value moved or inserted here shifts all later ones for a
  // peer with the old list. Tweaks is deduced as const when packing and as non-const when reading,
  // so one list serves both. The values take 37 * 4 + 1 = 149 bytes.
  auto& mp = t.multiPlayerMove;
  auto& pro = t.promodePlayerMove;
  w.Float(mp.absoluteVerticalVelocityBelowWhichDoubleJumpHappens);  // 1
  w.Float(mp.secondsWhenYouCanBunnyHopAfterLanding);
  w.Float(mp.secondsWhenYouCanBunnyHopBeforeLanding);
  w.Float(mp.playerSpeed);
  w.Float(mp.accelerationWhenWalking);  // 5
  w.Float(mp.bunnyHopAcceleration);
  w.Float(mp.jumpStrength);
  w.Float(mp.stairsUpSpeed);
  w.Float(mp.stairsDownSpeed);
  w.Float(mp.maximalItemPushMass);  // 10
  w.Float(mp.maximalBunnyHopSpeed);
  // Gravity has its own walker call because the reader must hold it to a range, where a plain
  // Float is only tested for being finite.
  w.Gravity(t.globalData.gravity);
  w.Float(t.multiPlayerMinimalFallSpeedToDisableJump);
  w.Float(mp.slowdownDuringJump);
  w.Float(mp.strongAirControl);  // 15
  w.Float(mp.weakAirControl);
  // Comes from the single-player tweaks, so reading a block changes that one value of playerMove
  // too.
  w.Float(t.playerMove.iceSlideModifier);
  w.Float(mp.slopeAngleToSlide);
  w.Float(mp.minimalTimeBetweenBunnyHops);
  w.Float(mp.bunnyHopDifficulty);  // 20
  w.Float(mp.shockedTime);
  w.Float(mp.explosionShockedTime);
  w.Float(mp.minimalExplosionImpulse);
  w.Float(pro.playerSpeed);
  w.Float(pro.strafeSpeedModifier);  // 25
  w.Float(pro.jumpStrength);
  w.Float(pro.minimalFallSpeedToDisableJump);
  w.Float(pro.groundFriction);
  w.Float(pro.stopSpeedFactor);
  w.Float(pro.groundFrictionModifierNearFalls);  // 30
  w.Float(pro.airAcceleration);
  w.Float(pro.groundAcceleration);
  w.Float(pro.airMaxAccelerationSpeedModifier);
  w.Gravity(pro.gravity);
  // The only value of one byte; the others take four.
  w.Bool(pro.doubleJump);  // 35
  w.Float(pro.secondsYouHaveSameSpeedAfterLanding);
  w.Float(pro.horizontalSpeedAfterLandingMultiplier);
  // Stands apart from its acceleration partner at 5. Being last, it is the first value that a
  // shorter block leaves out.
  w.Float(mp.decelerationWhenWalking);  // 38
}

// Writes the values as they are; the checks are the reader's work.
struct BlockWriter {
  UdpMessage& message;
  void Float(const float& v) { message.WriteFloat(v); }
  void Gravity(const float& v) { message.WriteFloat(v); }
  void Bool(const bool& v) { message.WriteByte(v ? 1 : 0); }
};

// Takes each value that lies wholly before the block's end; after the
// first that does not, takes nothing more. A value that is not a finite
// number leaves the tweak as it was, and a gravity is held to its range, as
// when the scripts set them.
struct BlockReader {
  UdpMessage& message;
  // The message position just past the block, not a length.
  int end;
  bool stopped = false;
  bool Fits(int size) {
    // Once set, stopped stays set. With two bytes left a Float is refused, but the one-byte Bool
    // further on would still fit and would take a byte that belongs to another value.
    stopped = stopped || message.GetPos() + size > end;
    return !stopped;
  }
  void Float(float& v) {
    if (!Fits(4)) return;
    // The four bytes are consumed even when the number is then dropped, so the next value is still
    // read from its own place.
    const float read = message.ReadFloat();
    if (std::isfinite(read)) v = read;
  }
  void Gravity(float& v) {
    if (Fits(4)) HoldGravity(message.ReadFloat(), v);
  }
  void Bool(bool& v) {
    // Any byte other than 0 counts as true.
    if (Fits(1)) v = message.ReadByte() != 0;
  }
};

// A tweak that is not a finite number (0/0, 1/0 in a script) leaves the
// value as it was: every body, damping and speed the physics makes from it
// would be one too, which the physics kit refuses and a save game cannot
// hold.
void Read(const ScriptObject& table, const char* key, float& value) {
  // The overload is picked by the type of the field, so changing a field's type also changes how
  // its script value is converted and checked.
  const float read = table[key].GetFloat();
  if (std::isfinite(read)) value = read;
}
void Read(const ScriptObject& table, const char* key, int32_t& value) {
  // An integer has no infinity or NaN, so it is stored without a test.
  value = table[key].GetInt();
}
void Read(const ScriptObject& table, const char* key, bool& value) {
  value = table[key].GetBool();
}

// Raises a value to its lower limit: with a limit of 1, 0.5 becomes 1 and 3 stays 3.
float AtLeast(float value, float least) { return value < least ? least : value; }

// A gravity held to its range (WorldLimits.h); one that is not a number
// leaves the value as it was.
void ReadGravity(const ScriptObject& table, const char* key, float& value) {
  HoldGravity(table[key].GetFloat(), value);
}

}  // namespace

void PhysicsTweaks::ReadFromScript() {
  // Without a script state nothing is read, and every tweak keeps its present value.
  if (!GScript.GetState()) return;
  const ScriptObject globals = GScript.Globals();
  const ScriptObject tweak = globals["Tweak"];

  TweakPlayerMove& pm = playerMove;
  // Used again further down for the underwater movement values, which are in the same script
  // table.
  const ScriptObject playerTable = tweak["PlayerMove"];
  Read(playerTable, "AbsoluteVerticalVelocityBelowWhichDoubleJumpHappens",
       pm.absoluteVerticalVelocityBelowWhichDoubleJumpHappens);
  Read(playerTable, "SecondsWhenYouCanBunnyHopAfterLanding",
       pm.secondsWhenYouCanBunnyHopAfterLanding);
  Read(playerTable, "SecondsWhenYouCanBunnyHopBeforeLanding",
       pm.secondsWhenYouCanBunnyHopBeforeLanding);
  Read(playerTable, "PlayerSpeed", pm.playerSpeed);
  Read(playerTable, "BunnyHopAcceleration", pm.bunnyHopAcceleration);
  Read(playerTable, "JumpStrength", pm.jumpStrength);
  Read(playerTable, "StairsUpSpeed", pm.stairsUpSpeed);
  Read(playerTable, "StairsDownSpeed", pm.stairsDownSpeed);
  Read(playerTable, "MaximalItemPushMass", pm.maximalItemPushMass);
  Read(playerTable, "MaximalBunnyHopSpeed", pm.maximalBunnyHopSpeed);
  Read(playerTable, "SlowdownDuringJump", pm.slowdownDuringJump);
  Read(playerTable, "StrongAirControl", pm.strongAirControl);
  Read(playerTable, "WeakAirControl", pm.weakAirControl);
  Read(playerTable, "IceSlideModifier", pm.iceSlideModifier);
  Read(playerTable, "IceSlideAngleModifier", pm.iceSlideAngleModifier);
  Read(playerTable, "PlayerSpeedIce", pm.playerSpeedIce);
  Read(playerTable, "SlopeAngleToSlide", pm.slopeAngleToSlide);
  Read(playerTable, "ShockedTime", pm.shockedTime);
  Read(playerTable, "ExplosionShockedTime", pm.explosionShockedTime);
  // Zero and negative times become a tiny positive one, so the field is above zero from here on.
  if (pm.shockedTime <= 0) pm.shockedTime = 0.00001f;

  TweakMultiPlayerMove& mp = multiPlayerMove;
  const ScriptObject multiTable = tweak["MultiPlayerMove"];
  Read(multiTable, "AbsoluteVerticalVelocityBelowWhichDoubleJumpHappens",
       mp.absoluteVerticalVelocityBelowWhichDoubleJumpHappens);
  Read(multiTable, "SecondsWhenYouCanBunnyHopAfterLanding",
       mp.secondsWhenYouCanBunnyHopAfterLanding);
  Read(multiTable, "SecondsWhenYouCanBunnyHopBeforeLanding",
       mp.secondsWhenYouCanBunnyHopBeforeLanding);
  Read(multiTable, "PlayerSpeed", mp.playerSpeed);
  Read(multiTable, "AccelerationWhenWalking", mp.accelerationWhenWalking);
  Read(multiTable, "DecelerationWhenWalking", mp.decelerationWhenWalking);
  // Held between 0 and 1: a script's 1.4 becomes 1 and -0.2 becomes 0. The test must follow the
  // Read, which stores any finite number.
  if (mp.decelerationWhenWalking > 1) mp.decelerationWhenWalking = 1.0f;
  if (mp.decelerationWhenWalking < 0) mp.decelerationWhenWalking = 0.0f;
  Read(multiTable, "BunnyHopAcceleration", mp.bunnyHopAcceleration);
  Read(multiTable, "JumpStrength", mp.jumpStrength);
  Read(multiTable, "StairsUpSpeed", mp.stairsUpSpeed);
  Read(multiTable, "StairsDownSpeed", mp.stairsDownSpeed);
  Read(multiTable, "MaximalItemPushMass", mp.maximalItemPushMass);
  Read(multiTable, "MaximalBunnyHopSpeed", mp.maximalBunnyHopSpeed);
  Read(multiTable, "SlowdownDuringJump", mp.slowdownDuringJump);
  Read(multiTable, "StrongAirControl", mp.strongAirControl);
  Read(multiTable, "WeakAirControl", mp.weakAirControl);
  Read(multiTable, "SlopeAngleToSlide", mp.slopeAngleToSlide);
  Read(multiTable, "MinimalTimeBetweenBunnyHops", mp.minimalTimeBetweenBunnyHops);
  Read(multiTable, "BunnyHopDifficulty", mp.bunnyHopDifficulty);
  Read(multiTable, "ShockedTime", mp.shockedTime);
  Read(multiTable, "ExplosionShockedTime", mp.explosionShockedTime);
  // The same lower limit as for the single-player time.
  if (mp.shockedTime <= 0) mp.shockedTime = 0.00001f;
  Read(multiTable, "MinimalExplosionImpulse", mp.minimalExplosionImpulse);
  // From here to the end of this table the values are not in BlockFields, so a server's block does
  // not change them and each machine keeps those of its own scripts.
  Read(multiTable, "KnockbackMultiplier", mp.knockbackMultiplier);
  Read(multiTable, "MaxStepHeightWhileInAir", mp.maxStepHeightWhileInAir);
  Read(multiTable, "MaxStepHeight", mp.maxStepHeight);
  Read(multiTable, "PhantomTolerance", mp.phantomTolerance);
  Read(multiTable, "Overbounce", mp.overbounce);
  Read(multiTable, "MaxTimeToZeroCamera", mp.maxTimeToZeroCamera);
  Read(multiTable, "MinCameraCatchup", mp.minCameraCatchup);
  Read(multiTable, "MaxCameraDiff", mp.maxCameraDiff);
  Read(multiTable, "MaxCorrectPosSearchDist", mp.maxCorrectPosSearchDist);
  Read(multiTable, "AlternateRocketJump", mp.alternateRocketJump);
  Read(multiTable, "AlternateRocketJumpOnlyMyRockets", mp.alternateRocketJumpOnlyMyRockets);
  Read(multiTable, "AlternateRocketJumpWorkAboveThisStrength",
       mp.alternateRocketJumpWorkAboveThisStrength);

  // Comes from the Cfg table, not from Tweak like the rest.
  Read(globals["Cfg"], "NetcodeEnemyPredictionInterpolation", netcodeEnemyPredictionInterpolation);

  const ScriptObject globalTable = tweak["GlobalData"];
  // Gravities go through ReadGravity, which applies the same hold as the block reader, so both
  // sources obey one range.
  ReadGravity(globalTable, "Gravity", globalData.gravity);
  Read(globalTable, "MinimalFallSpeedToDisableJump", globalData.minimalFallSpeedToDisableJump);

  TweakPromodePlayerMove& pro = promodePlayerMove;
  const ScriptObject promodeTable = tweak["PromodePlayerMove"];
  Read(promodeTable, "PlayerSpeed", pro.playerSpeed);
  Read(promodeTable, "StrafeSpeedModifier", pro.strafeSpeedModifier);
  Read(promodeTable, "JumpStrength", pro.jumpStrength);
  Read(promodeTable, "MinimalFallSpeedToDisableJump", pro.minimalFallSpeedToDisableJump);
  Read(promodeTable, "GroundFriction", pro.groundFriction);
  Read(promodeTable, "StopSpeedFactor", pro.stopSpeedFactor);
  Read(promodeTable, "GroundFrictionModifierNearFalls", pro.groundFrictionModifierNearFalls);
  Read(promodeTable, "AirAcceleration", pro.airAcceleration);
  Read(promodeTable, "GroundAcceleration", pro.groundAcceleration);
  Read(promodeTable, "AirMaxAccelerationSpeedModifier", pro.airMaxAccelerationSpeedModifier);
  // A gravity of its own, sent in the block separately from the global one.
  ReadGravity(promodeTable, "Gravity", pro.gravity);
  Read(promodeTable, "DoubleJump", pro.doubleJump);
  Read(promodeTable, "SecondsYouHaveSameSpeedAfterLanding",
       pro.secondsYouHaveSameSpeedAfterLanding);
  Read(promodeTable, "HorizontalSpeedAfterLandingMultiplier",
       pro.horizontalSpeedAfterLandingMultiplier);

  const ScriptObject underwaterTable = tweak["Underwater"];
  ReadGravity(underwaterTable, "Gravity", underwater.gravity);
  Read(underwaterTable, "RaiseLinear", underwater.raiseLinear);
  // Both raise values are kept at 1 or above; a script's 0.5 is stored as 1.
  underwater.raiseLinear = AtLeast(underwater.raiseLinear, 1.0f);
  Read(underwaterTable, "RaiseAngular", underwater.raiseAngular);
  underwater.raiseAngular = AtLeast(underwater.raiseAngular, 1.0f);
  // Underwater values of the player, read from the PlayerMove table and stored in playerMove, not
  // in underwater.
  Read(playerTable, "UnderwaterSpeed", pm.underwaterSpeed);
  Read(playerTable, "SpeedOfDecelerationUnderwater", pm.speedOfDecelerationUnderwater);
  Read(playerTable, "NormalizeMovementVectorUnderwater", pm.normalizeMovementVectorUnderwater);

  // Two pairs of limits, linear and angular, one pair for each frequency; they are stored as read,
  // with no order enforced between them.
  TweakActiveMeshesDeactivator& deactivator = activeMeshesDeactivator;
  const ScriptObject deactivatorTable = tweak["ActiveMeshesDeactivator"];
  Read(deactivatorTable, "HighFrequencyMinimalLinearVelocity",
       deactivator.highFrequencyMinimalLinearVelocity);
  Read(deactivatorTable, "HighFrequencyMinimalAngularVelocity",
       deactivator.highFrequencyMinimalAngularVelocity);
  Read(deactivatorTable, "LowFrequencyMinimalLinearVelocity",
       deactivator.lowFrequencyMinimalLinearVelocity);
  Read(deactivatorTable, "LowFrequencyMinimalAngularVelocity",
       deactivator.lowFrequencyMinimalAngularVelocity);

  const ScriptObject glassTable = tweak["Glass"];
  Read(glassTable, "MinimalGlassBreakMass", glass.minimalGlassBreakMass);
  Read(glassTable, "MinimalGlassBreakSpeed", glass.minimalGlassBreakSpeed);
}

void PhysicsTweaks::PackIntoMessage(UdpMessage& message) const {
  const int start = message.GetPos();
  // Holds the place of the length, which is known only once the values are written.
  message.WriteUShort(0);
  BlockWriter writer{message};
  BlockFields(*this, writer);
  const int end = message.GetPos();
  message.Seek(start);
  // The length counts its own two bytes: 2 + 149 = 151 for a full block.
  message.WriteUShort(uint16_t(end - start));
  // Back to the end, so that whatever the caller writes next follows the block instead of
  // overwriting its values.
  message.Seek(end);
}

bool PhysicsTweaks::ReadFromMessage(UdpMessage& message) {
  const int start = message.GetPos();
  // The length itself must fit before it is read; a failure marks the message as overrun and
  // changes no tweak.
  if (start + 2 > message.GetSize()) {
    message.MarkOverrun();
    return false;
  }
  const int length = message.ReadUShort();
  const int end = start + length;
  // The whole block is checked before the first value is taken. With start 4 and length 151 the
  // end is 155, so a message of 100 bytes is refused, and its position goes back to the start of
  // the block.
  if (end > message.GetSize()) {
    message.Seek(start);
    message.MarkOverrun();
    return false;
  }
  BlockReader reader{message, end};
  // A short block is no failure: the values it holds are taken and the others keep what they had.
  BlockFields(*this, reader);
  // Skips what was not taken, so the caller goes on right after the block. A length of 12 leaves
  // 10 bytes of values: two floats are read, the third does not fit, and the last 2 bytes are
  // skipped. A length of 160 leaves 9 unknown bytes, skipped likewise.
  if (message.GetPos() < end) message.Seek(end);
  return true;
}

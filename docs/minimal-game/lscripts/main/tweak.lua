-- The physics constants the engine reads (WORLD.ApplyTweaks, a network
-- game's start). A table left out reads as zeros, so a game that tunes
-- nothing still names the two it relies on: gravity and the walk.
Tweak = {
	GlobalData = { Gravity = 19.62, MinimalFallSpeedToDisableJump = -10 },
	PlayerMove = { PlayerSpeed = 9, JumpStrength = 1.1, MaximalItemPushMass = 2500,
		StrongAirControl = 0.2, WeakAirControl = 0.002, SlopeAngleToSlide = 45,
		StairsUpSpeed = 1, StairsDownSpeed = 1, ShockedTime = 0.5 },
}

-- Called by the host after Cfg:Load() (and by the editor's Apply Tweaks).
function Tweak:Load() end

-- Tweak: the constants that tune physics and effects. The engine reads the
-- tables below by these names (Tweak.GlobalData.Gravity,
-- Tweak.PlayerMove.PlayerSpeed, ...): at the start of a network game, when
-- a client's level fails to load, and whenever a script calls
-- WORLD.ApplyTweaks(). A table that is missing reads as zeros (a world
-- without gravity, a player who cannot move), so the values here are the
-- engine's own defaults: change one to tune the game.
-- Tweak:Load() runs at start-up after the configuration is read and again
-- from the editor's "Apply Tweaks".

Tweak = {
	-- Distances in metres, speeds in metres a second, times in seconds.
	GlobalData = {
		Gravity = 19.62,                      -- downward acceleration, m/s²
		MinimalFallSpeedToDisableJump = -10,  -- falling faster, no jump
	},
	-- The single-player walk (ENTITY.PO_* players).
	PlayerMove = {
		PlayerSpeed = 9,
		JumpStrength = 1.1,
		StairsUpSpeed = 1,
		StairsDownSpeed = 1,
		MaximalItemPushMass = 2500,           -- kg the player can push
		AbsoluteVerticalVelocityBelowWhichDoubleJumpHappens = 1,
		SecondsWhenYouCanBunnyHopAfterLanding = 0.2,
		SecondsWhenYouCanBunnyHopBeforeLanding = 0.2,
		BunnyHopAcceleration = 0.1,
		MaximalBunnyHopSpeed = 40,
		SlowdownDuringJump = 20,
		StrongAirControl = 0.2,
		WeakAirControl = 0.002,
		IceSlideModifier = 0.1,
		IceSlideAngleModifier = 0.5,
		PlayerSpeedIce = 12,
		SlopeAngleToSlide = 45,               -- degrees
		ShockedTime = 0.5,
		ExplosionShockedTime = 0.1,
		UnderwaterSpeed = 10,
		SpeedOfDecelerationUnderwater = 0.2,
		NormalizeMovementVectorUnderwater = false,
	},
	-- The network game's walk (the server sends these to its clients).
	MultiPlayerMove = {
		PlayerSpeed = 9,
		AccelerationWhenWalking = 1,
		DecelerationWhenWalking = 1,          -- 0 .. 1
		JumpStrength = 1.1,
		StairsUpSpeed = 1,
		StairsDownSpeed = 1,
		MaximalItemPushMass = 2500,
		AbsoluteVerticalVelocityBelowWhichDoubleJumpHappens = 1,
		SecondsWhenYouCanBunnyHopAfterLanding = 0.2,
		SecondsWhenYouCanBunnyHopBeforeLanding = 0.2,
		BunnyHopAcceleration = 0.1,
		MaximalBunnyHopSpeed = 40,
		SlowdownDuringJump = 20,
		StrongAirControl = 0.2,
		WeakAirControl = 0.002,
		SlopeAngleToSlide = 45,
		MinimalTimeBetweenBunnyHops = 0.3,
		BunnyHopDifficulty = 0,
		ShockedTime = 0.1,
		ExplosionShockedTime = 0.1,
		MinimalExplosionImpulse = 0.9,
		KnockbackMultiplier = 0.005,
		MaxStepHeightWhileInAir = 0.7,
		MaxStepHeight = 0.7,
		PhantomTolerance = 0.1,
		Overbounce = 1.01,
		MaxTimeToZeroCamera = 300,            -- milliseconds
		MinCameraCatchup = 0.02,
		MaxCameraDiff = 0.5,
		MaxCorrectPosSearchDist = 0.1,
		AlternateRocketJump = false,
		AlternateRocketJumpOnlyMyRockets = false,
		AlternateRocketJumpWorkAboveThisStrength = 0,
	},
	-- The network game's other walk, chosen by the server.
	PromodePlayerMove = {
		PlayerSpeed = 8,
		StrafeSpeedModifier = 1.75,
		JumpStrength = 1.35,
		MinimalFallSpeedToDisableJump = -10,
		GroundFriction = 4,
		StopSpeedFactor = 0.5,
		GroundFrictionModifierNearFalls = 2,
		AirAcceleration = 10,
		GroundAcceleration = 10,
		AirMaxAccelerationSpeedModifier = 0.15,
		Gravity = 19.62,
		DoubleJump = false,
		SecondsYouHaveSameSpeedAfterLanding = 0.1,
		HorizontalSpeedAfterLandingMultiplier = 0.2,
	},
	-- Bodies in water: gravity there, and how fast they rise (at least 1).
	Underwater = {
		Gravity = 0.1,
		RaiseLinear = 2,
		RaiseAngular = 1.5,
	},
	-- The speeds below which a level's moving pieces are put to sleep.
	ActiveMeshesDeactivator = {
		HighFrequencyMinimalLinearVelocity = 0.5,
		HighFrequencyMinimalAngularVelocity = 0.5,
		LowFrequencyMinimalLinearVelocity = 1,
		LowFrequencyMinimalAngularVelocity = 1,
	},
	-- What breaks a glass pane: a body at least this heavy (kg) and fast.
	Glass = {
		MinimalGlassBreakMass = 20,
		MinimalGlassBreakSpeed = 10,
	},
}

-- A configuration may override any number here with a setting named
-- Tweak_<Table>_<Name> (Tweak_GlobalData_Gravity = 9.81).
function Tweak:Load()
	for section, values in pairs(self) do
		if type(values) == "table" then
			for name, value in pairs(values) do
				local override = Cfg and Cfg["Tweak_" .. section .. "_" .. name]
				if type(value) == "number" and type(override) == "number" then
					values[name] = override
				end
			end
		end
	end
end

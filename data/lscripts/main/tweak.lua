-- Tweak: the constants that tune physics and effects. The engine reads them
-- by name; Tweak:Load() runs at start-up after the configuration is read and
-- again from the editor's "Apply Tweaks".

Tweak = {
	Gravity = -9.81,
	PlayerMass = 80,
	PlayerJumpSpeed = 5.5,
	PlayerWalkSpeed = 4.0,
	PlayerRunSpeed = 7.0,
	ExplosionImpulse = 120,
	RagdollLifetime = 10,
	DecalLifetime = 30,
}

-- A configuration may override any constant with a setting named
-- Tweak_<Name>.
function Tweak:Load()
	for name, value in pairs(self) do
		local override = Cfg and Cfg["Tweak_" .. name]
		if type(value) == "number" and type(override) == "number" then
			self[name] = override
		end
	end
end

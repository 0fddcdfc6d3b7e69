-- TXT: the texts the engine shows, in the game's language (English here).
-- The input system names keys with TXT.None and TXT.Keys when it starts.

TXT = TXT or {}
TXT.None = "None"
TXT.Keys = {
	LeftMouseButton = "Left Mouse Button", RightMouseButton = "Right Mouse Button",
	MiddleMouseButton = "Middle Mouse Button", MouseWheelForward = "Mouse Wheel Forward",
	MouseWheelBack = "Mouse Wheel Back",
	Backspace = "Backspace", Tab = "Tab", Return = "Return", Shift = "Shift",
	Control = "Control", Pause = "Pause", CapsLock = "Caps Lock", Escape = "Escape",
	Space = "Space", PageUp = "Page Up", PageDown = "Page Down", End = "End", Home = "Home",
	CursorLeft = "Cursor Left", CursorUp = "Cursor Up", CursorRight = "Cursor Right",
	CursorDown = "Cursor Down", PrintScreen = "Print Screen", Insert = "Insert",
	Delete = "Delete", LeftMenu = "Left Windows", RightMenu = "Right Windows",
	FarRightMenu = "Menu",
	Numpad0 = "Numpad 0", Numpad1 = "Numpad 1", Numpad2 = "Numpad 2", Numpad3 = "Numpad 3",
	Numpad4 = "Numpad 4", Numpad5 = "Numpad 5", Numpad6 = "Numpad 6", Numpad7 = "Numpad 7",
	Numpad8 = "Numpad 8", Numpad9 = "Numpad 9", NumpadMultiply = "Numpad *",
	NumpadAdd = "Numpad +", NumpadMinus = "Numpad -", NumpadDecimal = "Numpad .",
	NumpadDivide = "Numpad /", NumpadEnter = "Numpad Enter",
	NumLock = "Num Lock", ScrollLock = "Scroll Lock",
	LeftShift = "Left Shift", RightShift = "Right Shift", LeftCtrl = "Left Ctrl",
	RightCtrl = "Right Ctrl", LeftAlt = "Left Alt", RightAlt = "Right Alt",
}

-- The card board's texts: its labels and messages ("\n" pairs are line
-- breaks; "[x]" is how many gold cards may lie on the gold row), and each
-- card's name and description.
TXT.Board = {
	Cost = "Cost", Withdrawal = "Selling brings", AfterWithdrawal = "Gold after selling",
	YourGold = "Your gold", GoldRequired = "Gold required", ExitToTheMap = "Leave the board",
	SilverUsage = "Click a silver card, then a place here:\\nup to two go with you to the next level.",
	GoldenUsage = "Click a gold card, then a place here:\\nup to [x] go with you to the next level.",
	NotEnoughGold = "Not enough gold!",
	Cards = {
		Swiftness = { Name = "Swiftness", Text = "You run a little faster.\\nFor one level." },
		Endurance = { Name = "Endurance", Text = "You take longer to tire.\\nFor one level." },
		KeenEye = { Name = "Keen Eye", Text = "Hidden things show sooner.\\nFor one level." },
		IronSkin = { Name = "Iron Skin", Text = "Blows hurt you less.\\nFor one level." },
		Divine = { Name = "Divine Favour", Text = "While it lies on the gold row\\nevery other card is free." },
	},
}
for i = 1, 10 do
	TXT.Board.Cards["Gold" .. i] = { Name = "Golden Sign " .. i, Text = "A gold card of rank " .. i .. "." }
end

-- The level map's texts: the information box's labels, the buttons'
-- descriptions and the text of a level that cannot be played.
TXT.Menu = TXT.Menu or {}
TXT.Menu.Chapter = "Chapter"
TXT.Menu.Thornveil = "Thornveil"
TXT.Menu.Level = "Level"
TXT.Menu.SelectLevel = "Choose this level"
TXT.Menu.SelectChapter = "Choose this chapter"
TXT.Menu.LevelNotAvailable = "This level cannot be played yet"
TXT.Menu.GoToBlackBoard = "Buy and sell cards for the level"
TXT.Menu.GoToMainMenu = "Back to the main menu"
TXT.Menu.PlayLevel = "Sign the pact: play the chosen level"
TXT.MenuDesc = TXT.MenuDesc or {}
TXT.MenuDesc.BlackBoardNotDaydream = "No cards on the easiest difficulty"

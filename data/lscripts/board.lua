-- MagicBoard: the sample game's card board, opened from the main menu's
-- Cards button (VMENU.SwitchToBoard). The engine calls:
--   MagicBoard:Setup()               as the board opens: the slots and the
--                                    cards, through MBOARD
--   MagicBoard_UpdateCardsStatus()   when the player leaves by the crystal
--                                    (or Escape), before VMENU.SwitchToMap()
--   MagicBoard_SaveStatus()          as the board closes, after it wrote
--                                    the money back into Game.PlayerMoney
--
-- The board shows four silver cards and eleven gold ones, the last of them
-- the divine card (gold, index 10), which makes the other active cards
-- free while it lies on the gold row. A card the player placed on an
-- active row is missing from its collection slot: that is how the scripts
-- read back which cards are active (MBOARD.IsCardInSlot), and the next
-- opening puts them on their rows again.

MagicBoard = MagicBoard or {}
Game.PlayerMoney = Game.PlayerMoney or 1000

-- The groups: 0 silver collection, 1 gold collection, 2 silver row,
-- 3 gold row; slots of 60 x 84 layout units, 70 apart.
local Layout = {
	{ group = 0, count = 6, y = 60, x = 60 },
	{ group = 1, count = 12, y = 320, x = 60 },
	{ group = 2, count = 2, y = 460, x = 620 },
	{ group = 3, count = 3, y = 600, x = 620 },
}

-- The cards in pool order: kind, picture and price; their names and
-- descriptions are TXT.Board.Cards' (text.lua), by key.
MagicBoard.Cards = MagicBoard.Cards or {
	{ kind = 1, key = "Swiftness", picture = "swiftness", cost = 300 },
	{ kind = 1, key = "Endurance", picture = "endurance", cost = 200 },
	{ kind = 1, key = "KeenEye", picture = "keen_eye", cost = 150 },
	{ kind = 1, key = "IronSkin", picture = "iron_skin", cost = 400 },
}
if not MagicBoard.GoldAdded then
	MagicBoard.GoldAdded = true
	for i = 1, 10 do
		table.insert(MagicBoard.Cards, { kind = 2, key = "Gold" .. i, picture = "gold", cost = 100 * i })
	end
	table.insert(MagicBoard.Cards, { kind = 2, key = "Divine", picture = "divine", cost = 1000 })
end

function MagicBoard:Setup()
	for _, row in ipairs(Layout) do
		MBOARD.SetupSlots(row.group, row.count, row.y, 60, 84, 0, row.y)
		for slot = 0, row.count - 1 do MBOARD.SetSlotPosition(row.group, slot, row.x + 70 * slot) end
	end
	local texts = TXT.Board.Cards
	for _, card in ipairs(self.Cards) do
		local text = texts[card.key] or { Name = card.key, Text = "" }
		MBOARD.AddCard(card.kind, text.Name, "HUD/Board/cards/" .. card.picture, text.Text,
			card.cost, true, card.active == true, "HUD/Board/cards/" .. card.picture .. "_big")
	end
end

-- Which cards lie on the active rows: the ones missing from their
-- collection slot.
function MagicBoard_UpdateCardsStatus()
	local index = { [1] = 0, [2] = 0 }
	for _, card in ipairs(MagicBoard.Cards) do
		card.active = not MBOARD.IsCardInSlot(card.kind - 1, index[card.kind])
		index[card.kind] = index[card.kind] + 1
	end
end

function MagicBoard_SaveStatus()
	local active = 0
	for _, card in ipairs(MagicBoard.Cards) do
		if card.active then active = active + 1 end
	end
	print(string.format("Sample game: card board closed, %d gold, %d card(s) active",
		Game.PlayerMoney, active))
end

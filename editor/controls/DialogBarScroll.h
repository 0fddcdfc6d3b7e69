#pragma once
// The scrollable dialog bar's dragging: a dialog taller than its holder is
// dragged up and down with the left button. Its offset is its top inside
// the holder, never above -1 (the dialog's top just above the holder's) and
// never below the holder's height minus its own plus one (its bottom just
// inside the holder's); a dialog that fits stays at -1.

// The offset after the mouse moved `dy` pixels (down positive) from where
// the button went down.
int DialogBarDragOffset(int offset, int dy, int holderHeight, int dialogHeight);

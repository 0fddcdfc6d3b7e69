#pragma once
// The script explorer's contents: Lua tables listed as tree-list items
// ("Name" and "Value" columns) from a live state.
//
// Values are shown as: numbers "%f"; booleans "true"/"false"; light user
// values "???"; strings in double quotes; tables "{<_Class>-<_Name>}"
// ("..." for a field that is not there), with one empty child so that the
// item can be opened; functions gathered under one "Functions" child
// ("{...}") as "function" items. Nil, full user values and threads are
// left out. A light-user-value key is an item "ptr" = "???"; number keys
// are shown as whole numbers. The fields are read raw: listing runs no
// script.
//
// Opening an item lists the table its path names, from the globals down
// (a name starting with a digit is a number key); an item that does not
// lead to a table is left empty.

#include <lua.hpp>

#include "editor/controls/TreeListModel.h"

// The Main page's fixed entries.
void FillScriptExplorerMain(TreeListTree& tree);
// Lists the table at the stack slot under the item, then sorts what is
// listed by name (at the root: the first top-level item's children, as the
// explorer always has). Nothing when the slot holds no table.
void ListScriptTable(lua_State* L, int slot, TreeListTree& tree, TreeItem item);
// The explorer's expand callback over a state.
void ExpandScriptItem(lua_State* L, TreeListTree& tree, TreeItem item);
// The Globals page: everything removed, the globals listed at the root and
// the top level sorted by name.
void ListScriptGlobals(lua_State* L, TreeListTree& tree);

/*
 * Copies Lua tables into tree items one level at a time, so a table's contents are read when its
 * item is opened. ListScriptTable does the listing; ListScriptGlobals starts it at the root and
 * ExpandScriptItem repeats it for an opened item. No Lua reference is kept between calls: an item
 * is found again by walking its name path from the globals, so item names must stay usable as
 * keys.
 */
#include "editor/controls/ScriptListing.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string NumberText(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Number keys are read with lua_tonumber because lua_tolstring would turn the key itself into a
// string in its stack slot, and lua_next would then lose its place. The int conversion drops
// fractions, so key 2.7 shows as "2".
std::string KeyText(lua_State* L, int slot) {
  if (lua_type(L, slot) == LUA_TNUMBER) {
    const double n = lua_tonumber(L, slot);
    // Whole numbers only; a key past an int's range is shown as it reads.
    if (n >= -2147483648.0 && n <= 2147483647.0) return std::to_string(int(n));
    return NumberText("%.0f", n);
  }
  size_t length = 0;
  const char* text = lua_tolstring(L, slot, &length);
  return text ? std::string(text, length) : std::string();
}

// A table's own field as text, "..." when it is nil (or no text).
std::string RawField(lua_State* L, int table, const char* name) {
  // The push moves the stack top, so the table slot must be an absolute index, not a negative one.
  lua_pushstring(L, name);
  lua_rawget(L, table);
  std::string text = "...";
  const int type = lua_type(L, -1);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    size_t length = 0;
    // A number is converted to a string only in this stack copy; the table's field keeps its type.
    const char* value = lua_tolstring(L, -1, &length);
    text.assign(value, length);
  }
  lua_pop(L, 1);
  return text;
}

}  // namespace

void FillScriptExplorerMain(TreeListTree& tree) {
  static const char* const kEntries[][2] = {
      {"EntityToObject", "{...}"}, {"Game", "{...}"},  {"GObjects", "{Collection}"},
      {"Lev", "{CLevel}"},         {"Player", "{CActor}"},
  };
  for (const auto& entry : kEntries) {
    const TreeItem item = tree.AddItem(entry[0], kTreeRoot);
    tree.SetCellText(item, 1, entry[1]);
    // The empty child gives the entry something to open; ExpandScriptItem later replaces it.
    tree.AddItem("", item);
  }
}

void ListScriptTable(lua_State* L, int slot, TreeListTree& tree, TreeItem item) {
  if (!lua_istable(L, slot)) return;
  // Made absolute before anything is pushed: with 5 values on the stack, slot -1 becomes 5.
  // Pseudo-indices such as the globals' do not depend on the top and stay as they are.
  const int table = slot < 0 && slot > LUA_REGISTRYINDEX ? lua_gettop(L) + slot + 1 : slot;
  if (!lua_checkstack(L, 4)) return;
  TreeItem functions = kNoTreeItem;
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    // Key at -2, value at -1.
    if (lua_type(L, -2) == LUA_TLIGHTUSERDATA) {
      tree.AddItem("ptr", "???", item);
      // Popping the value alone leaves the key on top, where the next lua_next expects it.
      lua_pop(L, 1);
      continue;
    }
    const int keyType = lua_type(L, -2);
    if (keyType != LUA_TSTRING && keyType != LUA_TNUMBER) {
      lua_pop(L, 1);
      continue;
    }
    const std::string name = KeyText(L, -2);
    switch (lua_type(L, -1)) {
      case LUA_TNUMBER:
        tree.AddItem(name, NumberText("%f", lua_tonumber(L, -1)), item);
        break;
      case LUA_TBOOLEAN:
        tree.AddItem(name, lua_toboolean(L, -1) ? "true" : "false", item);
        break;
      case LUA_TLIGHTUSERDATA:
        tree.AddItem(name, "???", item);
        break;
      case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        tree.AddItem(name, "\"" + std::string(text, length) + "\"", item);
        break;
      }
      case LUA_TTABLE: {
        const int value = lua_gettop(L);
        const std::string shown =
            "{" + RawField(L, value, "_Class") + "-" + RawField(L, value, "_Name") + "}";
        const TreeItem child = tree.AddItem(name, shown, item);
        tree.AddItem("", child);
        break;
      }
      case LUA_TFUNCTION:
        // The group is made at the first function met, so a table without functions gets no
        // "Functions" item.
        if (functions == kNoTreeItem) functions = tree.AddItem("Functions", "{...}", item);
        tree.AddItem(name, "function", functions);
        break;
      default:
        break;
    }
    lua_pop(L, 1);
  }
  TreeItem sorted = item;
  if (item == kTreeRoot) sorted = tree.GetItemAt(0);
  if (sorted != kNoTreeItem) tree.SortRecursive(0, true, sorted);
}

void ExpandScriptItem(lua_State* L, TreeListTree& tree, TreeItem item) {
  if (!L || !tree.Exists(item)) return;
  // The group stands for no Lua table, so the children it got from its owner's listing are kept.
  if (tree.GetCellText(item, 0) == "Functions") return;
  tree.RemoveChildren(item);
  std::vector<std::string> path;
  // Names are gathered from the item upwards: item "x" under "Player" gives "x", "Player", which
  // the lookup below walks backwards.
  for (TreeItem at = item; at > kTreeRoot; at = tree.Parent(at))
    path.push_back(tree.GetCellText(at, 0));
  const int top = lua_gettop(L);
  if (!lua_checkstack(L, 3)) return;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  for (auto name = path.rbegin(); name != path.rend(); ++name) {
    // The value that is no table stays on top, and ListScriptTable then lists nothing for it.
    if (!lua_istable(L, -1)) break;
    if (!name->empty() && (*name)[0] >= '0' && (*name)[0] <= '9')
      lua_pushnumber(L, std::strtol(name->c_str(), nullptr, 10));
    else
      lua_pushlstring(L, name->data(), name->size());
    lua_rawget(L, -2);
    // Drops the table just searched, so one value stays on the stack however deep the path goes.
    lua_remove(L, -2);
  }
  ListScriptTable(L, -1, tree, item);
  lua_settop(L, top);
}

void ListScriptGlobals(lua_State* L, TreeListTree& tree) {
  // Cleared before the state is tested, so a missing state leaves an empty page rather than the
  // old one.
  tree.RemoveAll();
  if (!L) return;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  ListScriptTable(L, -1, tree, kTreeRoot);
  lua_pop(L, 1);
  // At the root ListScriptTable sorts only below the first item, so the top level needs its own
  // sort.
  tree.SortByColumn(0, true, kTreeRoot);
}

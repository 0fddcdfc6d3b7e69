#pragma once
// Reading the keys of the small definition files that decals and trails
// are made from (the ConfigFile text format, one section "General"). The
// files are data from outside: a number that is not finite is taken as an
// absent key, so no size, life or rate of a definition is ever NaN or
// infinite, and a texture name that would lead out of its folder is not
// taken either.
#include "core/base/HashMap.h"
#include "core/base/String.h"
#include "core/objects/ConfigFile.h"

class MaterialSystem;
class Texture;

namespace definition_keys {

constexpr const char* kSection = "General";

// Loads folder + name + ".ini"; false (nothing read) when there is no such
// file, or when the name would lead out of the folder (a name from a saved
// record).
bool Open(ConfigFile& file, const char* folder, const String& name);
// The number of the key (C atof) into out; false, out unchanged, when the
// key is absent or its number is not finite.
bool ReadFloat(const ConfigFile& file, const char* key, float& out);
// The key's integer (C atoi) into out; false when absent.
bool ReadInt(const ConfigFile& file, const char* key, int& out);
// The key's text into out; false when absent, or when the text is not
// empty and leads outside the folder it is looked up in.
bool ReadTextureName(const ConfigFile& file, const char* key, String& out);
// The blend-mode number of the first word of the key (the material
// scripts' table, without regard to case; an unknown word gives -1); false
// when the key is absent.
bool ReadBlendMode(const ConfigFile& file, const char* key, int& out);
// Makes texture the one a definition names (folder + name; the material
// system's notex for an empty name) and gives the previous one back (notex
// holds no reference). Nothing without a material system.
void ExchangeTexture(MaterialSystem* materials, const char* folder, const String& name,
                     Texture*& texture);

}  // namespace definition_keys

// The definitions a system has loaded, by the name they were asked for,
// owned by it. T has a Load(name, materials) that reads its file again and
// keeps what the file does not name; T's destructor frees nothing of the
// material system's (which may be gone by then).
template <class T>
class DefinitionSet {
 public:
  DefinitionSet() = default;
  ~DefinitionSet() { DeleteAll(); }
  DefinitionSet(const DefinitionSet&) = delete;
  DefinitionSet& operator=(const DefinitionSet&) = delete;

  // The definition of that name, loaded (and kept) on first request.
  T* Get(const char* name, MaterialSystem* materials) {
    const String key(name ? name : "");
    if (T** held = map.Find(key)) return *held;
    T* made = new T;
    made->Load(key, materials);
    *map.Insert(key) = made;
    return made;
  }
  // Null when it was never asked for.
  T* Find(const char* name) const {
    T** held = map.Find(name ? name : "");
    return held ? *held : nullptr;
  }
  // Every held definition reads its file again, in entry order, in place:
  // whoever holds it sees the new values.
  void Reload(MaterialSystem* materials) {
    for (int i = 0; i < map.EntryCount(); ++i)
      if (!map.IsFree(i)) map.EntryAt(i).value->Load(map.EntryAt(i).key, materials);
  }
  int Count() const {
    int count = 0;
    for (int i = 0; i < map.EntryCount(); ++i) count += map.IsFree(i) ? 0 : 1;
    return count;
  }
  void DeleteAll() {
    for (int i = 0; i < map.EntryCount(); ++i)
      if (!map.IsFree(i)) delete map.EntryAt(i).value;
    map.Clear();
  }

 private:
  HashMap<T*> map;
};

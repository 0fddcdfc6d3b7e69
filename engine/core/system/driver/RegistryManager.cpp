/*
 * Loads the saved settings into the public fields at construction and writes them back at
 * destruction, each time through a RegistryFile that lives only for that call. ReadValues and
 * WriteValues are mirrored lists: a name or type changed in one must change in the other, or that
 * setting no longer survives a restart. The typed helpers below them check the stored type on the
 * way in and set it on the way out.
 */
#include "core/system/driver/RegistryManager.h"

#include <string>

#include "core/system/diagnostics/EngineLog.h"
#include "platform/registry/RegistryFile.h"

namespace {

// A string_view cannot be built from a null pointer, so a String without text becomes "". The view
// borrows the String's characters and must not outlive it.
std::string_view KeyText(const String& s) { return s.AsChar() ? s.AsChar() : ""; }

registry::Value Query(const RegistryManager::Key& key, const String& name) {
  return key.file->Query(key.path, KeyText(name));
}

// Path and reason come from outside and pass through PrintableText; what and then are printed as
// given, so callers pass fixed text.
void Say(const char* what, const std::string& path, const std::string& why, const char* then) {
  GEngineLog.Print("settings: %s %s (%s): %s", PrintableText(path).c_str(), what,
                   PrintableText(why).c_str(), then);
}

}  // namespace

// The member initialisers have set every default before the body runs, so the read only replaces
// what the file holds.
RegistryManager::RegistryManager() : iniPath(registry::DefaultPath().c_str()) {
  ReadFromRegistry();
}

RegistryManager::RegistryManager(const char* path) : iniPath(path ? path : "") {
  ReadFromRegistry();
}

RegistryManager::~RegistryManager() { Update(); }

void RegistryManager::ReadFromRegistry() {
  registry::RegistryFile file;
  const std::string path(KeyText(iniPath));
  if (!file.Load(path)) {
    Say("not read", path, file.Error(), "the defaults are used and the file is left as it is");
    return;
  }
  const std::string key(KeyText(keyPath));
  // The Key only borrows the file and the path text; both locals outlive the call.
  ReadValues({&file, key.c_str()});
}

bool RegistryManager::Update() {
  // The file is read again, so keys and values that others wrote since the
  // start survive.
  registry::RegistryFile file;
  const std::string target(KeyText(iniPath));
  if (!file.Load(target)) {
    Say("not written", target, "it cannot be read: " + file.Error(), "the settings are lost");
    return false;
  }
  const std::string path(KeyText(keyPath));
  WriteValues({&file, path.c_str()});
  if (file.Save(target)) return true;
  // A file past the reading limit would be refused at every start after.
  if (file.Error() == registry::kTooLargeToSave)
    Say("not written", target, file.Error(), "it keeps what it held");
  return false;
}

// The results can be ignored: a helper that returns false has not touched its field.
void RegistryManager::ReadValues(const Key& key) {
  ReadString(key, "EXEpath", exePath);
  ReadString(key, "PlayerName", playerName);
  ReadString(key, "LastHostName", lastHostName);
  ReadString(key, "LastPassword", lastPassword);
  ReadUInt(key, "LastPort", lastPort);
  ReadBool(key, "IsPublic", isPublic);
  ReadBool(key, "ServerMode", serverMode);
  ReadUInt(key, "FragsLimit", fragsLimit);
  ReadString(key, "LastMap", lastMap);
  ReadBool(key, "SingleB", singleBonus);
  ReadBool(key, "MultiB", multiBonus);
  ReadBool(key, "MultiB2", multiBonus2);
}

void RegistryManager::WriteValues(const Key& key) const {
  WriteString(key, "EXEpath", exePath);
  WriteString(key, "PlayerName", playerName);
  WriteString(key, "LastHostName", lastHostName);
  WriteString(key, "LastPassword", lastPassword);
  WriteUInt(key, "LastPort", lastPort);
  WriteBool(key, "IsPublic", isPublic);
  WriteBool(key, "ServerMode", serverMode);
  WriteUInt(key, "FragsLimit", fragsLimit);
  WriteString(key, "LastMap", lastMap);
  WriteBool(key, "SingleB", singleBonus);
  WriteBool(key, "MultiB", multiBonus);
  WriteBool(key, "MultiB2", multiBonus2);
}

bool RegistryManager::ReadString(const Key& key, const String& name, String& out) {
  const registry::Value value = Query(key, name);
  if (value.type != registry::ValueType::kExpandString) return false;
  out = String(value.text.c_str(), int(value.text.size()));
  return true;
}

bool RegistryManager::ReadUInt(const Key& key, const String& name, unsigned& out) {
  const registry::Value value = Query(key, name);
  if (value.type != registry::ValueType::kDword) return false;
  out = value.number;
  return true;
}

// Reads into a local first, so out keeps its value on failure. Every nonzero number counts as
// true: a stored 2 reads as true and goes back as 1.
bool RegistryManager::ReadBool(const Key& key, const String& name, bool& out) {
  unsigned value = 0;
  if (!ReadUInt(key, name, value)) return false;
  out = value != 0;
  return true;
}

bool RegistryManager::WriteString(const Key& key, const String& name, const String& value) {
  registry::Value stored;
  stored.type = registry::ValueType::kExpandString;
  // A String without text is stored as an empty string of the right type.
  stored.text = KeyText(value);
  return key.file->Set(key.path, KeyText(name), stored);
}

bool RegistryManager::WriteUInt(const Key& key, const String& name, unsigned value) {
  registry::Value stored;
  stored.type = registry::ValueType::kDword;
  stored.number = value;
  return key.file->Set(key.path, KeyText(name), stored);
}

bool RegistryManager::WriteBool(const Key& key, const String& name, bool value) {
  return WriteUInt(key, name, value ? 1 : 0);
}

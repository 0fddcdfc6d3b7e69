// Arbitrary bytes as registry.ini: the settings read from them keep the
// default of every value the bytes do not name, whatever was read survives
// a write and a second read unchanged, and the edited file answers as its
// text read again does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/system/driver/RegistryManager.h"
#include "platform/registry/RegistryFile.h"

namespace {

bool Mentions(std::string_view bytes, std::string_view name) {
  for (size_t i = 0; i + name.size() <= bytes.size(); ++i) {
    size_t j = 0;
    while (j < name.size() && (bytes[i + j] | 0x20) == (name[j] | 0x20)) ++j;
    if (j == name.size()) return true;
  }
  return false;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

// The settings of a manager that never touches the disk (its file path is
// empty: reading finds nothing, writing fails).
struct Settings : RegistryManager {
  Settings() : RegistryManager("") {}
};

bool Same(const RegistryManager& a, const RegistryManager& b) {
  return a.exePath == b.exePath && a.playerName == b.playerName &&
         a.lastHostName == b.lastHostName && a.lastPassword == b.lastPassword &&
         a.lastPort == b.lastPort && a.isPublic == b.isPublic && a.serverMode == b.serverMode &&
         a.fragsLimit == b.fragsLimit && a.lastMap == b.lastMap && a.multiBonus == b.multiBonus &&
         a.singleBonus == b.singleBonus && a.multiBonus2 == b.multiBonus2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  registry::RegistryFile file;
  file.Parse(bytes);
  const std::string key = "Software\\Sepulvane\\Vexador";

  Settings read;
  read.ReadValues({&file, key.c_str()});
  const Settings defaults;
  if (!Mentions(bytes, "EXEpath")) Check(read.exePath == defaults.exePath);
  if (!Mentions(bytes, "PlayerName")) Check(read.playerName == defaults.playerName);
  if (!Mentions(bytes, "LastHostName")) Check(read.lastHostName == defaults.lastHostName);
  if (!Mentions(bytes, "LastPassword")) Check(read.lastPassword == defaults.lastPassword);
  if (!Mentions(bytes, "LastPort")) Check(read.lastPort == defaults.lastPort);
  if (!Mentions(bytes, "IsPublic")) Check(read.isPublic == defaults.isPublic);
  if (!Mentions(bytes, "ServerMode")) Check(read.serverMode == defaults.serverMode);
  if (!Mentions(bytes, "FragsLimit")) Check(read.fragsLimit == defaults.fragsLimit);
  if (!Mentions(bytes, "LastMap")) Check(read.lastMap == defaults.lastMap);
  if (!Mentions(bytes, "SingleB")) Check(read.singleBonus == defaults.singleBonus);
  if (!Mentions(bytes, "MultiB")) Check(read.multiBonus == defaults.multiBonus);
  if (!Mentions(bytes, "MultiB2")) Check(read.multiBonus2 == defaults.multiBonus2);

  read.WriteValues({&file, key.c_str()});
  registry::RegistryFile again;
  again.Parse(file.Serialize());
  Settings reread;
  reread.ReadValues({&again, key.c_str()});
  Check(Same(read, reread));
  // The edited file answers as its text, parsed anew, does: its index moved
  // with every line the writes replaced or added.
  for (const char* name : {"EXEpath", "PlayerName", "LastPort", "MultiB2", "Custom"}) {
    const registry::Value edited = file.Query(key, name), parsed = again.Query(key, name);
    Check(edited.type == parsed.type && edited.text == parsed.text &&
          edited.number == parsed.number);
  }
  return 0;
}

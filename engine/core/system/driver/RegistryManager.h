#pragma once
// RegistryManager: the handful of settings that outlive a run of the game
// (the executable's path, the last player and server details, three bonus
// flags the menus unlock), kept under the key "Software\Sepulvane\Vexador"
// of the settings file (platform/registry/RegistryFile.h: registry.ini in
// the user's configuration folder, or the file VEX_REGISTRY_INI names).
//
// The system object holds one by value. Construction sets the defaults and
// reads every value once; destruction writes every value back, so the file
// always reflects the last run. In between, the values live in the public
// fields. Each value is stored with its type: strings as expand_sz, numbers
// and flags as dword (flags 1 or 0); a value of another type, or one that
// does not read back, leaves its field at what it was, and the next write
// replaces it with the right type.
//
// Failures show no box: a file that cannot be read (or is larger than the
// 16 MiB the reader takes) leaves the defaults and is never overwritten, a
// file that cannot be written leaves the old file. A file refused when read,
// and settings that would make the file larger than 16 MiB (which the next
// start would refuse), are not saved, and a line in the engine's log
// (GEngineLog) says so; other write failures are silent. Update reports the outcome for callers that
// care.
//
//   field          default           value name      type
//   exePath        ""                "EXEpath"       expand_sz
//   playerName     "DefaultPlayer"   "PlayerName"    expand_sz
//   lastHostName   ""                "LastHostName"  expand_sz
//   lastPassword   ""                "LastPassword"  expand_sz
//   lastPort       0                 "LastPort"      dword
//   isPublic       true              "IsPublic"      dword 0/1
//   serverMode     false             "ServerMode"    dword 0/1
//   fragsLimit     20                "FragsLimit"    dword
//   lastMap        ""                "LastMap"       expand_sz
//   multiBonus     false             "MultiB"        dword 0/1  (menu bonus 1)
//   singleBonus    false             "SingleB"       dword 0/1  (menu bonus 2)
//   multiBonus2    false             "MultiB2"       dword 0/1  (menu bonus 3)
//
// Strings have no length limit. Main thread only.

#include <cstdint>

#include "core/base/String.h"

namespace registry {
class RegistryFile;
}

class RegistryManager {
 public:
  // An open key: the settings file and the key path inside it.
  struct Key {
    registry::RegistryFile* file;
    const char* path;
  };

  // Reads from registry::DefaultPath().
  RegistryManager();
  // Reads from the given settings file.
  explicit RegistryManager(const char* iniPath);
  ~RegistryManager();
  RegistryManager(const RegistryManager&) = default;
  RegistryManager& operator=(const RegistryManager&) = default;

  // Writes every value under the key, in the order of the table. False when
  // the file could not be read or written.
  bool Update();

  // Reads or writes the twelve values through an open settings file (the
  // file round trip without the disk: tests and the fuzz target).
  void ReadValues(const Key& key);
  void WriteValues(const Key& key) const;

  // True and out := the value when it exists with the string type.
  static bool ReadString(const Key& key, const String& name, String& out);
  // True and out := the value when it exists with the dword type.
  static bool ReadUInt(const Key& key, const String& name, unsigned& out);
  static bool ReadBool(const Key& key, const String& name, bool& out);
  static bool WriteString(const Key& key, const String& name, const String& value);
  static bool WriteUInt(const Key& key, const String& name, unsigned value);
  static bool WriteBool(const Key& key, const String& name, bool value);

  String keyPath = "Software\\Sepulvane\\Vexador";
  String exePath = "";
  String playerName = "DefaultPlayer";
  String lastHostName = "";
  String lastPassword = "";
  uint32_t lastPort = 0;
  bool isPublic = true;
  bool serverMode = false;
  uint32_t fragsLimit = 20;
  String lastMap = "";
  bool multiBonus = false;
  bool singleBonus = false;
  bool multiBonus2 = false;

  // The settings file this manager reads and writes.
  String iniPath;

 protected:
  void ReadFromRegistry();
};

#pragma once
// For targets that write their own seeds (those made with outside writers
// or with files only the target's set-up knows): the corpus folder named on
// the command line when it starts empty, so the seeds go there; "" when it
// holds files already or none was named.

#include <dirent.h>

#include <string>

inline std::string EmptyCorpus(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    DIR* dir = opendir(argv[i]);
    if (!dir) return "";
    int entries = 0;
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++entries;
    closedir(dir);
    return entries ? "" : argv[i];
  }
  return "";
}

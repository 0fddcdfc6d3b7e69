/*
 * Silences physics kit reports by looking up each report's file and line in a short list of sites.
 * Suppress and IsSuppressed both cut the path down with BaseName, so the directory a report names
 * does not affect the match.
 */
#include "physics/KitReportFilter.h"

#include <cstring>

void KitReportFilter::Suppress(const char* sourceFile, int32_t line) {
  entries_.push_back({BaseName(sourceFile), line});
}

bool KitReportFilter::IsSuppressed(const char* sourceFile, int32_t line) const {
  if (entries_.empty()) return false;
  const char* name = BaseName(sourceFile);
  for (const Entry& e : entries_)
    if (e.line == line && e.name == name) return true;
  return false;
}

const char* KitReportFilter::BaseName(const char* path) {
  if (!path) return "";
  // For "src/physics\a.cpp" this leaves "physics\a.cpp", and the backslash search below leaves
  // "a.cpp".
  if (const char* slash = std::strrchr(path, '/')) path = slash + 1;
  if (const char* backslash = std::strrchr(path, '\\')) path = backslash + 1;
  return path;
}

void InstallKitReportFilter() {
  KitRef<KitReportFilter> filter = KitRef<KitReportFilter>::Adopt(new KitReportFilter);
  filter->Suppress("hkKeyframedRigidMotion.cpp", 91);
  filter->Suppress("hkCollidable.cpp", 21);
  KitSetReportHandler(filter.Get());
}

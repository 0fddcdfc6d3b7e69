/*
 * Sorts the kit's reports into listed sites, which are swallowed, and others, which are passed on.
 * The three callbacks share one path, Filter, and differ only in the member pointer they hand it,
 * so a report keeps its kind when forwarded. Sites are matched by base name and line, whichever
 * callback raised them.
 */
#include "physicskit/KitReportFilter.h"

#include <cstring>

KitReportFilter::KitReportFilter(KitReportHandler* next) : next_(next) {}

bool KitReportFilter::OnError(const char* title, const char* message, const char* file, int line) {
  return Filter(&KitReportHandler::OnError, title, message, file, line);
}

bool KitReportFilter::OnWarning(const char* title, const char* message, const char* file,
                                int line) {
  return Filter(&KitReportHandler::OnWarning, title, message, file, line);
}

bool KitReportFilter::OnReport(const char* title, const char* message, const char* file, int line) {
  return Filter(&KitReportHandler::OnReport, title, message, file, line);
}

bool KitReportFilter::Filter(Callback callback, const char* title, const char* message,
                             const char* file, int line) {
  // True tells the caller that the site is listed; the next handler hears nothing.
  if (IsSuppressed(file, line)) return true;
  // The next handler's own answer is dropped, since the result only says whether the site was
  // listed.
  KitReportHandler& next = next_ ? *next_ : KitDefaultReportHandler();
  (next.*callback)(title, message, file, line);
  return false;
}

void KitReportFilter::Suppress(const char* sourceFile, int32_t line) {
  // Stored already reduced to the base name, because IsSuppressed reduces the incoming path the
  // same way before comparing.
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
  if (const char* slash = std::strrchr(path, '/')) path = slash + 1;
  // Searches what the first cut left, so "a/b\c.cpp" becomes "b\c.cpp" and then "c.cpp".
  if (const char* backslash = std::strrchr(path, '\\')) path = backslash + 1;
  return path;
}

void InstallKitReportFilter() {
  // Unwrapping an earlier filter keeps repeated installs from building a chain; its null next
  // carries over and still means the default handler.
  KitReportHandler* next = KitGetInstalledReportHandler();
  // A filter installed before steps aside for the new one.
  if (auto* earlier = dynamic_cast<KitReportFilter*>(next)) next = earlier->GetNext();
  KitRef<KitReportFilter> filter = KitRef<KitReportFilter>::Adopt(new KitReportFilter(next));
  filter->Suppress("hkKeyframedRigidMotion.cpp", 91);
  filter->Suppress("hkCollidable.cpp", 21);
  KitSetReportHandler(filter.Get());
}

/*
 * Writes a run's choices to the engine's log, with one report function for each part of the start.
 * The functions share no state: each asks the disk, the settings path or the renderer loader when
 * it is called, so a line tells what held at that moment. Relative paths are resolved against the
 * working directory, so a change of directory between a file's use and its report would make the
 * line name another place.
 */
#include "system/StartupReport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/Version.h"
#include "core/system/diagnostics/EngineLog.h"
#include "platform/files/DiskFiles.h"
#include "platform/registry/RegistryFile.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "system/ORVSystem.h"

namespace startup {
namespace {

// The path made absolute against the working directory (Bin/ in a game
// run), with "." and ".." resolved as far as the folders exist.
std::string Absolute(const std::string& path) {
  // The fallback below would turn an empty path into the working directory with a slash after it.
  if (path.empty()) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  // A file not there yet: its folder resolved, its name as given.
  const size_t slash = path.rfind('/');
  // From /game/Bin, "../Data/new.ini" has its folder resolved to /game/Data and becomes
  // /game/Data/new.ini. A bare "new.ini" is placed in ".", and "/new.ini" leaves an empty folder,
  // which stands for the root.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The root already ends in a slash; a second one would give "//new.ini".
  if (realpath(folder.empty() ? "/" : folder.c_str(), resolved))
    return std::string(resolved) + (std::string(resolved) == "/" ? "" : "/") + name;
  return path;
}

// "given (absolute)", or the path alone where the two are the same.
std::string Shown(const std::string& path) {
  // The raw paths are compared, before PrintableText, so that only a real difference adds the
  // brackets.
  const std::string absolute = Absolute(path);
  return absolute == path ? PrintableText(path)
                          : PrintableText(path) + " (" + PrintableText(absolute) + ")";
}

std::string Text(const String& text) {
  return text.AsChar() ? std::string(text.AsChar(), size_t(text.Len())) : std::string();
}

}  // namespace

const char* StateName(int state) {
  switch (state) {
    case kStateShutDown: return "shut down";
    case kStateNoChange: return "no change";
    case kStateSinglePlayer: return "single player";
    case kStateDedicatedServer: return "dedicated server";
    case kStateServer: return "multiplayer server";
    case kStateClient: return "multiplayer client";
    default: return "unknown";
  }
}

void ReportProgram(const char* programPath) {
  GEngineLog.Print("Vexador %s: %s", kEngineVersion,
                   PrintableText(programPath ? programPath : "").c_str());
  const std::string data = Absolute("../Data");
  if (disk::IsDirectory("../Data"))
    GEngineLog.Print("data folder: %s", PrintableText(data).c_str());
  else
    GEngineLog.Print("data folder: %s is missing: the game has no scripts or data",
                     PrintableText(data).c_str());
  const std::string log = GEngineLog.FilePath();
  if (!log.empty()) GEngineLog.Print("log: %s", PrintableText(Absolute(log)).c_str());
}

void ReportConfiguration(const char* cfgFile) {
  // A null name becomes an empty one, which is no regular file, so it is reported as not found, as
  // a folder would be.
  const std::string name = cfgFile ? cfgFile : "";
  if (disk::IsRegularFile(name.c_str()))
    GEngineLog.Print("configuration: %s", Shown(name).c_str());
  else
    GEngineLog.Print(
        "configuration: %s not found: the defaults of Cfg.lua stand (paths are read from "
        "Bin/; the game writes the file when it closes)",
        Shown(name).c_str());
}

void ReportSettingsFile() {
  const std::string path = registry::DefaultPath();
  if (path.empty()) {
    GEngineLog.Print("settings: no settings file (neither VEX_REGISTRY_INI nor a home folder)");
    return;
  }
  // st holds values only once stat has succeeded, so that is tested first. stat follows links: a
  // link to a readable regular file passes, while a folder or a pipe is reported as unreadable.
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    GEngineLog.Print("settings: %s (not there yet: the defaults; written when the game closes)",
                     PrintableText(path).c_str());
  else if (!S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0)
    GEngineLog.Print("settings: %s cannot be read: the defaults, and the file is left as it is",
                     PrintableText(path).c_str());
  else
    GEngineLog.Print("settings: %s", PrintableText(path).c_str());
}

namespace {
void ReportPassedOverSetting(const RenderModuleChoice& choice) {
  if (choice.problem.Len() > 0)
    GEngineLog.Print("renderer setting passed over: %s", Text(choice.problem).c_str());
}
}  // namespace

void ReportRenderer(const GraphicsDevice& graphics) {
  const RenderModuleChoice choice = DescribeRenderModuleChoice();
  ReportPassedOverSetting(choice);
  std::string line = "renderer: " + PrintableText(Text(RenderModulePath())) + " (" +
                     PrintableText(Text(choice.source)) + ")";
  const String description = RenderDeviceDescription(graphics.device);
  if (description.Len() > 0) line += ": " + PrintableText(Text(description));
  // Without a device there is no size to ask for, and the line ends after the module and any
  // description.
  if (graphics.device) {
    int width = 0, height = 0;
    graphics.device->GetBackBufferSize(&width, &height);
    line += "; " + std::to_string(width) + " x " + std::to_string(height);
    // Tested first, because fullScreen says nothing where there is no window.
    if (graphics.FullScreenHWND() == 0)
      line += ", no window (no display to open one on)";
    else
      line += graphics.fullScreen ? " full screen" : " in a window";
  }
  // The finished line may hold a percent sign from a path, which Print would read as part of a
  // format.
  GEngineLog.Write(line);
}

void ReportRendererFailure() {
  const RenderModuleChoice choice = DescribeRenderModuleChoice();
  ReportPassedOverSetting(choice);
  const char* reason = RenderModuleError();
  // Each c_str() points into a temporary that lives until this whole call ends, so the conversions
  // must stay inside it.
  GEngineLog.Print("renderer: %s (%s) could not start: %s",
                   PrintableText(Text(RenderModulePath())).c_str(),
                   PrintableText(Text(choice.source)).c_str(),
                   reason && *reason ? PrintableText(reason).c_str()
                                     : "its device did not start (see the lines above)");
}

std::string InstalledRenderModules() {
  const std::string path = Text(RenderModulePath());
  // "/game/Bin/rendmod_gl.so" keeps "/game/Bin/". Without a slash rfind gives npos, npos + 1 wraps
  // to 0, and the folder is empty, which is listed as ".".
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  std::vector<disk::Entry> entries;
  std::string names;
  // A folder that cannot be listed leaves names empty and reads the same as one without modules.
  if (disk::List(folder.empty() ? "." : folder.c_str(), entries))
    for (const disk::Entry& entry : entries)
      if (!entry.isDirectory && disk::MatchName(entry.name.c_str(), "rendmod_*.so"))
        names += (names.empty() ? "" : ", ") + PrintableText(entry.name);
  const std::string shown = PrintableText(folder.empty() ? "./" : folder);
  if (names.empty()) return "no renderer module (rendmod_*.so) in " + shown;
  return "renderer modules in " + shown + ": " + names +
         " (VEX_RENDER_MODULE=<name> runs on another)";
}

void ReportSound(bool opened, const char* output, const char* reason) {
  if (opened) {
    GEngineLog.Print("sound: %s", PrintableText(output && *output ? output : "opened").c_str());
  } else if (reason && *reason) {
    GEngineLog.Print("no sound output: running silent (%s)", PrintableText(reason).c_str());
  } else {
    GEngineLog.Print("no sound output: running silent");
  }
}

void ReportState(int state, bool scriptError) {
  // Tested first, so a script error is not mentioned for the shut-down state.
  if (state == kStateShutDown)
    GEngineLog.Print("state %d (%s)", state, StateName(state));
  else if (scriptError)
    GEngineLog.Print("state %d (%s): a script error while it started (above)", state,
                     StateName(state));
  else
    GEngineLog.Print("state %d (%s) started", state, StateName(state));
}

}  // namespace startup

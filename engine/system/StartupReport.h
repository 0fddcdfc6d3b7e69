#pragma once
// The start-up report: a few lines through the engine's log (GEngineLog: the
// terminal and the log file) that say what a run chose, so that a run never
// leaves one guessing which files and devices it used:
//
//   Vexador 1.4: /game/Bin/VexEditor
//   data folder: /game/Data
//   log: /game/Bin/vexador.log
//   configuration: ../Data/sample.ini (/game/Data/sample.ini)
//   settings: /home/me/.config/vexador/registry.ini
//   renderer: /game/Bin/rendmod_gl.so (VEX_RENDER_MODULE): OpenGL 4.5 (Core
//             Profile) Mesa 22.3.6, llvmpipe (LLVM 15.0.6, 256 bits); 640 x 480 in a window
//   sound: OpenAL Soft on "Built-in Audio Analog Stereo"
//   state 2 (single player) started
//
// The host reports the program, its folders and the configuration; the
// system object the settings file, the renderer and sound as each state makes
// them, and every state it enters. Paths are shown as given and, where that
// differs, made absolute; text read from files is made printable first.

#include <string>

class GraphicsDevice;

namespace startup {

// "Vexador <version>: <program>", the data folder ("../Data" made absolute;
// said to be missing when it is) and the log file when one is open.
void ReportProgram(const char* programPath);
// The configuration file as the host will read it (relative to Bin/), and
// whether it is there.
void ReportConfiguration(const char* cfgFile);
// The settings file the engine reads and writes, and its state.
void ReportSettingsFile();
// The renderer module that made the graphics device: its path, where the
// choice came from, the module's description of its device and the mode. A
// settings value that was passed over is reported first.
void ReportRenderer(const GraphicsDevice& graphics);
// Why no device could be made: the module's path, the choice's source and
// the loader's reason.
void ReportRendererFailure();
// "renderer modules in /game/Bin/: rendmod_gl.so, rendmod_null.so (...)":
// the modules (rendmod_*.so) in the folder the chosen module was looked for
// in, to choose from ("no renderer module (rendmod_*.so) in ..." when there
// is none), for the box of a device that did not start.
std::string InstalledRenderModules();
// The sound output that opened, or "no sound output: running silent" with
// the reason.
void ReportSound(bool opened, const char* output, const char* reason);
// "state <n> (<meaning>) started"; "state 0 (shut down)". A state whose
// switch had a script error: "state <n> (<meaning>): a script error while
// it started (above)".
void ReportState(int state, bool scriptError = false);

// The state's meaning: "shut down", "single player", ...
const char* StateName(int state);

}  // namespace startup

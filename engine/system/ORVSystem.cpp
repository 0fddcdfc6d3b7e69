#include "system/ORVSystem.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/objects/ObjectPackageCache.h"
#include "core/script/Script.h"
#include "core/script/lib/ScriptSystemLink.h"
#include "core/system/diagnostics/EngineLog.h"
#include "input/system/InputLinks.h"
#include "net/services/GameSpyServices.h"
#include "platform/net/LocalAddresses.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/graphics/RenderWindow.h"
#include "system/EngineGame.h"
#include "system/SpectatorNode.h"
#include "system/StartupReport.h"
#include "system/links/EngineLinks.h"
#include "system/wiring/EngineWiring.h"

ORVSystem* GEngine = nullptr;
OurGameHook OurGame = nullptr;
OurViewHook OurView = nullptr;

namespace {

// The engine's answers to the core Lua globals, the input system and the
// render window's close: they concern whichever system object GEngine
// names, so they hold between the object's construction and its storing in
// GEngine too.
class EngineScriptLink : public ScriptSystemLink {
 public:
  bool IsDedicatedServer() override {
    return GEngine && GEngine->GetGameState() == kStateDedicatedServer;
  }
  void ResetTimer() override {
    if (GEngine) GEngine->ResetTimer();
  }
  void Close() override {
    if (GEngine) GEngine->Close();
  }
};

// The engine's side of the input system and of the INP and MOUSE libraries.
class EngineInputLink : public InputEngineLink {
 public:
  InputSystem* GetInputSystem() override { return GEngine ? GEngine->input : nullptr; }
  SystemDriver* GetDriver() override { return GEngine ? &GEngine->driver : nullptr; }
  double GetTimeMultiplier() override { return GEngine ? GEngine->timeMultiplier : 1.0; }
  void SetTimeMultiplier(double factor) override {
    if (GEngine) GEngine->SetTimeMultiplier(factor);
  }
  float GetTimeDelta() override { return GEngine ? GEngine->lastStep : 0.0f; }
  void TakeScreenshot() override {
    if (GEngine) GEngine->TakeScreenshot();
  }
  bool IsDemoPlayingBack() override { return GetEngineLinks().network->IsDemoPlayingBack(); }
};

EngineScriptLink gScriptLink;
EngineInputLink gInputLink;
ScriptSystemLink* gPreviousLink = nullptr;
InputEngineLink* gPreviousInputLink = nullptr;
RenderWindow::QuitLink gPreviousQuitLink = nullptr;

void CloseEngine() {
  if (GEngine) GEngine->Close();
}

void InstallLinks() {
  gPreviousLink = SetScriptSystemLink(&gScriptLink);
  gPreviousInputLink = SetInputEngineLink(&gInputLink);
  gPreviousQuitLink = RenderWindow::SetQuitLink(CloseEngine);
}

void RemoveLinks() {
  if (GetScriptSystemLink() == &gScriptLink) SetScriptSystemLink(gPreviousLink);
  if (GetInputEngineLink() == &gInputLink) SetInputEngineLink(gPreviousInputLink);
  const RenderWindow::QuitLink installed = RenderWindow::SetQuitLink(gPreviousQuitLink);
  if (installed != CloseEngine) RenderWindow::SetQuitLink(installed);
}

// A decimal integer as the C library's atoi reads it (leading blanks, a
// sign, digits; 0 when there are none), saturated instead of overflowing.
int DecimalInt(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}

// The scripts' menu table sees the options as they are read.
// script writes VexMenu: host (+connect), playerName (+name), speed (+speed), port (+port) and
//   passwd (+password), as the command line gives them.
void SetMenuText(const char* field, const String& text) {
  lua_State* L = GScript.GetState();
  if (!L) return;
  lua_pushlstring(L, text.AsChar() ? text.AsChar() : "", size_t(text.Len()));
  ScriptSetField(L, "VexMenu", field);
}

void SetMenuNumber(const char* field, int value) {
  lua_State* L = GScript.GetState();
  if (!L) return;
  lua_pushnumber(L, value);
  ScriptSetField(L, "VexMenu", field);
}

// Cfg.PlayerName as text (a number converted); false when it is nil or
// not a text.
bool ReadCfgPlayerName(String& out) {
  lua_State* L = GScript.GetState();
  if (!L) return false;
  const int top = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, "Cfg");
  bool found = false;
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "PlayerName");
    size_t length = 0;
    if (const char* text = lua_isstring(L, -1) ? lua_tolstring(L, -1, &length) : nullptr) {
      out = String(text, int(length));
      found = true;
    }
  }
  lua_settop(L, top);
  return found;
}

const char* const kHardwareClassNames[] = {"tnl", "nv20", "nv25", "r200", "nv30", "nv40"};

// The engine's own "+" options (the spectator node's are SpectatorOptions')
// and the value each takes.
enum class OptionValue { kNone, kText, kWholeNumber, kHardwareClass };
struct CommandLineOption {
  const char* name;
  OptionValue value;
};
constexpr CommandLineOption kCommandLineOptions[] = {
    {"+dedicatedserver", OptionValue::kNone}, {"+private", OptionValue::kNone},
    {"+connect", OptionValue::kText},         {"+playrecording", OptionValue::kText},
    {"+name", OptionValue::kText},            {"+map", OptionValue::kText},
    {"+interface", OptionValue::kText},       {"+speed", OptionValue::kWholeNumber},
    {"+port", OptionValue::kWholeNumber},     {"+maxfps", OptionValue::kWholeNumber},
    {"+password", OptionValue::kText},        {"+hwclass", OptionValue::kHardwareClass},
};

const CommandLineOption* FindOption(const char* option) {
  for (const CommandLineOption& known : kCommandLineOptions)
    if (std::strcmp(option, known.name) == 0) return &known;
  return nullptr;
}

// A sign at most, then digits and nothing else.
bool IsWholeNumber(const char* text) {
  if (*text == '-' || *text == '+') ++text;
  return *text && std::strspn(text, "0123456789") == std::strlen(text);
}

}  // namespace

int ORVSystem::OptionArguments(const char* option) {
  if (!option) return -1;
  if (const CommandLineOption* known = FindOption(option))
    return known->value == OptionValue::kNone ? 0 : 1;
  return SpectatorOptions::Arguments(option);
}

const char* ORVSystem::OptionValueRefused(const char* option, const char* value) {
  const CommandLineOption* known = option ? FindOption(option) : nullptr;
  if (!known || !value) return nullptr;
  switch (known->value) {
    case OptionValue::kWholeNumber:
      return IsWholeNumber(value) ? nullptr : "a whole number";
    case OptionValue::kHardwareClass:
      for (const char* name : kHardwareClassNames)
        if (CompareNoCase(value, name) == 0) return nullptr;
      return "tnl, nv20, nv25, r200, nv30 or nv40";
    default:
      return nullptr;
  }
}

ORVSystem::ORVSystem() {
  WireEngine();
  InstallLinks();
}

ORVSystem::ORVSystem(SystemClock* clock) : EngineContext(clock) {
  WireEngine();
  InstallLinks();
}

GameControl* ORVSystem::Game() const { return game; }

ORVSystem::~ORVSystem() {
  // The node says goodbye to its registry and links while the world it
  // captures still stands.
  spectator.reset();
  const EngineLinks links = GetEngineLinks();
  links.network->DestroyDemoRecorder();
  SwitchToState(kStateShutDown);
  // An engine that never left the shut-down state ("+playrecording") still
  // holds its package cache.
  ShutDownSubsystems();
  // Starting and stopping COM has no meaning here.
  links.network->StopHttp();
  links.network->FreeScriptMessages();
  RemoveLinks();
}

int ORVSystem::Initialize(InstanceHandle moduleInstance, const char* commandLine) {
  instance = moduleInstance;
  if (!packageCache) packageCache = new ObjectPackageCache;
  ParseCommandLine(commandLine);
  driver.Initialize(moduleInstance);
  // The online services' availability check (net/services/
  // GameSpyServices.h): without master servers it answers "unavailable" at
  // once.
  gameSpyAvailable = gamespy::IsAvailable();
  GetEngineLinks().network->StartHttp();
  ZoneAlarmNetworkAccessPopUp();
  registry.exePath = driver.GetExePath();
  startup::ReportSettingsFile();
  RemoveSaveLeftovers();
  EnterFirstState();
  return 1;
}

void ORVSystem::ParseCommandLine(const char* commandLine) {
  DynamicArray<String> tokens;
  String::TokenizeWithLiteral(commandLine, " ", tokens, '"');
  for (int i = 0; i < tokens.Size(); ++i) {
    const char* option = tokens[i].AsChar();
    // Every option but three takes the next token; without one it is no
    // option at all.
    if (std::strcmp(option, "+dedicatedserver") == 0) {
      dedicated = true;
      continue;
    }
    if (std::strcmp(option, "+private") == 0) {
      isPrivate = true;
      continue;
    }
    if (std::strncmp(option, "+spectator", 10) == 0) {
      if (!spectatorOptions) spectatorOptions = std::make_unique<SpectatorOptions>();
      const int taken =
          spectatorOptions->Take(option, i + 1 < tokens.Size() ? tokens[i + 1].AsChar() : nullptr);
      if (taken == 2) ++i;
      if (taken) continue;
    }
    if (i + 1 >= tokens.Size()) continue;
    const String& argument = tokens[i + 1];
    const char* text = argument.AsChar();
    // A value the option does not take: the option is not read.
    if (OptionValueRefused(option, text)) {
      ++i;
      continue;
    }
    bool matched = true;
    if (std::strcmp(option, "+connect") == 0) {
      host = argument;
      connect = true;
      SetMenuText("host", host);
    } else if (std::strcmp(option, "+playrecording") == 0) {
      recordingFile = argument;
      playRecording = true;
    } else if (std::strcmp(option, "+name") == 0) {
      const int length = argument.Len();
      if (length >= 3) {
        const char first = text[0];
        const bool quoted = (first == '"' || first == '\'') && text[length - 1] == first;
        playerName = quoted ? String(text + 1, length - 2) : argument;
        SetMenuText("playerName", playerName);
      }
    } else if (std::strcmp(option, "+map") == 0) {
      map = argument;
    } else if (std::strcmp(option, "+interface") == 0) {
      interfaceAddress = argument;
    } else if (std::strcmp(option, "+speed") == 0) {
      speed = DecimalInt(text);
      if (speed < 0 || speed > 3) speed = kNoSpeed;
      SetMenuNumber("speed", speed);
    } else if (std::strcmp(option, "+port") == 0) {
      const int given = DecimalInt(text);
      port = uint16_t(unsigned(given));
      // The number is cut to 16 bits as it always was; said, so that a
      // server given 70000 is not found listening on 4464 by surprise.
      if (given != int(port))
        GEngineLog.Print("+port %s does not fit in 16 bits: cut to port %u",
                         PrintableText(text).c_str(), unsigned(port));
      SetMenuNumber("port", port);
    } else if (std::strcmp(option, "+maxfps") == 0) {
      const int n = DecimalInt(text);
      maxFpsGiven = true;
      maxFpsPeriod = n > 0 ? 1.0 / n : 0.0;
      framePeriod = maxFpsPeriod;
    } else if (std::strcmp(option, "+password") == 0) {
      password = argument;
      SetMenuText("passwd", password);
    } else if (std::strcmp(option, "+hwclass") == 0) {
      for (int c = 0; c < int(std::size(kHardwareClassNames)); ++c)
        if (CompareNoCase(text, kHardwareClassNames[c]) == 0) hardwareClass = c + 1;
    } else {
      matched = false;
    }
    if (matched) ++i;
  }
}

void ORVSystem::EnterFirstState() {
  const EngineLinks links = GetEngineLinks();
  if (dedicated) {
    SwitchToState(kStateDedicatedServer);
    bool started = false;
    if (network) {
      links.network->SetPublicServer(network, !isPrivate);
      started = links.network->NetworkServer(network, map, password, interfaceAddress, port);
    }
    // A server whose level does not load has nothing to serve: it shuts
    // down as one that cannot start (the device has said which level).
    if (started && links.network->LoadNewMap(network, map)) {
      if (spectatorOptions && spectatorOptions->source) StartSpectatorNode();
    } else {
      SwitchToState(kStateShutDown);
    }
  } else if (connect) {
    SwitchToState(kStateClient);
    StartConnecting();
  } else if (spectatorOptions && spectatorOptions->RunsAlone()) {
    // A relay or a feed's playback runs no game: the engine stays in the
    // shut-down state and ticks the node.
    StartSpectatorNode();
  } else if (!playRecording) {
    SwitchToState(kStateSinglePlayer);
    // Nothing to play: the level named has said why it did not load.
    if (mapNotLoaded) SwitchToState(kStateShutDown);
  }
  ApplyCommandLineFramePeriod();
}

void ORVSystem::StartConnecting() {
  const EngineLinks links = GetEngineLinks();
  if (network) links.network->SetPublicServer(network, registry.isPublic);
  if (host.Len() == 0) host = registry.lastHostName;
  if (playerName.Len() == 0) {
    if (!ReadCfgPlayerName(playerName)) playerName = registry.playerName;
  } else if (lua_State* L = GScript.GetState()) {
    lua_pushlstring(L, playerName.AsChar(), size_t(playerName.Len()));
    // script writes Cfg.PlayerName: the +name of the command line, at start-up.
    ScriptSetField(L, "Cfg", "PlayerName");
  }
  // script calls VexMenu_ConnectionSpeedPreset(preset), required: At start-up with +speed 0..3
  //   (preset 1..4).
  if (speed != kNoSpeed) GScript.Call("VexMenu_ConnectionSpeedPreset", 0, "%d", speed + 1);
  const bool connecting =
      network && links.network->NetworkClientAndConnect(network, host.AsChar() ? host.AsChar() : "",
                                                        password, 0, false);
  if (!connecting) SwitchToState(kStateSinglePlayer);
}

void ORVSystem::StartSpectatorNode() {
  spectator = std::make_unique<SpectatorRun>(*spectatorOptions, interfaceAddress.AsChar() ? interfaceAddress.AsChar() : "");
  if (spectatorOptions->RunsAlone()) {
    // The scripts learn that the shut-down state has work to do; a node
    // that nothing paces would spin a core.
    if (lua_State* L = GScript.GetState()) {
      lua_pushboolean(L, 1);
      lua_setfield(L, LUA_GLOBALSINDEX, "SpectatorRelay");
    }
    if (framePeriod <= 0) framePeriod = 0.01;
  }
}

void ORVSystem::ApplyCommandLineFramePeriod() {
  if (maxFpsGiven) framePeriod = maxFpsPeriod;
}

bool ORVSystem::ZoneAlarmNetworkAccessPopUp() {
  std::vector<uint32_t> addresses;
  if (!net::LocalIPv4Addresses(addresses)) return false;
  AddOwnAddresses(addresses.data(), int(addresses.size()));
  return true;
}

void ORVSystem::AddOwnAddresses(const uint32_t* addresses, int count) {
  for (int i = 0; i < count; ++i) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&addresses[i]);
    ownAddresses.AddUnique(String::Sprintf("%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]));
  }
}

RenderDevice* ORVSystem::GetRenderDevice() const { return graphics ? graphics->device : nullptr; }

int ClientFramesPerSecond(int maxFpsMP) {
  if (maxFpsMP > 250) return 250;
  if (maxFpsMP <= 0) return 125;
  return maxFpsMP;
}

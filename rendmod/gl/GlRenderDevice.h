#pragma once
// GlRenderDevice: the OpenGL 3.3 renderer module "rendmod_gl.so". It draws
// the engine's records through an OpenGL 3.3 core context in the SDL window
// the engine hands to Init (its windows are made ready for OpenGL). The
// fixed-function texture stages, fog and alpha test are emulated by GLSL
// programs generated from the state they depend on and cached; compiled
// shaders and effects are our text containers of GLSL
// (rendmod/common/ShaderContainer.h), compiled when they are loaded
// (GlShaders.h) and linked with each other or with the generated halves.
// Every hardware class draws the same way; the class the device reports (1
// to 6, GlDeviceConfig::hwClass) only tells the engine which materials to
// choose.
//
// Conventions kept once, here, so that the engine sees a Direct3D-style
// device:
//   - matrices are row-vector matrices; they are uploaded as they lie and
//     the programs multiply M * v;
//   - clip-space depth 0..1 is remapped to OpenGL's -1..1 in the programs;
//   - the picture is drawn into a framebuffer the device owns, row 0 at the
//     top: back-buffer rows, render-target textures, texture coordinates and
//     viewport rectangles mean what they mean to the engine, and Present
//     flips the picture into the window, applying gamma, contrast and
//     brightness on the way;
//   - pixel centres lie on whole screen coordinates (the half-pixel offset
//     the engine's screen quads assume);
//   - buffers keep a CPU copy that Lock hands out and Unlock uploads;
//   - textures come from the engine's image decoder; DXT surfaces go to the
//     driver as they are where it has S3TC, decompressed otherwise;
//   - a redundant state change never reaches the driver.
//
// Handles are counted up from 1 in three spaces (textures, buffers,
// shaders) and never reused while the device lives, as the null module does,
// so the same calls answer the same on both modules. A request the driver
// refuses (a texture too large, a framebuffer incomplete, a program that does
// not compile) fails that call, is written once to stderr and kept in the
// record's messages; nothing here ends the process.
//
// Tests and tools reach what the device keeps through the module's two
// further exports: "GlDeviceRecordOf" (the device's GlDeviceRecord) and
// "GlDeviceDefaults" (the GlDeviceConfig that CreateDevice copies). The
// engine's start-up report reads "DeviceDescription" (the driver's version
// and renderer strings). All
// declared here is data, so callers need not link the module.

#include <cstdint>
#include <string>
#include <vector>

#include "render/device/RenderDevice.h"

// Failure injection for tests of the refusal paths, off in every real run:
// while a switch is on, the device hands the driver a request the driver
// must refuse, and then goes on as it does with any refusal.
struct GlFailures {
  // Fixed-function programs made meanwhile get an #error line at the end of
  // their fragment text, so they do not compile (a failed program is kept as
  // failed once the switch is off). Init's present program is not touched.
  bool programCompiles = false;
  // Render targets are attached, while it is on, by a mip level they lack,
  // which leaves their framebuffer incomplete.
  bool targetFramebuffers = false;
};

struct GlDeviceConfig {
  // The hardware class the device reports, 1 to 6. 0 (the default) takes
  // the settings file's value "HWClass" under the engine's key (a dword 1
  // to 6, or one of the names "tnl", "nv20", "nv25", "r200", "nv30",
  // "nv40"), and 6 when it has none or another value.
  int hwClass = 0;
  // Asks OpenGL, before every state change the device makes, whether the
  // state already holds that value, and counts the changes that were
  // redundant (a check of the filter, for tests and benchmarks; slow).
  bool verifyState = false;
  // Decodes DXT textures in software even when the driver has S3TC.
  bool softwareDxt = false;
  // Waits for the display's refresh in Present.
  bool vsync = false;
  // Present keeps the picture it put into the window (tests of the flip and
  // of gamma, contrast and brightness).
  bool capturePresent = false;
  GlFailures fail;
};

// What the device did, counted from BeginFrame to the next BeginFrame.
struct GlFrameCounters {
  int stateChanges = 0;    // state calls that reached OpenGL
  int redundantCalls = 0;  // of those, the ones that changed nothing (verifyState only)
  int draws = 0;           // draw calls that reached OpenGL
  int skippedDraws = 0;    // draws refused: bad ranges, no buffer, no program
  int programSwitches = 0;
  int textureBinds = 0;
  int targetBinds = 0;      // render targets attached to be drawn or copied into
  int uploads = 0;          // buffer and texture uploads
  int constantUploads = 0;  // register ranges handed to compiled shaders' programs
  int64_t uploadedBytes = 0;
};

struct GlDeviceRecord {
  GlDeviceConfig config;
  GlFrameCounters frame;      // the frame in progress
  GlFrameCounters lastFrame;  // the frame before it
  // Fixed-function programs made so far (each one once per state key).
  int programsBuilt = 0;
  // What the driver is, filled by Init.
  std::string renderer;
  std::string version;
  bool s3tc = false;  // the driver takes DXT textures as they are
  int maxTextureSize = 0;
  int maxSamples = 0;
  // Every failure written to stderr, once each.
  std::vector<std::string> messages;
  // What was wrong with the settings file's "HWClass" when it named no
  // class ("HWClass 9 is no hardware class: class 6"); empty when it was
  // usable or missing. The device's description carries it.
  std::string classPassedOver;
  // With capturePresent: the window's picture at the last Present, red,
  // green, blue, top row first.
  std::vector<uint8_t> presented;
  int presentedWidth = 0;
  int presentedHeight = 0;
};

#define VEX_GL_MODULE_EXPORT __attribute__((visibility("default")))

extern "C" {
VEX_GL_MODULE_EXPORT RenderDevice* CreateDevice();
VEX_GL_MODULE_EXPORT void DestroyDevice(RenderDevice* device);
// The configuration CreateDevice gives new devices; tests change it first.
VEX_GL_MODULE_EXPORT GlDeviceConfig* GlDeviceDefaults();
// The record of a device this module made.
VEX_GL_MODULE_EXPORT GlDeviceRecord* GlDeviceRecordOf(RenderDevice* device);
// "OpenGL <version>, <renderer>" of a device past Init; "OpenGL (no
// context yet)" before (the engine's start-up report); either followed by
// the record's classPassedOver in parentheses when there is one.
VEX_GL_MODULE_EXPORT const char* DeviceDescription(RenderDevice* device);
}

inline constexpr const char kGlDeviceDefaultsExport[] = "GlDeviceDefaults";
inline constexpr const char kGlDeviceRecordOfExport[] = "GlDeviceRecordOf";
using GlDeviceDefaultsFunc = GlDeviceConfig* (*)();
using GlDeviceRecordOfFunc = GlDeviceRecord* (*)(RenderDevice*);

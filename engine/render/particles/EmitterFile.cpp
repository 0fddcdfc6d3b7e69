// Emitter files: the ConfigFile text format, one emitter a file, in
// "../Data/Scripts/Emitters/". Sections and keys as the saver writes them
// (the reader matches them without case); a key that is absent leaves its
// field as it was unless a rule below says otherwise.
//
//   section        keys
//   General        Texture, Material, WarpTex (text); TexAnimFPS, Type,
//                  BlendMode (integers); UseColorRange, DepthTest,
//                  UseRandomNormal, Evolve, Warp (flag = lowest bit);
//                  MaxParticles (integer); SpawnRate, KillDist
//   EditorPosition Pos.X, Pos.Y, Pos.Z
//   PosRange       Min.X .. Min.Z, Max.X .. Max.Z          spawn box
//   Velocity       Min.X .. Max.Z, Acceleration.X .. Z, AccelMax.X .. Z
//   VelocityEnd    Min.X .. Max.Z
//   Color          Min.X .. Max.Z (X red, Y green, Z blue), AlphaMin,
//                  AlphaMax, AlphaMid, FadeTimeMin, FadeTimeMax,
//                  VelBlendMin, VelBlendMax, RotationMin, RotationMax
//   SizeLife       StartSizeMin, StartSizeMax, EndSizeMin, EndSizeMax,
//                  LifeTimeMin, LifeTimeMax, Immortal (integer)
//   SparkEmitter   ThicknessMin, ThicknessMax, LengthMin, LengthMax
//
// Reading rules: the three names are emptied first; SpawnRate r sets the
// spawn interval 1 / r (0: never spawns); KillDist is stored squared;
// Acceleration.* sets both ends of that axis and AccelMax.* then the
// maximum; an absent VelocityEnd key takes the Velocity value of the same
// component; AlphaMid defaults to AlphaMax, the fade and blend percentages
// to 100, the rotation range to 0..0; Material "particle_warp" without
// WarpTex gives the warp texture "warp"; BlendMode 64, 128, 256 and 512
// read as 4, 2, 5 and 1. Integers saturate; a number that is not finite
// ("nan", "inf") is ignored like an absent key, so no curve of the
// simulation is fed one. The other numbers saturate at +-kMaxEmitterNumber:
// the simulation takes differences of two of them (a range, a curve from
// start to end) and products with a life, which must stay finite too.
//
// Writing: every key in the order above (Material and WarpTex only when
// set); integers "%d" (TexAnimFPS the rate truncated), flags 0 or 1,
// SpawnRate 1 / interval and KillDist the distance, every float "%.2f".
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/math/VertexTypes.h"
#include "core/objects/ConfigFile.h"
#include "render/particles/ParticleSystem.h"

namespace {

// Differences of two such numbers, times a life of as much, stay far
// inside the float range.
constexpr double kMaxEmitterNumber = 1e18;

bool ReadFloat(const ConfigFile& config, const char* section, const char* key, float& out) {
  const char* text = config.GetString(section, key);
  if (!text) return false;
  const double value = std::atof(text);
  if (!std::isfinite(value) || std::fabs(value) > 3.4e38) return false;
  out = float(std::clamp(value, -kMaxEmitterNumber, kMaxEmitterNumber));
  return true;
}

bool ReadInt(const ConfigFile& config, const char* section, const char* key, int32_t& out) {
  if (!config.GetString(section, key)) return false;
  out = config.GetInt(section, key);
  return true;
}

void ReadFlag(const ConfigFile& config, const char* key, uint32_t bit, uint32_t& flags) {
  int32_t value = 0;
  if (ReadInt(config, "General", key, value)) flags = (value & 1) ? flags | bit : flags & ~bit;
}

// prefix + ".X", ".Y", ".Z".
void ReadVector(const ConfigFile& config, const char* section, const char* prefix, Vector& v) {
  float* axes[3] = {&v.x, &v.y, &v.z};
  for (int i = 0; i < 3; ++i)
    ReadFloat(config, section, (String(prefix) + (i == 0 ? ".X" : i == 1 ? ".Y" : ".Z")).AsChar(),
              *axes[i]);
}

void ReadColor(const ConfigFile& config, const char* prefix, float rgb[3]) {
  Vector v(rgb[0], rgb[1], rgb[2]);
  ReadVector(config, "Color", prefix, v);
  rgb[0] = v.x;
  rgb[1] = v.y;
  rgb[2] = v.z;
}

float ReadOr(const ConfigFile& config, const char* section, const char* key, float absent) {
  float value = absent;
  ReadFloat(config, section, key, value);
  return value;
}

void ReadText(const ConfigFile& config, const char* key, String& out) {
  if (const char* text = config.GetString("General", key)) out = text;
}

void AddFloat(ConfigFile& config, const char* section, const char* key, float value) {
  config.AddOption(section, key, String::Sprintf("%.2f", double(value)));
}

void AddInt(ConfigFile& config, const char* section, const char* key, int32_t value) {
  config.AddOption(section, key, String::Sprintf("%d", value));
}

void AddVector(ConfigFile& config, const char* section, const char* prefix, const Vector& v) {
  AddFloat(config, section, (String(prefix) + ".X").AsChar(), v.x);
  AddFloat(config, section, (String(prefix) + ".Y").AsChar(), v.y);
  AddFloat(config, section, (String(prefix) + ".Z").AsChar(), v.z);
}

int32_t TranslateBlend(int32_t mode) {
  switch (mode) {
    case 64:
      return 4;
    case 128:
      return 2;
    case 256:
      return 5;
    case 512:
      return 1;
    default:
      return mode;
  }
}

}  // namespace

void ReadEmitterConfig(const ConfigFile& config, ParticleEmitter& e) {
  e.textureName = String();
  e.warpTextureName = String();
  e.materialName = String();
  ReadText(config, "Texture", e.textureName);
  ReadText(config, "Material", e.materialName);
  ReadText(config, "WarpTex", e.warpTextureName);
  int32_t integer = 0;
  if (ReadInt(config, "General", "TexAnimFPS", integer)) e.textureAnimationRate = float(integer);
  ReadInt(config, "General", "Type", e.type);
  ReadInt(config, "General", "BlendMode", e.blendMode);
  ReadFlag(config, "UseColorRange", kEmitterColorRange, e.flags);
  ReadFlag(config, "UseRandomNormal", kEmitterRandomNormal, e.flags);
  ReadFlag(config, "DepthTest", kEmitterDepthTest, e.flags);
  ReadFlag(config, "Evolve", kEmitterEvolve, e.flags);
  ReadFlag(config, "Warp", kEmitterWarp, e.flags);
  ReadInt(config, "General", "MaxParticles", e.particleLimit);
  float number = 0;
  if (ReadFloat(config, "General", "SpawnRate", number)) e.spawnInterval = 1.0f / number;
  if (ReadFloat(config, "General", "KillDist", number)) e.killDistanceSquared = number * number;
  if (e.materialName == String("particle_warp") && e.warpTextureName.Len() == 0)
    e.warpTextureName = "warp";
  e.blendMode = TranslateBlend(e.blendMode);

  ReadVector(config, "EditorPosition", "Pos", e.position);
  ReadVector(config, "PosRange", "Min", e.spawnMin);
  ReadVector(config, "PosRange", "Max", e.spawnMax);
  ReadVector(config, "Velocity", "Min", e.velocityMin);
  ReadVector(config, "Velocity", "Max", e.velocityMax);
  float* const minAxes[3] = {&e.accelerationMin.x, &e.accelerationMin.y, &e.accelerationMin.z};
  float* const maxAxes[3] = {&e.accelerationMax.x, &e.accelerationMax.y, &e.accelerationMax.z};
  const char* const accelerationKeys[3] = {"Acceleration.X", "Acceleration.Y", "Acceleration.Z"};
  for (int i = 0; i < 3; ++i)
    if (ReadFloat(config, "Velocity", accelerationKeys[i], number))
      *minAxes[i] = *maxAxes[i] = number;
  ReadVector(config, "Velocity", "AccelMax", e.accelerationMax);

  e.endVelocityMin = e.velocityMin;
  e.endVelocityMax = e.velocityMax;
  ReadVector(config, "VelocityEnd", "Min", e.endVelocityMin);
  ReadVector(config, "VelocityEnd", "Max", e.endVelocityMax);

  ReadColor(config, "Min", e.colorMin);
  ReadColor(config, "Max", e.colorMax);
  ReadFloat(config, "Color", "AlphaMin", e.alphaBirth);
  ReadFloat(config, "Color", "AlphaMax", e.alphaDeath);
  e.alphaMiddle = ReadOr(config, "Color", "AlphaMid", e.alphaDeath);
  e.fadeInEnd = ReadOr(config, "Color", "FadeTimeMin", 100);
  e.fadeOutStart = ReadOr(config, "Color", "FadeTimeMax", 100);
  e.velocityBlendStart = ReadOr(config, "Color", "VelBlendMin", 100);
  e.velocityBlendEnd = ReadOr(config, "Color", "VelBlendMax", 100);
  e.rotationSpeedMin = ReadOr(config, "Color", "RotationMin", 0);
  e.rotationSpeedMax = ReadOr(config, "Color", "RotationMax", 0);

  ReadFloat(config, "SizeLife", "StartSizeMin", e.startSizeMin);
  ReadFloat(config, "SizeLife", "StartSizeMax", e.startSizeMax);
  ReadFloat(config, "SizeLife", "EndSizeMin", e.endSizeMin);
  ReadFloat(config, "SizeLife", "EndSizeMax", e.endSizeMax);
  ReadFloat(config, "SizeLife", "LifeTimeMin", e.lifeTimeMin);
  ReadFloat(config, "SizeLife", "LifeTimeMax", e.lifeTimeMax);
  ReadInt(config, "SizeLife", "Immortal", e.immortal);

  ReadFloat(config, "SparkEmitter", "ThicknessMin", e.thicknessMin);
  ReadFloat(config, "SparkEmitter", "ThicknessMax", e.thicknessMax);
  ReadFloat(config, "SparkEmitter", "LengthMin", e.lengthMin);
  ReadFloat(config, "SparkEmitter", "LengthMax", e.lengthMax);
}

void WriteEmitterConfig(const ParticleEmitter& e, ConfigFile& config) {
  const char* general = "General";
  config.AddOption(general, "Texture", e.textureName);
  if (e.materialName.Len() > 0) config.AddOption(general, "Material", e.materialName);
  if (e.warpTextureName.Len() > 0) config.AddOption(general, "WarpTex", e.warpTextureName);
  AddInt(config, general, "TexAnimFPS", vertex_detail::Trunc(e.textureAnimationRate));
  AddInt(config, general, "Type", e.type);
  AddInt(config, general, "BlendMode", e.blendMode);
  AddInt(config, general, "UseColorRange", (e.flags & kEmitterColorRange) ? 1 : 0);
  AddInt(config, general, "DepthTest", (e.flags & kEmitterDepthTest) ? 1 : 0);
  AddInt(config, general, "UseRandomNormal", (e.flags & kEmitterRandomNormal) ? 1 : 0);
  AddInt(config, general, "Evolve", (e.flags & kEmitterEvolve) ? 1 : 0);
  AddInt(config, general, "Warp", (e.flags & kEmitterWarp) ? 1 : 0);
  AddInt(config, general, "MaxParticles", e.particleLimit);
  AddFloat(config, general, "SpawnRate", 1.0f / e.spawnInterval);
  AddFloat(config, general, "KillDist", std::sqrt(e.killDistanceSquared));

  AddVector(config, "EditorPosition", "Pos", e.position);
  AddVector(config, "PosRange", "Min", e.spawnMin);
  AddVector(config, "PosRange", "Max", e.spawnMax);
  AddVector(config, "Velocity", "Min", e.velocityMin);
  AddVector(config, "Velocity", "Max", e.velocityMax);
  AddVector(config, "Velocity", "Acceleration", e.accelerationMin);
  AddVector(config, "Velocity", "AccelMax", e.accelerationMax);
  AddVector(config, "VelocityEnd", "Min", e.endVelocityMin);
  AddVector(config, "VelocityEnd", "Max", e.endVelocityMax);

  AddVector(config, "Color", "Min", Vector(e.colorMin[0], e.colorMin[1], e.colorMin[2]));
  AddVector(config, "Color", "Max", Vector(e.colorMax[0], e.colorMax[1], e.colorMax[2]));
  AddFloat(config, "Color", "AlphaMin", e.alphaBirth);
  AddFloat(config, "Color", "AlphaMax", e.alphaDeath);
  AddFloat(config, "Color", "AlphaMid", e.alphaMiddle);
  AddFloat(config, "Color", "FadeTimeMin", e.fadeInEnd);
  AddFloat(config, "Color", "FadeTimeMax", e.fadeOutStart);
  AddFloat(config, "Color", "VelBlendMin", e.velocityBlendStart);
  AddFloat(config, "Color", "VelBlendMax", e.velocityBlendEnd);
  AddFloat(config, "Color", "RotationMin", e.rotationSpeedMin);
  AddFloat(config, "Color", "RotationMax", e.rotationSpeedMax);

  AddFloat(config, "SizeLife", "StartSizeMin", e.startSizeMin);
  AddFloat(config, "SizeLife", "StartSizeMax", e.startSizeMax);
  AddFloat(config, "SizeLife", "EndSizeMin", e.endSizeMin);
  AddFloat(config, "SizeLife", "EndSizeMax", e.endSizeMax);
  AddFloat(config, "SizeLife", "LifeTimeMin", e.lifeTimeMin);
  AddFloat(config, "SizeLife", "LifeTimeMax", e.lifeTimeMax);
  AddInt(config, "SizeLife", "Immortal", e.immortal);

  AddFloat(config, "SparkEmitter", "ThicknessMin", e.thicknessMin);
  AddFloat(config, "SparkEmitter", "ThicknessMax", e.thicknessMax);
  AddFloat(config, "SparkEmitter", "LengthMin", e.lengthMin);
  AddFloat(config, "SparkEmitter", "LengthMax", e.lengthMax);
}

int ParticleSystem::LoadEmitter(ParticleEmitter& emitter, const String& path) {
  ConfigFile config;
  if (!config.Load(path)) return 0;
  ReadEmitterConfig(config, emitter);
  return 1;
}

int ParticleSystem::SaveEmitter(const ParticleEmitter& emitter, const String& path) const {
  ConfigFile config;
  WriteEmitterConfig(emitter, config);
  return config.Save(path);
}

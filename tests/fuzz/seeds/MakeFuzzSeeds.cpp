// Writes the seed corpora of the fuzz targets, tests/fuzz/corpus/<target>/,
// with the engine's own writers (packs, zip archives, network messages,
// configuration files, walk maps, the model tool's models and clips) and the
// test-side ones (object packages, physics scenes, zip entries with chosen
// names): every seed is a file the engine could have made or read. Run
// through scripts/fuzz-seeds.sh; the output is committed.
//
// Seeds are small. A few are larger where a reader changes its way with the
// size: an entry of 6,000,000 bytes (past the shared unpack buffer, a few
// kilobytes once compressed) and a pack directory longer than the 64 KiB
// window its reader reads through.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/files/DataPath.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/math/Vector.h"
#include "core/objects/ConfigFile.h"
#include "net/StringHashSystem2.h"
#include "net/UdpMessage.h"
#include "pathfinding/files/ByteCursor.h"
#include "platform/movie/MovieWriter.h"
#include "pathfinding/floors/FloorBuilder.h"
#include "pathfinding/floors/Pathfinder2FloorSet.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/route/WaypointGPath2.h"
#include "physics/character/CharacterEnvironment.h"
#include "physics/character/MPPlayerController.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/CollisionCache.h"
#include "physics/world/PhysicsWorld.h"
#include "platform/physics/BulletKit.h"
#include "render/decals/DecalSystem.h"
#include "render/particles/ParticleSystem.h"
#include "render/trails/TrailSystem.h"
#include "scene/model/Model.h"
#include "system/ORVSystem.h"
#include "system/wiring/EngineWiring.h"
#include "tests/core/objects/ObjectPackageWriter.h"
#include "tests/fuzz/FuzzDemoFile.h"
#include "tests/fuzz/FuzzNetProgram.h"
#include "tests/fuzz/FuzzQueryProgram.h"
#include "tests/fuzz/FuzzSaveLevel.h"
#include "tests/pathfinding/FirstPathfinderFixtures.h"
#include "tests/support/FigureFiles.h"
#include "tests/support/HkeSceneWriter.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/LevelGround.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/TrueTypeFonts.h"
#include "tests/support/ZipBytes.h"
#include "tools/modeltool/ModelDescription.h"
#include "world/World.h"
#include "world/decals/Decal.h"
#include "world/level/WorldMesh.h"
#include "world/lighting/Billboard.h"
#include "world/lighting/Light.h"
#include "world/trails/Trail.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"
#include "worldsound/SoundEntity.h"

namespace {

std::string gRoot;

std::string Folder(const std::string& target) {
  const std::string folder = gRoot + "/" + target;
  mkdir(folder.c_str(), 0777);
  return folder + "/";
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file of the source tree (the program runs from its root, as
// scripts/fuzz-seeds.sh starts it); one that cannot be read ends the run
// saying which and why, rather than leaving a corpus half written in
// silence.
std::string ReadSource(const std::string& path) {
  std::string bytes = Read(path);
  if (bytes.empty()) {
    std::fprintf(stderr, "make_fuzz_seeds: %s cannot be read: run it from the source tree's root\n",
                 path.c_str());
    std::exit(1);
  }
  return bytes;
}

// The same file in several targets' corpora.
void WriteTo(std::initializer_list<const char*> targets, const std::string& name,
             const std::string& bytes) {
  for (const char* target : targets) Write(Folder(target) + name, bytes);
}

std::string Scratch() {
  char path[] = "/tmp/vex-fuzz-seeds-XXXXXX";
  if (!mkdtemp(path)) std::abort();
  return path;
}

// ---------------------------------------------------------------- packs

void Packs(const std::string& scratch) {
  const auto targets = {"fuzz_pak", "fuzz_extract"};
  const std::string tree = scratch + "/tree";
  mkdir(tree.c_str(), 0777);
  mkdir((tree + "/maps").c_str(), 0777);
  mkdir((tree + "/maps/sub").c_str(), 0777);
  Write(tree + "/readme.txt", "first entry\r\nsecond line\r\n");
  Write(tree + "/maps/e1.mpk", std::string(500, 'm'));
  Write(tree + "/maps/sub/empty", "");
  for (bool compress : {false, true}) {
    const std::string name = compress ? "/compressed.pak" : "/stored.pak";
    GPack::Make((scratch + name).c_str(), tree.c_str(), compress);
    WriteTo(targets, name.substr(1), Read(scratch + name));
  }

  // Built file by file through "wp" writers.
  {
    GFileManager manager;
    manager.CreatePAK((scratch + "/built.pak").c_str());
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"a/first.txt", "text"},
                                      {"zeros.bin", std::string(3000, '\0')},
                                      {"empty", ""}}) {
      GFile* writer = manager.CreateFileWriter(name.c_str(), "wp");
      if (!bytes.empty()) writer->Write(bytes.data(), int(bytes.size()));
      manager.Close(writer);
    }
  }
  WriteTo(targets, "built.pak", Read(scratch + "/built.pak"));

  auto packFor = [&](std::initializer_list<const char*> into, const char* name, bool compress,
                     auto&& fill) {
    PakWriter writer;
    writer.Begin((scratch + "/" + name).c_str(), compress);
    fill(writer);
    writer.Finish();
    WriteTo(into, name, Read(scratch + "/" + name));
  };
  auto pack = [&](const char* name, bool compress, auto&& fill) {
    packFor(targets, name, compress, fill);
  };
  auto add = [](PakWriter& writer, const std::string& name, const std::string& bytes) {
    writer.AddFile(name, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  };
  pack("empty.pak", false, [](PakWriter&) {});
  pack("folders.pak", false, [&](PakWriter& w) {
    w.AddFolder("maps/");
    w.AddFolder("maps/deep/");
    add(w, "maps/deep/level.txt", "level");
    add(w, "dots..name.txt", "kept");
  });
  // Names the extractor must refuse, beside one it keeps.
  pack("escapes.pak", false, [&](PakWriter& w) {
    add(w, "../escaped.txt", "x");
    add(w, "sub/../../escaped.txt", "x");
    add(w, "..\\escaped.txt", "x");
    add(w, "/absolute.txt", "x");
    add(w, "inside/kept.txt", "kept");
  });
  pack("large-entry.pak", true, [&](PakWriter& w) {
    add(w, "zeros.bin", std::string(6000000, '\0'));
    add(w, "small.txt", "small");
  });
  // Only the reader: extracting 1,600 files into one folder is slow, since
  // the file layer reads the folder again after each new file.
  packFor({"fuzz_pak"}, "long-directory.pak", false, [&](PakWriter& w) {
    for (int i = 0; i < 1600; ++i)
      add(w, "textures/walls/wall_" + std::to_string(i) + ".dds", std::string(1, char(i)));
  });
}

// ---------------------------------------------------------------- zips

void Zips(const std::string& scratch) {
  GFileManager manager;
  manager.CreateZIP((scratch + "/made.zip").c_str());
  for (const auto& [name, bytes] :
       {std::pair<std::string, std::string>{"first/alpha.txt", "alpha text, alpha text"},
        {"beta.bin", std::string(2000, 'b')},
        {"empty.txt", ""}}) {
    GFile* writer = manager.CreateFileWriter(name.c_str(), "wz");
    if (!bytes.empty()) writer->Write(bytes.data(), int(bytes.size()));
    manager.Close(writer);
  }
  manager.CloseZIP();
  WriteTo({"fuzz_zip", "fuzz_updater_unpack"}, "made.zip", Read(scratch + "/made.zip"));

  auto zip = [&](std::initializer_list<const char*> targets, const char* name,
                 const std::vector<ZipEntrySpec>& entries) {
    WriteZipFile(scratch + "/" + name, entries);
    WriteTo(targets, name, Read(scratch + "/" + name));
  };
  zip({"fuzz_zip"}, "large-entry.zip",
      {{"zeros.bin", std::string(6000000, '\0')}, {"small.txt", "small"}});
  zip({"fuzz_updater_unpack"}, "game.zip",
      {{"../Data/maps/e1.pak", std::string(300, 'e')},
       {"../Data/sounds/", ""},
       {"notes.txt", "n"}});
  zip({"fuzz_updater_unpack"}, "escapes.zip",
      {{"../../outside/evil", "evil"},
       {"..\\..\\outside\\evil", "evil"},
       {"link", "/etc", 0120777u << 16}});
}

// ---------------------------------------------------------------- objects

void ObjectPackages() {
  // The fuzz target's class reads the Object part, then four bytes.
  auto thing = [](const std::string& name, const std::string& payload) {
    return objpack::StoredName(name) + payload;
  };
  const std::string dir = Folder("fuzz_objectpackage");
  Write(dir + "two-things.dat",
        objpack::Build("pkg", {{"fuzzthing", "first", false, thing("first", "1234")},
                               {"fuzzthing", "second", false, thing("", "abcd")}}));
  Write(dir + "external.dat",
        objpack::Build("pkg", {{"fuzzthing", "here", false, thing("here", "wxyz")},
                               {"otherclass", "elsewhere", true, ""}}));
  Write(dir + "empty.dat", objpack::Build("", {}));
}

// ---------------------------------------------------------------- levels

// The object's stream form, as an object package stores it.
std::string Stored(Object& object, const std::string& scratch) {
  const std::string path = scratch + "/object.bin";
  GFile* file = GFileMan.CreateFileWriter(path.c_str(), "wb");
  if (!file) std::abort();
  object.Save(file);
  GFileMan.Close(file);
  return Read(path);
}

// fuzz_level: a mode byte (bit 0 an object package, bits 1-3 the scale),
// then the file.
void Levels(const std::string& scratch) {
  const std::string dir = Folder("fuzz_level");
  using levelmesh::Box;
  DynamicArray<WorldMesh*> meshes;
  for (WorldMesh* mesh :
       {Box("hall", Vector(0, 0, 0), Vector(8, 4, 8), true),
        Box("hall_zone", Vector(0, 0, 0), Vector(8, 4, 8), true),
        Box("store_zone", Vector(8, 0, 0), Vector(16, 4, 8), true),
        levelmesh::Quad("doorway_portal", Vector(8, 0, 3), Vector(8, 2.5f, 3), Vector(8, 2.5f, 5),
                        Vector(8, 0, 5)),
        Box("pillar_antyp", Vector(3.6f, 0, 3.6f), Vector(4.4f, 3.9f, 4.4f), false),
        Box("store_antypswitch", Vector(0.2f, 0, 0.2f), Vector(1, 3, 1), false),
        Box("zone_store_switch", Vector(8, 0, 0), Vector(16, 4, 8), true),
        Box("pit_death_zone", Vector(10, -1, 6), Vector(12, 0.1f, 7.5f), true),
        Box("floor_ice_zone", Vector(13, 0, 5), Vector(15, 0.1f, 7), true),
        Box("wall_ladder_zone", Vector(15.5f, 0, 0.5f), Vector(16, 4, 1.5f), true),
        Box("barrier_actgrp2", Vector(7.9f, 0, 3), Vector(8.1f, 2.5f, 3.2f), false),
        Box("crates_trans_actgrp1", Vector(13, 0, 1), Vector(15, 1, 2), false),
        Box("mist_volfog", Vector(9, 0, 1), Vector(12, 1, 4), false),
        Box("beam_vollight", Vector(2, 0, 2), Vector(3, 4, 3), false),
        Box("clouds_layer01", Vector(-50, -50, -50), Vector(50, 50, 50), true),
        Box("stars_layer00", Vector(-60, -60, -60), Vector(60, 60, 60), true)})
    meshes.Add(mesh);
  const std::string packPath = scratch + "/level.mpk";
  if (!World::SaveMeshPakArray(packPath.c_str(), meshes)) std::abort();
  const std::string pack = Read(packPath);
  Write(dir + "tworooms", std::string(1, char(0)) + pack);
  Write(dir + "tworooms_scaled", std::string(1, char(2)) + pack);

  Zone zone;
  zone.name = "hall_zone";
  zone.SetBox(BoundingBox(Vector(0, 0, 0), Vector(8, 4, 8)));
  Zone death = zone;
  death.name = "pit_death";
  Portal portal;
  portal.name = "doorway_portal";
  for (const Vector& p : {Vector(8, 0, 3), Vector(8, 2.5f, 3), Vector(8, 2.5f, 5), Vector(8, 0, 5)})
    portal.polygon += p;
  portal.BuildBox();
  const std::string package =
      objpack::Build("level", {{"Zone", "hall_zone", false, Stored(zone, scratch)},
                               {"Zone", "pit_death", false, Stored(death, scratch)},
                               {"Portal", "doorway_portal", false, Stored(portal, scratch)},
                               {"WorldMesh", "hall", false, Stored(*meshes[0], scratch)}});
  Write(dir + "package", std::string(1, char(1)) + package);
  for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];
}

// fuzz_savegame: saves of the sample level, before and after play.
void SaveGames() {
  const std::string dir = Folder("fuzz_savegame");
  {
    fuzzsave::Engine engine;
    Write(dir + "untouched", engine.Save());
    World& world = *engine.system.world;
    Entity* child = world.CreateEntity(kEntityBillboard, "file.bb", "child");
    Entity* parent = world.CreateEntity(kEntityBillboard, "file.bb", "parent");
    world.AddEntity(child);
    world.AddEntity(parent);
    parent->RegisterChild(child, true, -1);
    child->SetPosition(Vector(1, 2, 3));
    // A scorch clipped to the pane and a trail of a few nodes behind the
    // parent billboard, with values apart from the defaults.
    auto* mark = static_cast<Decal*>(world.CreateEntity(kEntityDecal, "scorch", "mark"));
    world.AddEntity(mark);
    if (!mark->Spawn(world.glasses[0]->Pane(), Vector(0, 1.5f, 4), Vector(0, 0, 1))) std::abort();
    mark->Tick(2.0f);
    auto* smoke = static_cast<Trail*>(world.CreateEntity(kEntityTrail, "smoke", "smoke"));
    world.AddEntity(smoke);
    smoke->AttachToBones(parent, DynamicArray<String>());
    for (int i = 1; i <= 4; ++i) {
      parent->SetPosition(Vector(float(i), 1, 0));
      smoke->Tick(0.1f);
    }
    smoke->colour = 0x80FFFFFF;
    world.portals[0]->portalFlags |= Portal::kPortalDisabled;
    world.antiPortals[1]->disabled = 1;
    world.deathZones[0]->zoneFlags &= uint8_t(~Zone::kZoneEnabled);
    world.ghostEffect = true;
    // Followers: one on its way, one that never set out, a freed handle.
    Pathfinder2& paths = *world.pathfinder2;
    const int walking = paths.CreatePath();
    paths.CreatePath();
    paths.ReleasePath(paths.CreatePath());
    paths.GetShortestPath(Vector(0, 0, 0), Vector(5, 0, 0), *paths.GetPath(walking));
    std::string played = engine.Save();
    Write(dir + "played", played);
    played[2] = 2;
    Write(dir + "played_version2", played);
    // The pane struck at a corner: some shards fall, the rest wait pinned.
    world.glasses[0]->ApplyHit(Vector(-2, 0, 4), 1.5f, Vector(0, 0, 3));
    world.Tick(0.05f);
    Write(dir + "glass_broken", engine.Save());
    for (int i = 0; i < 200; ++i) world.Tick(0.05f);
    Write(dir + "glass_fallen", engine.Save());
  }
  // The system object is gone.
  GEngine = nullptr;
}

// ---------------------------------------------------------------- texts

void ConfigFiles(const std::string& scratch) {
  ConfigFile config;
  config.AddOption("general", "texture", "decals/blood.dds");
  config.AddOption("general", "size", "12");
  config.AddOption("emitter", "lifetime", "2.5");
  config.AddOption("emitter", "lifetime", "3");
  config.Save((scratch + "/saved.ini").c_str());
  const std::string dir = Folder("fuzz_configfile");
  Write(dir + "saved.ini", Read(scratch + "/saved.ini"));
  Write(dir + "rules.ini",
        "speed = 10\n// comment = no\n[Main Part] trailing\nTexture = Textures/Wall.DDS\r\n"
        "a = b = c\r[open\nk=v\n\n   \n[]\nlast");
}

void SubtitleFiles() {
  const std::string dir = Folder("fuzz_subtitles");
  Write(dir + "subrip.srt",
        "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello #1 there\r\n\r\n"
        "2\r\n00:01:02,500 --> 00:01:05,250\r\n3 lines begin with a digit\r\nsecond\r\n");
  Write(dir + "odd.srt",
        "-->\n0:0:90.5 --> 99999999999:0:0,1\nx\n12\n00:00:05 --> 00:00:04\nbackwards\n"
        "no arrow 00:00:01,000 -> 00:00:02,000\n");
}

void EmitterFiles(const std::string& scratch) {
  // Every key with its default, as the particle system writes an emitter.
  ConfigFile config;
  WriteEmitterConfig(ParticleEmitter(), config);
  config.Save((scratch + "/defaults").c_str());
  const std::string dir = Folder("fuzz_emitter");
  Write(dir + "defaults", Read(scratch + "/defaults"));
  // Empty curve spans, warp, immortality, sparks, huge and odd numbers.
  Write(dir + "edges",
        "[General]\r\nTexture = spark_00\r\nType = 2\r\nWarp = 1\r\nTexAnimFPS = -7\r\n"
        "MaxParticles = 2147483647\r\nSpawnRate = 1e30\r\nKillDist = nan\r\n"
        "BlendMode = 128\r\n[SizeLife]\r\nLifeTimeMin = 0\r\nLifeTimeMax = 0\r\n"
        "Immortal = 1\r\n[Color]\r\nFadeTimeMin = 100\r\nFadeTimeMax = 100\r\n"
        "VelBlendMin = 50\r\nVelBlendMax = 150\r\n[Velocity]\r\nAcceleration.Y = -5\r\n"
        "AccelMax.Y = 5\r\n");
}

// The sample game's decal and trail definitions (run from the source
// tree's root), every key of each kind as the configuration writer writes
// it, and values at the edges: numbers that are none or pass a float,
// texture names that leave their folder, unknown blend words, integers past
// their range.
void EffectDefinitions(const std::string& scratch) {
  struct Kind {
    const char* target;
    const char* sample;
    std::vector<std::pair<const char*, const char*>> keys;
  };
  const Kind kinds[] = {
      {"fuzz_decal",
       "data/scripts/decals/scorch.ini",
       {{"Texture", "bullet"}, {"Scale", "0.25"}, {"LifeTime", "10"}, {"DecayTime", "2"},
        {"ZScale", "0.5"}, {"CullBackFaces", "0"}, {"FPS", "8"}, {"BlendMode", "ADD"},
        {"CutTris", "0"}}},
      {"fuzz_trail",
       "data/scripts/trails/boxtrail.ini",
       {{"Texture", "smoke"}, {"LifeTime", "0.5"}, {"Width", "0.2"}, {"FPS", "12"},
        {"BlendMode", "modulate"}, {"ConstLen", "1"}}},
  };
  for (const Kind& kind : kinds) {
    const std::string dir = Folder(kind.target);
    Write(dir + "sample.ini", ReadSource(kind.sample));
    ConfigFile config;
    for (const auto& [key, value] : kind.keys) config.AddOption("General", key, value);
    config.Save((scratch + "/definition.ini").c_str());
    Write(dir + "every-key.ini", Read(scratch + "/definition.ini"));
    std::string edges = "[General]\r\n";
    const char* const values[] = {"nan", "inf", "-1e39", "1e-45", "0", "-7", "3.4e38"};
    int at = 0;
    for (const auto& [key, value] : kind.keys) {
      const std::string name = key;
      const std::string edge = name == "Texture"     ? "../../textures/escape"
                               : name == "BlendMode" ? "no_such_blend trailing words"
                               : name == "CutTris" || name == "ConstLen" ? "2147483648"
                                                                          : values[at++ % 7];
      edges += name + " = " + edge + "\r\n";
    }
    Write(dir + "edges.ini", edges);
  }
}

void Scripts() {
  // The sample game's scripts are seeds too, read from data/lscripts
  // (fuzz_lua.options names the folder).
  const std::string dir = Folder("fuzz_lua");
  Write(dir + "constants.lua",
        "local t = {a = {1, 2}, s = 'x'} table.setconstant(t)\n"
        "print(table.isconstant(t), table.isconstant(t.a), table.isconstant(1))\n"
        "local ok, e = pcall(function() t.b = 1 end)\n");
  Write(dir + "random.lua",
        "math.randomseed(7) local n = math.random(1, 6) + math.random(3) + math.random()\n"
        "local ok = pcall(math.random, 5, 1)\n");
  Write(dir + "errors.lua",
        "local function f() error({code = 1}) end\n"
        "print(pcall(f), xpcall(f, function(e) return GetCallStackInfo(1) end))\n"
        "local co = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b end)\n"
        "co(1) co(2) DoString('x = 1') setmetatable({}, {__index = function() end})\n");
  Write(
      dir + "loaders.lua",
      "local f = loadstring(string.dump(function() end)) local g = loadstring('return 1')\n"
      "local i = 0 local h = load(function() i = i + 1 if i == 1 then return 'return 2' end end)\n"
      "MsgBox('shown') Log('x') print(AddBitFlag(1, 4), IsBitFlag(5, 4), VectorAngle)\n");
}

void CommandLines() {
  const std::string dir = Folder("fuzz_hostcommandline");
  // Arguments are separated by zero bytes, as in argv.
  const std::string lines[] = {
      std::string("-dedicated\0-start", 17),
      std::string("-script\0print('hello from the line')", 36),
      std::string("-cfg\0server config.ini\0-lscripts\0my scripts.pak", 48),
      std::string("-lscripts\0-cfg\0.ini\0.pak", 24),
  };
  for (size_t i = 0; i < std::size(lines); ++i) Write(dir + "line" + std::to_string(i), lines[i]);
}

void Strings() {
  const std::string dir = Folder("fuzz_string");
  Write(dir + "path", "../Data/Textures/Wall_01.DDS");
  Write(dir + "tokens", "one two,\"three four\" \t five,,\"unterminated");
  Write(dir + "windows", "C:\\Games\\Vexador\\Bin\\..\\Data\\maps\\e1.mpk");
}

void ScriptData() {
  const std::string dir = Folder("fuzz_script_data");
  Write(dir + "baseobj",
        "-- header\r\nBaseObj = { Name = \"crate\", Model = \"crate.zjmdl\" }\r\n");
  std::string bezier(4, '\0');
  const float t = 0.25f;
  std::memcpy(bezier.data(), &t, 4);
  for (float v : {0.f, 0.f, 0.f, 1.f, 2.f, 0.f, 3.f, 2.f, 1.f, 4.f, 0.f, 0.f}) {
    char bytes[4];
    std::memcpy(bytes, &v, 4);
    bezier.append(bytes, 4);
  }
  Write(dir + "bezier", bezier);
}

void UpdaterIndex() {
  Write(Folder("fuzz_updater_index") + "index.idx",
        "RIVERLARK_HEADER\r\nhttp://host/zj/a.pak\r\n../Data/a.pak\r\n1234\r\n"
        "http://host/zj/m.zip\n../Data/maps/m.zip\n01\n");
}

// ---------------------------------------------------------------- messages

void Messages(const std::string& scratch) {
  UdpMessage fields;
  fields.WriteBool(true);
  fields.WriteShort(-2);
  fields.WriteLong(123456);
  fields.WriteFloat(1.5f);
  fields.WriteDouble(-0.25);
  fields.WriteVector(Vector(1, 2, 3));
  fields.WriteString("player one");
  fields.WriteStringNL("chat line");
  fields.WritePositionOptimized(Vector(10.5f, -3.25f, 700));
  fields.WriteNormalOptimized(Vector(0, 1, 0));
  fields.WriteLinearVelocityOptimized(Vector(3, 0, -4));
  fields.WriteFloatSignedOptimized(-2.5f, 0.01f);
  fields.WriteUpTo32767Optimized(300);
  fields.WriteULongOptimized(70000);
  fields.WriteStateOptimized(5);
  fields.WriteBits(5, 3);
  fields.EndWriting();

  UdpMessage strings;
  StringHashSystem2 table;
  strings.WriteUShort(0);
  for (const char* text : {"models/crate.zjmdl", "sounds/door.wav", "models/crate.zjmdl"})
    table.WriteString(&strings, text);
  strings.EndWriting();

  UdpMessage stamped;
  stamped.WriteString("stamped");
  stamped.WriteULong(42);
  stamped.EndWriting();
  stamped.MakeCRCStamp();

  const std::string datagrams = Folder("fuzz_udpmessage");
  const std::string files = Folder("fuzz_udpfile");
  int n = 0;
  for (UdpMessage* message : {&fields, &strings, &stamped}) {
    const std::string name = "message" + std::to_string(n++);
    Write(datagrams + name, std::string(reinterpret_cast<const char*>(message->GetBuffer()),
                                        size_t(message->GetSize())));
    message->Seek(message->GetSize());
    message->WriteToFile((scratch + "/" + name).c_str());
    Write(files + name, Read(scratch + "/" + name));
  }
}

// ---------------------------------------------------------------- walk maps

// A side x side grid of waypoints whose sets alternate along each row, each
// joined to the next, and one diagonal: sets split when validated, and
// portals form between them.
void AddWalkGrid(Pathfinder2& graph, int side) {
  for (int i = 0; i < side * side; ++i)
    graph.AddWaypoint(Waypoint2(Vector(float(i % side), 0, float(i / side)), i % 2,
                                i % 3 ? kWaypointAllMonsters : 0));
  for (int i = 0; i + 1 < side * side; ++i) {
    graph.AddConnection(i, i + 1);
    graph.AddConnection(i + 1, i);
  }
  graph.AddConnection(0, side + 1);
}

void WalkMaps(const std::string& scratch) {
  const std::string dir = Folder("fuzz_wps");
  const auto save = [&](Pathfinder2& graph, const std::string& name, bool structures) {
    const std::string path = scratch + "/" + name;
    if (graph.SaveContents(path.c_str(), 1, structures)) Write(dir + name, Read(path));
  };
  Pathfinder2 empty;
  save(empty, "empty.wps", false);
  Pathfinder2 one;
  one.AddWaypoint(Waypoint2(Vector(1, 2, 3), 5, kWaypointAllMonsters));
  save(one, "one.wps", false);
  for (const int side : {3, 5}) {
    Pathfinder2 graph;
    AddWalkGrid(graph, side);
    const std::string stem = "grid" + std::to_string(side);
    save(graph, stem + ".wps", false);
    save(graph, stem + "-structures.wps", true);
  }
}

// The first pathfinder's files (fuzz_wpm: a first byte of 0 for a ".wpm"
// walk map, 2 for one read without portal nodes, 1 for a ".flm").
void FirstPathfinderFiles() {
  const std::string dir = Folder("fuzz_wpm");
  ZonedLevel level;
  BuildCorridor(level, 3);
  WaypointSet& first = *level.pathfinder.GetWaypointsInZone(0);
  const int side = AddLine(first, {Vector(4, 0, 6), Vector(4, 0, 7.5f)}, false);
  Link(first, 2, side);
  level.pathfinder.PreparePortalNodes(1);
  std::vector<unsigned char> bytes;
  level.pathfinder.SaveBytes(bytes, 1);
  const std::string walkMap(bytes.begin(), bytes.end());
  Write(dir + "corridor.wpm", std::string(1, char(0)) + walkMap);
  Write(dir + "corridor-without-nodes.wpm", std::string(1, char(2)) + walkMap);
  const std::vector<unsigned char> older = OlderLayout(level.pathfinder);
  Write(dir + "corridor-older.wpm", std::string(1, char(0)) + std::string(older.begin(), older.end()));
  for (int z = 0; z < level.pathfinder.ZoneSetCount(); ++z) {
    auto floors = std::make_unique<Pathfinder2FloorSet>();
    Pathfinder2Floor floor;
    floor.vertices = {Vector(8.0f * z, 0, 0), Vector(8.0f * z + 8, 0, 0), Vector(8.0f * z, 0, 8)};
    FloorContour contour;
    contour.points = floor.vertices;
    floor.contours.push_back(contour);
    floors->floors.push_back(floor);
    level.pathfinder.GetWaypointsInZone(z)->floors = std::move(floors);
  }
  std::vector<unsigned char> floorBytes;
  level.pathfinder.SaveFloorBytes(floorBytes, 1);
  Write(dir + "corridor.flm", std::string(1, char(1)) + std::string(floorBytes.begin(), floorBytes.end()));
}

// Floors and the save game's pathfinding section (fuzz_pathfloors: a first
// byte of 0 for a ".fls" file, 1 for a section).
void PathFloors(const std::string& scratch) {
  const std::string dir = Folder("fuzz_pathfloors");
  const auto floors = [&](const std::string& name, FloorBuilder& builder) {
    Pathfinder2 graph;
    builder.BuildFloors(graph.GetFloors());
    const std::string path = scratch + "/" + name;
    if (graph.SaveFloors(path.c_str(), 1)) Write(dir + name, std::string(1, char(0)) + Read(path));
  };
  FloorBuilder none;
  floors("empty.fls", none);
  FloorBuilder one;
  one.AddFace({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 45);
  floors("triangle.fls", one);
  // A square with a square hole, and a slope beside it.
  FloorBuilder ring;
  for (int x = 0; x < 3; ++x)
    for (int z = 0; z < 3; ++z)
      if (x != 1 || z != 1) {
        const float fx = float(x), fz = float(z);
        ring.AddFace({fx, 0, fz}, {fx + 1, 0, fz}, {fx, 0, fz + 1}, 45);
        ring.AddFace({fx + 1, 0, fz}, {fx + 1, 0, fz + 1}, {fx, 0, fz + 1}, 45);
      }
  ring.AddFace({5, 0, 0}, {6, 0.5f, 0}, {5, 0, 1}, 45);
  floors("ring.fls", ring);

  // Followers on a line of waypoints in two sets: one walking, one freed,
  // one never given a route.
  Pathfinder2 graph;
  for (int x = 0; x < 10; ++x)
    graph.AddWaypoint(Waypoint2(Vector(float(x), 0, 0), x / 5, kWaypointAllMonsters));
  for (int x = 0; x + 1 < 10; ++x) {
    graph.AddConnection(x, x + 1);
    graph.AddConnection(x + 1, x);
  }
  const auto section = [&](const std::string& name) {
    GMemFile out;
    if (!out.OpenGrowable("section", "", nullptr) || !graph.SavePathfinding(&out)) return;
    Write(dir + name, std::string(1, char(1)) +
                          std::string(reinterpret_cast<const char*>(out.GetPtr()), size_t(out.Tell())));
  };
  section("no-followers.sav");
  const int walking = graph.CreatePath();
  graph.GetShortestPath(Vector(0, 0, 0), Vector(9, 0, 0), *graph.GetPath(walking));
  Vector heading;
  graph.GetPath(walking)->Next(heading);
  const int freed = graph.CreatePath();
  graph.CreatePath();
  graph.ReleasePath(freed);
  section("followers.sav");
}

// ---------------------------------------------------------------- images

void Images() {
  using namespace testimage;
  const std::string folder = Folder("fuzz_image");
  const std::vector<uint32_t> texels = Pattern(13, 7);
  for (int dxt : {1, 3, 5}) {
    Write(folder + "dxt" + std::to_string(dxt) + "_mips.dds",
          DxtDdsFile(dxt, Pattern(16, 8), 16, 8, 5));
    Write(folder + "dxt" + std::to_string(dxt) + "_odd.dds", DxtDdsFile(dxt, texels, 13, 7, 1));
  }
  Dds masks;
  masks.width = 13;
  masks.height = 7;
  for (uint32_t v : texels) Put32(masks.surfaces, v);
  Write(folder + "a8r8g8b8.dds", DdsFile(masks));
  Dds l8 = masks;
  l8.surfaces.clear();
  l8.numericFormat = 50;
  for (uint32_t v : texels) l8.surfaces += char(v);
  Write(folder + "l8.dds", DdsFile(l8));
  Dds r5g6b5 = masks;
  r5g6b5.surfaces.clear();
  r5g6b5.pixelFlags = 0x40;
  r5g6b5.bits = 16;
  r5g6b5.masks[0] = 0xF800, r5g6b5.masks[1] = 0x7E0, r5g6b5.masks[2] = 0x1F, r5g6b5.masks[3] = 0;
  for (uint32_t v : texels) Put16(r5g6b5.surfaces, v & 0xFFFF);
  Write(folder + "r5g6b5.dds", DdsFile(r5g6b5));
  Dds cube;
  cube.width = cube.height = 4;
  cube.cube = true;
  cube.mips = 3;
  for (int face = 0; face < 6; ++face)
    for (int side : {4, 2, 1})
      for (int i = 0; i < side * side; ++i) Put32(cube.surfaces, uint32_t(face * 1000 + i));
  Write(folder + "cube.dds", DdsFile(cube));

  for (int bits : {32, 24, 16}) {
    for (bool runLength : {false, true}) {
      Tga tga;
      tga.width = 13;
      tga.height = 7;
      tga.bits = bits;
      tga.runLength = runLength;
      tga.topFirst = bits == 24;
      tga.alphaBits = bits == 16 ? 1 : 8;
      tga.texels = texels;
      for (int i = 10; i < 30; ++i) tga.texels[size_t(i)] = 0xFF808080;
      Write(folder + "truecolour" + std::to_string(bits) + (runLength ? "_rle.tga" : ".tga"),
            TgaFile(tga));
    }
  }
  Tga mapped;
  mapped.type = 1;
  mapped.bits = 8;
  mapped.runLength = true;
  mapped.width = 5;
  mapped.height = 3;
  mapped.map = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
  mapped.texels = {0, 0, 0, 1, 2, 2, 1, 0, 0, 0, 1, 1, 1, 2, 0};
  Write(folder + "mapped_rle.tga", TgaFile(mapped));
  Tga grey = mapped;
  grey.type = 3;
  grey.map.clear();
  grey.runLength = false;
  grey.rightToLeft = true;
  Write(folder + "grey.tga", TgaFile(grey));

  for (int bits : {1, 4, 8, 16, 24, 32}) {
    Bmp bmp;
    bmp.width = 13;
    bmp.height = 7;
    bmp.bits = bits;
    bmp.topDown = bits == 8;
    bmp.texels = texels;
    if (bits <= 8) {
      for (uint32_t i = 0; i < (1u << bits) && i < 16; ++i) bmp.palette.push_back(i * 0x111111);
      for (uint32_t& v : bmp.texels) v %= uint32_t(bmp.palette.size());
    }
    Write(folder + "bitmap" + std::to_string(bits) + ".bmp", BmpFile(bmp));
  }
  Bmp fields;
  fields.width = 13;
  fields.height = 7;
  fields.bits = 32;
  fields.headerSize = 108;
  fields.bitFields = true;
  fields.texels = texels;
  Write(folder + "bitfields32_v4.bmp", BmpFile(fields));
}

// ---------------------------------------------------------------- collision cache

// Good cache files of the fuzz target's ground (its tree alone, and twice
// beside a tree of another mesh), and one with its tree's first node count
// changed (so that only the fitted table reaches it).
void CollisionCaches() {
  const std::string dir = Folder("fuzz_collisioncache");
  const LevelGround ground(6, 0.3f);  // fuzz_collisioncache's mesh
  const LevelGround other(3, 0.1f);
  std::vector<uint8_t> tree, otherTree;
  for (auto [mesh, bytes] : {std::pair{&ground, &tree}, std::pair{&other, &otherTree}}) {
    KitRef<KitMeshShape> shape = GetBulletKit().CreateMesh(mesh->Geometry().KitDesc());
    if (!shape || !GetBulletKit().SaveMeshTree(*shape, *bytes)) return;
  }
  const collisioncache::Tree one{collisioncache::KeyOf(ground.Geometry()), 0, tree};
  const collisioncache::Tree two{collisioncache::KeyOf(other.Geometry()), 0, otherTree};
  const std::vector<uint8_t> file = collisioncache::Encode(std::span(&one, 1));
  Write(dir + "ground.vxc", std::string(file.begin(), file.end()));
  const collisioncache::Tree three[] = {two, one, one};
  const std::vector<uint8_t> level = collisioncache::Encode(three);
  Write(dir + "level.vxc", std::string(level.begin(), level.end()));
  std::vector<uint8_t> bent = file;
  bent[collisioncache::kHeaderSize + collisioncache::kRecordSize + 44] ^= 1;
  Write(dir + "ground-bent.vxc", std::string(bent.begin(), bent.end()));
}

// Physics objects' records from the tag on (fuzz_physicsobject): a plain
// body and a monster with actions and collision reporting, pinned.
void PhysicsObjectRecords() {
  const std::string dir = Folder("fuzz_physicsobject");
  ORVSystem system;
  ORVSystem* previous = GEngine;
  GEngine = &system;
  system.state = kStateSinglePlayer;
  {
    PhysicsEngine physics;
    physics.Init();
    PhysicsWorld* world = physics.MakePhysicsWorld(nullptr, 5.0f, 0.3f);
    const auto record = [](PhysicsObject& object) {
      GMemFile file;
      file.OpenGrowable("record", nullptr, nullptr);
      object.SavePO(&file);
      return std::string(reinterpret_cast<const char*>(file.GetPtr()) + 8,
                         size_t(file.GetSize() - 8));
    };
    PhysicsObject* plain =
        world->CreatePhysicsObject(Vector(0, 3, 0), Quaternion(1, 0, 0, 0), 1, nullptr, 1, -1, false);
    Write(dir + "plain", record(*plain));
    PhysicsObject* monster =
        world->CreatePhysicsObject(Vector(0, 3, 0), Quaternion(1, 0, 0, 0), 2, nullptr, 1, -1, false);
    monster->SetMonster(true);
    monster->SetMoveVector(Vector(1, 0, 0));
    monster->SetFreedomOfRotation(2, 1);
    monster->SetMass(200);
    monster->EnableSpeedDamping(true, 10, 5, 0.5f);
    monster->SetGravity(Vector(0, -3, 0));
    monster->SetCollisionCallbacks(true, 0.5f, 1, 30);
    monster->SetPinned(true);
    Write(dir + "monster", record(*monster));
    PhysicsObject* player = world->CreatePhysicsObject(Vector(0, 3, 0), Quaternion(1, 0, 0, 0),
                                                       PhysicsObject::kPlayerKind, nullptr, 1, -1,
                                                       false);
    player->SetPlayerShocked(0.5f);
    player->AttachPlayerToUnderbody();
    Write(dir + "player", record(*player));
    delete plain;
    delete monster;
    delete player;
    delete world;
  }
  GEngine = previous;
}

// ---------------------------------------------------------------- physics scenes

// Movement recordings (fuzz_movement): a character on a floor walking
// into a block, jumping and turning; the recording as written.
void MovementRecordings() {
  const std::string dir = Folder("fuzz_movement");
  PhysicsKit& kit = GetBulletKit();
  KitRef<KitWorld> world = kit.CreateWorld(KitWorldDesc());
  const auto add = [&](const Vector& centre, const Vector& half, KitMotion motion, uint32_t group) {
    KitRef<KitBoxShape> shape = kit.CreateBox(half);
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = motion;
    desc.transform.translation = centre;
    desc.filterWord = group;
    KitRef<KitBody> body = kit.CreateBody(desc);
    world->AddBody(*body);
    return body;
  };
  add(Vector(0, -0.5f, 0), Vector(30, 0.5f, 30), KitMotion::Fixed, 1);
  add(Vector(0, 0.25f, 4), Vector(2, 0.25f, 1), KitMotion::Fixed, 1);
  KitRef<KitBody> body =
      add(Vector(0, 1.101f, 0), Vector(0.4f, 1.1f, 0.4f), KitMotion::Keyframed, 23);
  MPPlayerControllerInfo info;
  info.position = Vec4(0, 1.101f, 0, 0);
  info.halfExtents = MPPlayerController::HalfExtentsForSize(1.0f);
  MPPlayerController controller(info, *world, body.Get(), GetEngineCharacterEnvironment());
  controller.StartRecording((dir + "walk").c_str());
  const uint32_t buttons[] = {0x02, 0x02, 0x22, 0x02, 0x10, 0, 0x06, 0x20};
  for (int i = 0; i < 8; ++i) {
    controller.input.msec = uint8_t(10 + 13 * i);
    controller.input.buttons = buttons[i];
    controller.input.yaw = int16_t(900 * i);
    controller.input.pitch = int16_t(-500 * i);
    controller.ExecuteCommand(false);
  }
  controller.EndRecording();
}

void PhysicsScenes() {
  using hkewrite::Encoding;
  const std::string dir = Folder("fuzz_hke");
  const hkewrite::Scene sample = hkewrite::SampleScene();
  Write(dir + "sample.txt.hke", hkewrite::WriteScene(sample, Encoding::kText));
  Write(dir + "sample-crlf.txt.hke", hkewrite::WriteScene(sample, Encoding::kText, {true, false}));
  Write(dir + "sample.bin.hke", hkewrite::WriteScene(sample, Encoding::kBinary));
  Write(dir + "sample-escaped.bin.hke",
        hkewrite::WriteScene(sample, Encoding::kBinary, {false, true}));

  // What the reader refuses or skips: display worlds, a second subspace,
  // actions, deflectors, unknown kinds, an old version.
  hkewrite::Scene skipped = hkewrite::SceneOf({hkewrite::SphereBody("ball")});
  skipped.version = 1339;
  skipped.beforeItems = [](hkewrite::Stream& s) {
    s.Keyword("BEGIN_DISPLAY_WORLD").Name("display").Keyword("END_DISPLAY_WORLD");
  };
  skipped.subspaces.push_back(skipped.subspaces[0]);
  skipped.subspaces[0].extra = [](hkewrite::Stream& s) {
    s.Keyword("NO_COLLISION").Name("a").Name("b");
    s.Keyword("BEGIN_ACTION").Keyword("Spring").Name("spring");
    hkewrite::End(s, "END_ACTION");
    s.Keyword("BEGIN_DEFLECTOR").Name("deflector");
    hkewrite::End(s, "END_DEFLECTOR");
  };
  hkewrite::Primitive planar;
  planar.kind = "PlanarPrimitive";
  skipped.subspaces[0].collections[0].bodies[0].primitives.push_back(planar);
  Write(dir + "skipped.txt.hke", hkewrite::WriteScene(skipped, Encoding::kText));
  Write(dir + "skipped.bin.hke", hkewrite::WriteScene(skipped, Encoding::kBinary));

  // Every action and constraint block, at each format version whose keys
  // differ (below 1320, 1320-1329, 1330-1369, 1370 on).
  for (int32_t version : {1310, 1325, 1350, 1370}) {
    const hkewrite::Scene joints = hkewrite::JointScene(version);
    const std::string name = dir + "joints-" + std::to_string(version);
    Write(name + ".txt.hke", hkewrite::WriteScene(joints, Encoding::kText));
    Write(name + ".bin.hke", hkewrite::WriteScene(joints, Encoding::kBinary));
  }
}

// ---------------------------------------------------------------- network device

void NetworkPrograms() {
  using fuzznet::kFromServer;
  using fuzznet::Program;
  const std::string dir = Folder("fuzz_netdevice");
  const uint16_t a = 0, b = 40;  // two clients on different hosts

  // A server admits two clients (one a spectator), takes their first packets
  // (the channel open in a block, then an acknowledgement), hears one say
  // goodbye and loses the other to a minute of silence.
  Program server(0);
  server.Ask(a).Connect(a, 0, 7, "").Ask(b).Connect(b, 1, 7, "");
  server.Packet(a, 0x80000001, 0, std::string(1, 10)).Tick(7).Packet(b, 1, 0x80000001, "");
  server.Command(a, 1, "").Tick(7);
  for (int i = 0; i < 5; ++i) server.Tick(255);
  Write(dir + "server", server.Bytes());

  // Rejections: the wrong challenge, version, scripts and password.
  Program rejected(0);
  rejected.Ask(a).Connect(a, 0, 6, "").Connect(a, 0, 5, "").Ask(b).Connect(b, 0, 3, "pw");
  rejected.Connect(b, 0, 7, std::string(254, 'p')).Tick(70).Ask(a).Connect(a, 0, 7, "x y");
  Write(dir + "rejected", rejected.Bytes());

  // More new addresses than the pending table holds, then one that was
  // challenged first.
  Program flood(0);
  flood.Ask(a);
  for (uint16_t host = 1; host < 1100; ++host) flood.Ask(uint16_t(host << 5));
  flood.Connect(a, 0, 7, "");
  Write(dir + "flood", flood.Bytes());

  // A client is challenged, told to start over, challenged again and
  // welcomed; its server then sends a block and says goodbye.
  Program client(1);
  client.Challenge("0123456789").Command(kFromServer, 0, std::string(1, 5));
  client.Challenge("abcdefghij").Welcome(3).Packet(kFromServer, 0x80000001, 0x80000001, "z");
  client.Tick(7).Command(kFromServer, 1, "");
  Write(dir + "client", client.Bytes());

  // Channel messages in every peer state, whole and cut short: a server's
  // client opens, loads, reports variables (the engine's out of range) and
  // joins; a connected client is ordered to levels inside and outside the
  // maps folder and synchronised with record counts beyond what came.
  const std::string level = std::string("sample.mpk\0", 11);
  Program channels(0);
  channels.Ask(a).Connect(a, 0, 7, "");
  for (uint8_t state = 0; state < 6; ++state)
    channels.Channel(a, state,
                     {{10, ""},
                      {15, std::string("=framerate\0" "5000\0", 16)},
                      {15, std::string("=lpo\0-1\0", 8)},
                      {15, std::string("=mpap\0" "77", 8)},
                      {12, std::string(1, 1)},
                      {14, ""},
                      {18, std::string("\xFF\xFF", 2)}});
  channels.Tick(7);
  Write(dir + "channel-server", channels.Bytes());
  Program ordered(2);
  for (uint8_t state = 0; state < 6; ++state)
    ordered.Channel(kFromServer, state,
                    {{11, level + std::string(8, '\0')},
                     {11, std::string("../../etc/passwd\0", 17)},
                     {11, std::string("sample.mpk", 10)},
                     {18, std::string("\x03\x00", 2)},
                     {13, ""},
                     {15, std::string("name\0value\0", 11)},
                     {16, "frame"},
                     {17, ""}});
  ordered.Tick(7);
  Write(dir + "channel-client", ordered.Bytes());

  // A server that never answers: three GetChallenges, then the give-up.
  Program silent(1);
  for (int i = 0; i < 4; ++i) silent.Tick(110);
  Write(dir + "silent", silent.Bytes());

  // A connected client: packets in order, one far ahead, a duplicate, errors
  // from its server, then a minute of silence.
  Program connected(2);
  connected.Packet(kFromServer, 1, 0x80000001, "a").Packet(kFromServer, 0x00100000, 1, "b");
  connected.Packet(kFromServer, 2, 1, "c").Packet(kFromServer, 2, 1, "c").Tick(7);
  connected.Command(kFromServer, 0, std::string(1, 7)).Command(a, 1, "");
  for (int i = 0; i < 5; ++i) connected.Tick(255);
  Write(dir + "connected", connected.Bytes());

  // A server on every address: clients reach it at two of the machine's
  // addresses (and one where the kernel does not say), each answered from
  // the address it came to, then talk and time out.
  Program everywhere(fuzznet::kEveryAddress);
  everywhere.At(1).Ask(a).Connect(a, 0, 7, "").At(2).Ask(b).Connect(b, 0, 7, "");
  everywhere.At(0).Packet(a, 0x80000001, 0, std::string(1, 10)).At(2).Packet(b, 1, 0, "");
  everywhere.Refused(a).Tick(7);
  for (int i = 0; i < 5; ++i) everywhere.Tick(255);
  Write(dir + "every-address", everywhere.Bytes());

  // Refused ports: another address's refusal leaves the client waiting; its
  // server's ends it. A connected client on every address, then the same.
  Program refused(1);
  refused.Refused(a).Tick(1).Refused(kFromServer).Tick(1).Challenge("0123456789");
  Write(dir + "refused", refused.Bytes());
  Program refusedConnected(2 + fuzznet::kEveryAddress);
  refusedConnected.At(3).Packet(kFromServer, 1, 0x80000001, "a").Tick(7);
  refusedConnected.Refused(b).Tick(1).Refused(kFromServer).Tick(1);
  Write(dir + "refused-connected", refusedConnected.Bytes());

  // A client that keeps the kernel's reports: its server's address has no
  // listener, so the first tick ends it.
  Program kernel(1 + fuzznet::kKernelReports);
  kernel.Tick(1).Challenge("0123456789").Tick(110);
  Write(dir + "kernel-reports", kernel.Bytes());

  // Sequence numbers at the window's edges, and beyond it after silences.
  Program window(2);
  window.Packet(kFromServer, 1, 0x80000001, "a").Packet(kFromServer, 258, 1, "b");
  window.Packet(kFromServer, 257, 1, "c").Tick(20).Packet(kFromServer, 1257, 1, "d");
  window.Packet(kFromServer, 1258, 1, "e").Packet(kFromServer, 60000, 1, "f");
  for (int i = 0; i < 5; ++i) window.Tick(255).Packet(kFromServer, 0x40000000, 1, "g");
  Write(dir + "window", window.Bytes());

  // Frames in the playing state. A connected client starts playing (its
  // first frame answers nothing yet), sends actions, and takes world frames
  // answering them (a script message; an empty frame; the first again, now
  // old); a server takes action frames from its client (a
  // full first action and a delta, a script event, padding; then one whose
  // actions run short).
  const std::string number(4, '\0');  // the target numbers the frame
  const std::string worldFrame = std::string("\x04\0\0\0\0", 5) + number +
                                 std::string("\x01\x01\0\0\0\x02\0hi", 9);
  const std::string emptyFrame = std::string("\0\0\0\0\0", 5) + number;
  Program worldFrames(2);
  worldFrames.Frame(kFromServer, 0, emptyFrame).Tick(1).Tick(1).Tick(1);
  worldFrames.Frame(kFromServer, 2, worldFrame).Frame(kFromServer, 0, emptyFrame);
  worldFrames.Frame(kFromServer, 1, worldFrame);
  Write(dir + "world-frames", worldFrames.Bytes());
  const std::string fullAction("\x10\x02\0\0\0\0\x01\0\0", 9);
  const std::string actionFrame = std::string("\x2C", 1) + number +
                                  std::string("\0\0\0\0\x0A\0\x01\0\x02", 9) + fullAction +
                                  std::string("\0\x01\x02\0ev\x03\0\0\0\0", 12);
  Program actionFrames(0);
  actionFrames.Ask(a).Connect(a, 0, 7, "");
  actionFrames.Frame(a, 0, actionFrame).Tick(1).Frame(a, 1, actionFrame);
  actionFrames.Frame(a, 0, actionFrame.substr(0, 20)).Tick(1);
  Write(dir + "action-frames", actionFrames.Bytes());
  // An idle client's frames: the first action a delta on no action, runs
  // of the action before as repeats (one to the count, one past it).
  const std::string repeats = std::string("\x10", 1) + number +
                              std::string("\0\0\0\0\x0A\0\x01\0\x07", 9) +
                              std::string("\x01\x16\x83\x01\x07\x82", 6);
  std::string pastCount = repeats;
  pastCount[pastCount.size() - 1] = char(0x83);
  Program idleFrames(0);
  idleFrames.Ask(a).Connect(a, 0, 7, "");
  idleFrames.Frame(a, 0, repeats).Tick(1).Frame(a, 1, pastCount).Tick(1);
  Write(dir + "repeated-actions", idleFrames.Bytes());
}

// ---------------------------------------------------------------- query responder

void QueryPrograms() {
  using fuzzquery::Program;
  const std::string dir = Folder("fuzz_queryresponder");

  // A small server asked every kind of query, and again a second later.
  Program server("Vexador server", "dm_arena");
  server.Player("Ann").Player("Bob").Rule("mode", "team").Rule("map", "dm1");
  server.Query("s").Query("g").Query("p0123456789").Query("v01234567").Query("x");
  server.Wait(10).Query("s");
  Write(dir + "server", server.Bytes());

  // Empty texts everywhere: the host name's length byte reads like the
  // rules' end, an empty key would end the rules.
  Program empty("", "");
  empty.Player("").Rule("", "").Rule("", "v").Rule("k", "").Query("s");
  empty.Rule("", "").Query("s");
  Write(dir + "empty-texts", empty.Bytes());

  // Texts past 254 characters and more rules and players than the reply
  // holds: a reply of 6,144 bytes in five chunks, items left out.
  Program full(std::string(255, 'h'), std::string(255, 'm'));
  for (size_t i = 0; i < fuzzquery::kMostPlayers; ++i) full.Player(std::string(300, 'n'));
  for (int i = 0; i < 30; ++i) full.Rule(std::string(200, 'k'), std::string(200, 'v'));
  full.Rule(std::string(303, 'k'), "").Rule("", std::string(303, 'v'));
  full.Query("s");
  Write(dir + "full", full.Bytes());

  // A reply ending exactly at the second chunk's end (1,360 + 1,356 bytes):
  // 18 bytes of header, 18 of empty status, ten rules of 252 bytes, one of
  // 159 and the rules' end.
  Program chunkEnd("", "");
  for (int i = 0; i < 10; ++i) chunkEnd.Rule(std::string(125, 'k'), std::string(125, 'v'));
  chunkEnd.Rule(std::string(78, 'k'), std::string(79, 'v')).Query("s");
  Write(dir + "chunk-end", chunkEnd.Bytes());

  // A burst of status queries past the rate limit, queries failing their
  // conditions, then the limit refilled.
  Program burst("burst", "e1");
  burst.Player("one");
  for (int i = 0; i < 12; ++i) burst.Query("s");
  burst.Query("p" + std::string(19, 'x')).Query("v0123456").Query("v012345678").Query("");
  burst.Wait(50).Query("s");
  Write(dir + "burst", burst.Bytes());
}

}  // namespace

// ---------------------------------------------------------------- input

// Programs in fuzz_input's byte language: each step is an opcode (0-11)
// followed by its operands.
class InputProgram {
 public:
  InputProgram& Key(int scancode, bool down, bool repeat = false) {
    return Op(0).Short(scancode).Byte(down).Byte(repeat);
  }
  InputProgram& Button(int button, bool down) { return Op(1).Byte(button).Byte(down); }
  InputProgram& Motion(int x, int y, int xrel, int yrel) {
    return Op(2).Short(x).Short(y).Short(xrel).Short(yrel);
  }
  InputProgram& Wheel(int clicks) { return Op(3).Short(clicks); }
  InputProgram& Focus(bool ours, bool gained) { return Op(4).Byte(ours).Byte(gained); }
  InputProgram& Tick(int ms) { return Op(5).Byte(ms); }
  // 0 lock, 1 DirectInput, 2 show mouse, 3 relative mode accepted,
  // 4 receiver active, 5 receiver takes keys, 6 wheel sensitivity, 7 demo.
  InputProgram& Set(int what, int value) { return Op(6).Byte(what).Byte(value); }
  InputProgram& Bind(int slot, int code, bool command) {
    return Op(7).Byte(slot).Short(code).Byte(command);
  }
  InputProgram& Names(const std::string& name) {
    Op(9).Byte(int(name.size()));
    bytes_ += name;
    return Short(30).Short(30).Byte('a').Short(30);
  }
  InputProgram& Reset() { return Op(10).Byte(0); }
  InputProgram& LoadBindings() { return Op(10).Byte(2); }
  const std::string& Bytes() const { return bytes_; }

 private:
  InputProgram& Op(int op) { return Byte(op); }
  InputProgram& Byte(int value) {
    bytes_ += char(value);
    return *this;
  }
  InputProgram& Short(int value) { return Byte(value & 0xFF).Byte((value >> 8) & 0xFF); }
  std::string bytes_;
};

void InputPrograms() {
  const std::string dir = Folder("fuzz_input");
  constexpr int kA = 4, kW = 26, kSpace = 44, kEscape = 41, kLeftShift = 225;
  Write(dir + "typing", InputProgram()
                            .Focus(true, true)
                            .Key(kLeftShift, true)
                            .Key(kA, true)
                            .Tick(16)
                            .Key(kA, true, true)
                            .Tick(40)
                            .Key(kA, false)
                            .Key(kLeftShift, false)
                            .Key(kEscape, true)
                            .Tick(16)
                            .Bytes());
  Write(dir + "mouse", InputProgram()
                           .Focus(true, true)
                           .Set(0, 1)
                           .Set(3, 1)
                           .Motion(400, 300, 12, -7)
                           .Button(0, true)
                           .Wheel(2)
                           .Tick(16)
                           .Button(0, false)
                           .Set(3, 0)
                           .Motion(10, 10, -3, 4)
                           .Wheel(-1)
                           .Tick(16)
                           .Bytes());
  Write(dir + "bindings", InputProgram()
                              .Bind(0, 17, true)
                              .Bind(1, 57, false)
                              .LoadBindings()
                              .Focus(true, true)
                              .Key(kW, true)
                              .Key(kSpace, true)
                              .Tick(16)
                              .Set(4, 5)
                              .Set(5, 5)
                              .Key(kSpace, false)
                              .Tick(16)
                              .Focus(true, false)
                              .Tick(16)
                              .Reset()
                              .Bytes());
  Write(dir + "names", InputProgram()
                           .Names("Space")
                           .Names("MOUSE1")
                           .Names("F12")
                           .Names("x = 1")
                           .Set(7, 1)
                           .Tick(1)
                           .Bytes());
}

// The bytes one of an entity's record writers writes.
template <class WriteRecord>
std::string EntityRecord(WriteRecord write) {
  GMemFile out;
  if (!out.OpenGrowable("record", "", nullptr) || !write(&out)) std::abort();
  return std::string(reinterpret_cast<const char*>(out.GetPtr()), size_t(out.Tell()));
}

// A run of a program: its length byte, then its bytes.
std::string Run(const std::string& bytes) {
  if (bytes.size() > 255) std::abort();
  return char(uint8_t(bytes.size())) + bytes;
}

// Entity operation programs for fuzz_world: one byte chooses the operation
// (its value modulo 21), the bytes after it its operands (see the target).
void WorldPrograms() {
  const std::string dir = Folder("fuzz_world");
  auto ops = [](std::initializer_list<int> bytes) {
    std::string program;
    for (int b : bytes) program += char(uint8_t(b));
    return program;
  };
  // Records written by a world's own entities: a crate, a lid that follows
  // it on joint 2 and lives on without it, each with values apart from
  // the defaults.
  World source;
  Entity* crate = source.CreateEntity(0, "crate.dat", "crate", 2.0f);
  Entity* lid = source.CreateEntity(0, "lid.dat", "door");
  source.AddEntity(crate);
  source.AddEntity(lid);
  crate->RegisterChild(lid, true, 2);
  lid->killWithParent = false;
  crate->SetPosition(Vector(4, 0, 2));
  lid->SetPosition(Vector(0, 1, 0));
  crate->timeToDie = 30.0f;
  crate->flags |= 0x80;
  lid->gunPass = 7;
  lid->demonic = true;
  const std::string crateRecord = EntityRecord([&](GFile* f) { return crate->SaveEntity(f); });
  const std::string lidRecord = EntityRecord([&](GFile* f) { return lid->SaveEntity(f); });
  const std::string crateFrame = EntityRecord([&](GFile* f) { return crate->DemoWriteEntity(f); });
  const std::string lidFrame = EntityRecord([&](GFile* f) { return lid->DemoWriteEntity(f); });
  const std::string crateCreation = EntityRecord([&](GFile* f) { return crate->DemoWriteFull(f); });
  const std::string lidCreation = EntityRecord([&](GFile* f) { return lid->DemoWriteFull(f); });
  // Save-game records read into a world that holds entities at their ids
  // (the record's entity takes the place of the one there), then an
  // entity's own record cut after 20 bytes and whole.
  Write(dir + "records", ops({0, 0x80, 0, 0, 0x81, 1, 0, 0x82, 2, 3, 0, 1, 0, 14}) +
                             Run(crateRecord) + ops({14}) + Run(lidRecord) +
                             ops({15, 0, 20, 15, 0, 37}));
  // Demo frames for entity 1 (the crate's, then the lid's, which attaches it
  // to entity 1's id, itself) and for no entity, then creation records
  // placed at ids 2 and 40.
  Write(dir + "demo", ops({0, 0x80, 0, 0, 0x81, 1, 16, 1}) + Run(crateFrame + lidFrame) +
                          ops({16, 0}) + Run(lidFrame + crateFrame) + ops({16, 3}) +
                          Run(lidFrame) + ops({17, 2, 0}) + Run(crateCreation) +
                          ops({17, 40, 0}) + Run(lidCreation));
  // Create placed entities named a, b, door; parent b under a and door
  // under b; move a; tick; delete a with its children.
  Write(dir + "hierarchy", ops({0, 0x80, 0,  0, 0x81, 1, 0,  0x82, 2, 3, 0,  1, 1, 3, 1, 2, 0xFE,
                                4, 0,    10, 0, 20,   0, 30, 0,    9, 3, 16, 0, 8, 6, 0, 8}));
  // Time to die with and without flag 0x10, delayed deletion twice, ids
  // moved by records, direct destruction, release.
  Write(dir + "lifetime",
        ops({0, 0x80, 0, 0, 0x81, 1,  0, 0x83, 2, 9, 0, 16, 0, 32, 9, 1, 16,   1, 32, 7, 2,
             7, 2,    6, 2, 8,    11, 0, 40,   0, 0, 0, 12, 1, 13, 1, 0, 0x80, 0, 13, 0}));

  // A dynamic spot light with a projector and a corona, each with entity
  // values apart from the defaults, their records from the class's tag on
  // (the world's loader reads the head before it: kind, two empty names,
  // scale, creation flag) read into the world as a light (18, 0) and a
  // billboard (18, 1), then cut inside the light's own block and the
  // billboard's (15 on ids 3 and 4, where the records put them).
  const size_t head = 4 + 4 + 4 + 4 + 1;
  auto* lamp = new Light;
  source.AddEntity(lamp);
  lamp->SetType(Light::kSpot);
  lamp->SetFalloff(2.0f);
  lamp->SetRadius(6.0f);
  lamp->colour = 0xFFFFC070;
  lamp->intensity = 1.5f;
  lamp->SetDirection(Vector(0, -1, 0));
  lamp->SetConeAngleCos(0.7f);
  lamp->SetProjectorTexture("grid.tga");
  lamp->EnableDynamic(true);
  lamp->aux1 = 3;
  lamp->SetPosition(Vector(5, 3.2f, 6));
  auto* glow = new Billboard;
  source.AddEntity(glow);
  glow->SetCorona(true);
  glow->blendMode = 2;
  glow->colour = 0xFFD090;
  glow->maxAlpha = 0.7f;
  glow->nearSize = glow->farSize = 0.15f;
  glow->timeToDie = 12.0f;
  glow->SetPosition(Vector(5, 3.2f, 6));
  const std::string lampRecord =
      EntityRecord([&](GFile* f) { return lamp->SaveEntity(f); }).substr(head);
  const std::string glowRecord =
      EntityRecord([&](GFile* f) { return glow->SaveEntity(f); }).substr(head);
  Write(dir + "light-and-corona", ops({18, 0}) + Run(lampRecord) + ops({18, 1}) +
                                      Run(glowRecord) + ops({15, 2, 70, 15, 3, 90}));

  // A moved and turned level mesh (unnamed, as the head above counts) with
  // its texture names and a sound that replays, each with entity values
  // apart from the defaults: the mesh's record from its tag on (18, 2), the
  // sound's whole (18, 3: it holds its own file position), then each cut
  // inside its own part (15 on ids 5 and 6, where the records put them).
  auto* crateMesh = new WorldMesh;
  source.AddEntity(crateMesh);
  crateMesh->SetPositionAndRotation(Vector(2, 0, 4), Quaternion(0.8f, 0.0f, 0.6f, 0.0f));
  crateMesh->detailSlot.name = "grain";
  crateMesh->normalMapName = "crate_n";
  crateMesh->cubeMapName = "sky_c";
  crateMesh->aux2 = 5;
  auto* hum = new Sound;
  hum->name = "hum;buzz";
  source.AddEntity(hum);
  hum->Setup3D("hum;buzz", 2, 20, 4, 1, true);
  hum->volumePercent = 60;
  hum->timeToDie = 40.0f;
  const std::string meshRecord =
      EntityRecord([&](GFile* f) { return crateMesh->SaveEntity(f); }).substr(head);
  const std::string humRecord = EntityRecord([&](GFile* f) { return hum->SaveEntity(f); });
  Write(dir + "mesh-and-sound", ops({18, 2}) + Run(meshRecord) + ops({18, 3}) + Run(humRecord) +
                                    ops({15, 4, 80, 15, 5, 110}));

  // The target's figure (tests/support/FigureFiles.h) running on top of a
  // walk whose movement curve is made, one shape hidden, made by the program
  // (21: a placed model "a" of scale 1), then its save record from the tag
  // on (19), its demo frame played into it (16) and its creation record
  // (20); then its own record cut inside the layers (15).
  const std::string figureData = "/tmp/vex-fuzz-seeds-figure-" + std::to_string(getpid());
  std::string message;
  if (!WriteTestFigure(figureData, message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
  }
  SetDataFolder((figureData + "/").c_str());
  World figures;
  Model* walker = figures.CreateEntity(kEntityModel, kTestFigureName, "a")->AsModel();
  if (!walker || !walker->GetMesh()) std::abort();
  figures.AddEntity(walker);
  const int walk = walker->LoadAnimation("walk", true, -1);
  const int run = walker->LoadAnimation("run", false, -1);
  walker->SetAnimationMovementCurve(walk, "ROOOT", 4);
  walker->ActivateAnimation(walk, true, 1.0f, 0.0f, false);
  figures.Tick(0.3f);
  walker->ActivateAnimation(run, false, 1.5f, 0.5f, false);
  figures.Tick(0.2f);
  walker->SetMeshVisibility("b", false);
  const std::string walkerRecord = EntityRecord([&](GFile* f) { return walker->SaveEntity(f); });
  const size_t walkerHead = 4 + 4 + 4 + 4 + 2 + 4 + 1;  // "fig" and "a"
  const std::string walkerFrame =
      EntityRecord([&](GFile* f) { return walker->DemoWriteEntity(f); });
  const std::string walkerCreation =
      EntityRecord([&](GFile* f) { return walker->DemoWriteFull(f); });
  SetDataFolder(nullptr);
  RemoveTestFigure(figureData);
  Write(dir + "model", ops({21, 0x80, 4, 1, 19}) + Run(walkerRecord.substr(walkerHead)) +
                           ops({16, 1}) + Run(walkerFrame) + ops({20}) + Run(walkerCreation) +
                           ops({15, 0, 120}));

  // A decal of one whole triangle on a floor and a trail of three nodes
  // let go by its parent, each with values apart from the defaults, their
  // records from the class's tag on read into the world as a decal (18, 4)
  // and a trail (18, 5). Kept short: a record's run holds 255 bytes.
  DecalEffect markDefinition;
  markDefinition.cutTris = false;
  markDefinition.lifeTime = 9.0f;
  WorldMesh* floor = levelmesh::Make("floor", {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}}, {0, 2, 1});
  source.AddEntity(floor);
  auto* mark = new Decal(&markDefinition);
  source.AddEntity(mark);
  mark->Spawn(floor, Vector(1, 0, 1), Vector(0, -1, 0));
  mark->Tick(8.5f);
  TrailEffect smokeDefinition;
  smokeDefinition.width = 0.5f;
  auto* smoke = new Trail(&smokeDefinition);
  source.AddEntity(smoke);
  Entity* carrier = source.CreateEntity(0, "carrier.dat", "carrier");
  source.AddEntity(carrier);
  smoke->AttachToBones(carrier, DynamicArray<String>());
  for (int i = 1; i <= 3; ++i) {
    carrier->SetPosition(Vector(float(i), 1, 0));
    smoke->Tick(0.1f);
  }
  carrier->UnregisterChild(smoke);
  smoke->colour = 0x80FFFFFF;
  const std::string markRecord =
      EntityRecord([&](GFile* f) { return mark->SaveEntity(f); }).substr(head);
  const std::string smokeRecord =
      EntityRecord([&](GFile* f) { return smoke->SaveEntity(f); }).substr(head);
  Write(dir + "decal-and-trail", ops({18, 4}) + Run(markRecord) + ops({18, 5}) + Run(smokeRecord));
  // The definitions go before the world that holds their entities.
  source.Release();
}

// ---------------------------------------------------------------- models

// The model tool's sample figure (data/models/biped.txt, run from the source
// tree's root) and a small one at the format's edges (two roots, a blended
// cylinder, a clip of one key): fuzz_model takes the model files, fuzz_hke
// the figure's ragdoll scene, and fuzz_animation the clips behind the byte that chooses looping and the
// movement curve's flags.
void Models(const std::string& scratch) {
  const auto build = [](const std::string& name, const std::string& text) {
    modeltool::ModelFiles files;
    std::string message;
    if (!modeltool::BuildModel(name, text, files, message)) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), message.c_str());
      std::abort();
    }
    return files;
  };
  const std::string biped = ReadSource("data/models/biped.txt");
  const modeltool::ModelFiles figure = build("biped", biped);
  const modeltool::ModelFiles small = build("small",
                                            "joint root - 0 1 0\n"
                                            "joint spine root 0 0.5 0\n"
                                            "joint other - 1 0 0\n"
                                            "shape a_water_2sided t\n"
                                            "box root 0 0 0 1 1 1\n"
                                            "cylinder spine root=0.5,other=0.5 0 0 1 0 1 3\n"
                                            "clip still 1 1\n"
                                            "turn spine z 45\n"
                                            "clip sway 0.5 2\n"
                                            "move root 0 0 0 0.1 0 0\n"
                                            "turn spine x 0 10\n");
  const std::string models = Folder("fuzz_model");
  Write(models + "biped.zjmdl", figure.package);
  // The figure's ragdoll scene: fuzz_hke reads it as a ragdoll too.
  Write(Folder("fuzz_hke") + "biped-ragdoll.txt.hke", figure.scene);
  // The figure's ragdoll settings, every key of some of its bodies as the
  // configuration writer writes them (sections in other cases, -1 leaving
  // the scene's mass), and values that are no numbers or no masses.
  const std::string settings = Folder("fuzz_rde");
  Write(settings + "biped.rde", figure.settings);
  ConfigFile every;
  const char* const keys[] = {"Mass", "LinearDamping", "AngularDamping", "Friction", "Restitution"};
  const char* const bodies[] = {"root", "SPINE", "Head", "knee_l"};
  const char* const values[] = {"12.5", "0.2", "0.3", "1.5", "0.25", "-1", "0"};
  int at = 0;
  for (const char* body : bodies)
    for (const char* key : keys) every.AddOption(body, key, values[at++ % 7]);
  every.Save((scratch + "/every.rde").c_str());
  Write(settings + "every-key.rde", Read(scratch + "/every.rde"));
  Write(settings + "edges.rde",
        "[root]\r\nMass = -2\r\nFriction = nan\r\n[spine]\r\nMass = 1e39\r\n"
        "LinearDamping = inf\r\nRestitution = 0x1p3\r\n[head]\r\nAngularDamping = \r\n"
        "Mass = 3.4e38\r\n[no_such_body]\r\nMass = 5\r\n");
  Write(models + "small.zjmdl", small.package);
  const std::string clips = Folder("fuzz_animation");
  const char loopX = char(1 | 1 << 1), once = 0, loopAll = char(1 | 15 << 1);
  for (const auto& [clip, bytes] : figure.clips)
    Write(clips + "biped." + clip, std::string(1, clip == "walk" ? loopX : loopAll) + bytes);
  for (const auto& [clip, bytes] : small.clips) Write(clips + "small." + clip, std::string(1, once) + bytes);
}

// ---------------------------------------------------------------- movies

// Clips of the movie tool's writer (MPEG-4 in AVI), small: silent, with a
// mono and a stereo tone, with key frames far apart and every frame a key.
void Movies(const std::string& scratch) {
  struct Clip {
    const char* name;
    moviewrite::ClipSpec spec;
  };
  moviewrite::ClipSpec silent;
  silent.width = 32;
  silent.height = 24;
  silent.frameCount = 6;
  silent.framesPerSecond = 12;
  silent.keyInterval = 6;
  moviewrite::ClipSpec mono = silent;
  mono.width = 48;
  mono.height = 32;
  mono.toneHertz = 440;
  mono.sampleRate = 8000;
  moviewrite::ClipSpec stereo = silent;
  stereo.keyInterval = 1;
  stereo.frameCount = 3;
  stereo.toneHertz = 220;
  stereo.sampleRate = 11025;
  stereo.soundChannels = 2;
  const std::string dir = Folder("fuzz_movie");
  for (const Clip& clip : {Clip{"silent.avi", silent}, Clip{"mono.avi", mono},
                           Clip{"stereo-keys.avi", stereo}}) {
    const std::string path = scratch + "/" + clip.name;
    std::string error;
    const moviewrite::ClipSpec& spec = clip.spec;
    if (!moviewrite::WriteClip(
            path, spec,
            [&](int frame, uint8_t* pixels) {
              moviewrite::PaintNumberedFrame(frame, spec.width, spec.height, pixels);
            },
            &error)) {
      std::fprintf(stderr, "make_fuzz_seeds: %s: %s\n", clip.name, error.c_str());
      std::exit(1);
    }
    Write(dir + clip.name, Read(path));
  }
}

// ---------------------------------------------------------------- fonts

// Small TrueType fonts of the test-side writer: short glyph offsets, and
// long ones with a glyph's instructions.
void Fonts() {
  const std::string dir = Folder("fuzz_font");
  Write(dir + "short.ttf", truetype::WriteFont());
  truetype::FontSpec hinted;
  hinted.longOffsets = true;
  hinted.instructions = true;
  Write(dir + "long-hinted.ttf", truetype::WriteFont(hinted));
}

// ---------------------------------------------------------------- shaders

// The sample game's shader files (run from the source tree's root), each
// behind the byte that chooses its reader: 0 script, 1 shader, 2 effect.
void Shaders() {
  const std::string dir = Folder("fuzz_shaders");
  const struct {
    char reader;
    const char* file;
  } files[] = {{0, "data/shaders/scripts/default.shader"},
               {0, "data/shaders/scripts/hud.shader"},
               {0, "data/shaders/scripts/models.shader"},
               {1, "data/shaders/palskin.vso"},
               {1, "data/shaders/ntu.vso"},
               {1, "data/shaders/water.pso"},
               {2, "data/shaders/effects/world.fxo"}};
  for (const auto& f : files) {
    const std::string bytes = ReadSource(f.file);
    const std::string name = f.file;
    Write(dir + name.substr(name.rfind('/') + 1), std::string(1, f.reader) + bytes);
  }
  // Every statement once, against the grammar's edges.
  Write(dir + "statements.shader",
        std::string(1, 0) +
            "shader<nv20> m copy base { setflag trans pass copy previous { depthtest false "
            "alphatest = true specular 1 depthfunc greater alpharef 300 stencilfailop invert "
            "blend add cull cw fill lines texop[0] = texture modulate diffuse texop[0].a = "
            "texture texgen[1] = normal worldspace texenv[1] = clamp point tile[0] = 2 2 "
            "pan[1] = 0.5 0 rot[2] = 1 mat[3] = 1 0 0 0 0 1 0 0 xform[0] = $blendxform "
            "coordIndex[2] = tc 1 color = ( 1 , 0.5 , 0 , 1 ) map[0] = $colormap map[1] = "
            "\"walls/brick\" vshader = ntu def 3c2 , 3c fshader = null fx = t def tu2 "
            "target = $fbtex1 } } // a comment\n");
}

// fuzz_demo: a recording of billboards that appear, move, leave the view
// and go, under a map name, and the same cut after its first frame.
void DemoFiles(const std::string& scratch) {
  const std::string dir = Folder("fuzz_demo");
  char saved[4096];
  const std::string demo = scratch + "/demo";
  if (!getcwd(saved, sizeof saved) || mkdir(demo.c_str(), 0700) != 0 ||
      !fuzzdemo::MakeTree(demo) || chdir((demo + "/Bin").c_str()) != 0)
    std::abort();
  GScript.Release();
  if (!fuzzdemo::StartScripts() || !GScript.DoBuffer("SeedMap = 'level1'", "=seed")) std::abort();
  {
    World world;
    Camera camera;
    DemoRecording2 recorder;
    recorder.sources = {&world, &camera, fuzzdemo::Clock};
    recorder.StartRecording("seed");
    recorder.Update();
    Entity* a = world.CreateEntity(kEntityBillboard, "flare", "a", 1.0f, false);
    Entity* b = world.CreateEntity(kEntityBillboard, "flare", "b", 1.0f, false);
    world.AddEntity(a);
    world.AddEntity(b);
    for (int i = 0; i < 6; ++i) {
      a->SetPosition(Vector(float(i), 1, 2));
      camera.SetPosition(Vector(0, float(i), 0));
      if (i == 2) b->EnableDraw(false);
      if (i == 4) world.DeleteEntity(b);
      fuzzdemo::gNow += 40;
      recorder.Update();
    }
    recorder.Stop();
  }
  const std::string recorded = Read("../Recordings/seed.zjd");
  Write(dir + "recorded", recorded);
  Write(dir + "cut", recorded.substr(0, recorded.size() / 2));
  GScript.Release();
  if (chdir(saved) != 0) std::abort();
}

int main(int argc, char** argv) {
  WireEngine();
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
    return 2;
  }
  gRoot = argv[1];
  mkdir(gRoot.c_str(), 0777);
  const std::string scratch = Scratch();
  Packs(scratch);
  Zips(scratch);
  ObjectPackages();
  Levels(scratch);
  SaveGames();
  ConfigFiles(scratch);
  SubtitleFiles();
  EmitterFiles(scratch);
  EffectDefinitions(scratch);
  Scripts();
  CommandLines();
  Strings();
  ScriptData();
  UpdaterIndex();
  Messages(scratch);
  WalkMaps(scratch);
  PathFloors(scratch);
  FirstPathfinderFiles();
  Images();
  PhysicsScenes();
  CollisionCaches();
  PhysicsObjectRecords();
  MovementRecordings();
  NetworkPrograms();
  QueryPrograms();
  InputPrograms();
  WorldPrograms();
  Models(scratch);
  Movies(scratch);
  Fonts();
  Shaders();
  DemoFiles(scratch);
  std::system(("rm -rf '" + scratch + "'").c_str());
  return 0;
}

#pragma once
// ShaderScriptParser: reads one shader script (".shader") into materials of
// its material system.
//
// Grammar (tokens as ScriptTokenizer reads them):
//
//   file        := { anything | "shader" definition }
//   definition  := [ "<" class ">" ] name [ "copy" source ] "{" body "}"
//   body        := { "pass" [ "copy" "previous" ] "{" statement... "}"
//                  | "setflag" ( "trans" | "warp" | "reflect" | "refract"
//                              | "water" ) | other words }
//
// Every token of a definition is tested for its delimiter before its text:
// '{' raises the depth and '}' lowers it, so a word written directly against
// a brace counts as that brace (and "pass{" starts no pass). At depth 0 a
// word is the material's name, at depth 1 the words above act once a name is
// known, at depth 2 every word starts a pass statement of the pass started
// last. A statement that fails ends the definition and the file; so does the
// end of the text inside a definition (the definition is dropped, those
// before it stay).
//
// Hardware classes: "tnl" 1, "nv20" 2, "nv25" 3, "r200" 4, "nv30" 5, "nv40"
// 6; another word requires nothing. A definition is kept only when no
// material of its name exists yet, the device's class is at least the one it
// requires and its copy source (if any) exists: the first definition of a
// name that the device can draw wins.
//
// "copy source" makes the material a copy of a defined one (flags, passes,
// pass count, references); a pass of a copied material then changes the
// copied pass of that number instead of starting afresh. A new pass of a
// material that is no copy starts with no stages in use, eight stages of
// unit -1 with both operations disabled, the "ntu" vertex shader and no
// pixel shader; "pass copy previous" copies the pass before it instead.
//
// Statements (values after an optional "="; N a unit number; a stage
// statement acts on the stage of unit N, made at the next free index when
// there is none, or on nothing when all eight are in use; the device draws
// units 0 to 7 and skips stages of others):
//
//   depthtest, depthwrite, colorwrite, alphawrite, stenciltest, alphatest,
//   lighting v     test flag 1, 2, 4, 8, 16, 32, 128 set ("true", "1") or
//                  cleared ("false", "0")
//   specular v     extra flag 2 likewise
//   depthfunc, alphafunc, stencilfunc f      comparison (ParseCompare)
//   alpharef, stencilref, stencilmask n      low 8 bits of the integer
//   stencilfailop, stencilzfailop, stencilpassop o  (ParseStencilOp)
//   blend b, cull c, fill f
//   texop[N] = w, texop[N].a = w (".alpha" too)    "disable" 1, "diffuse"
//                  3, "color" 4; "texture" op arg stores both, "texture"
//                  alone 2
//   texgen[N] = w...    generation words ORed into the coordinates, kind 4
//   texenv[N] = w...    address and filter words in any order
//   tile[N] = u v, pan[N] = u v, rot[N] = s, mat[N] = a b c d e f g h
//                  the stage's own animation (kind 3, mode 2)
//   xform[N] = $alphaxform | $blendxform | $detailxform | $identity | $proj
//              | $none      (without "$" the statement fails)
//   coordIndex[N] = x k    k into the coordinate set (x is skipped)
//   color = ( r , g , b , a )    the colour constant (fails without the
//                  parentheses and commas)
//   map[N] = name | $colormap ... $fbtex2 | $normcubemap | $attenmap | $notex
//   vshader = NTU | TU2 | fixedPos | fixedSimple | fixedTU2 | fixedNTU
//            | file [def format [, format]]   (a file: "shaders/file.vso")
//   fshader = 0 | null | file                 ("shaders/file.pso")
//   fx = technique [def format [, format]]    an effect technique's shaders
//   target = $fb | $fbtex1 | $fbtex2
//   anything else is ignored
//
// After a kept definition every pass with 1 to 7 stages whose last stage
// still computes a colour (or alpha) gets a stage for the next unit that
// disables it, and a pass drawn with a vertex shader other than the four
// fixed-function ones loses the low four bits of its stages' transform
// kinds (a vertex shader computes its own coordinates).
//
// Decisions of ours where the format leaves room: "//" starts a comment
// running to the end of the line; a stage made for unit N reads coordinate
// set N (the low three bits of N); a fifth pass and a ninth stage change
// nothing, with one message for the definition; a token longer than 257
// characters ends the file with a message; a statement's number that is not
// finite is no number. Definitions without a name are dropped.

#include <cstdint>

#include "core/base/String.h"
#include "render/materials/MaterialSystem.h"
#include "render/materials/ScriptTokenizer.h"

class ShaderScriptParser final : public ScriptTokenizer {
 public:
  // Scripts larger than this are refused.
  static constexpr int kMaxScriptBytes = 16 * 1024 * 1024;

  ShaderScriptParser(MaterialSystem& owner, const String& path) : owner_(owner), path_(path) {}

  // Reads the text's definitions into the owner's material map.
  void Parse(const char* bytes, int size);

 private:
  // One definition after the word "shader"; false when the file ends with
  // it (end of the text, a failed statement).
  bool Definition();
  bool Statement(MaterialPass& pass);
  void Finish(Material& material);

  // Statement helpers.
  bool Next() { return NextToken() != 0; }
  bool IsWord(const char* word) const;
  // Reads a delimiter alone when it is next; else puts the token back.
  bool Skip(char delimiter);
  // "[N]": the unit, or kNoUnit when no number is written or the number is
  // no unit (below 0 or past kMaxUnit).
  static constexpr int kNoUnit = INT32_MIN;
  static constexpr int kMaxUnit = 255;
  int Unit();
  // The stage of the unit in the pass, or -1 (noting a full pass once).
  int Stage(MaterialPass& pass, int unit);
  // The next word as a number; false (the token put back) when the next
  // token is no number.
  bool Number(float& value);
  bool Integer(long& value);
  bool Shader(MaterialPass& pass, bool vertex);
  bool Effect(MaterialPass& pass);
  bool Declaration(StreamDef& declaration, bool& failed);
  void Map(MaterialPass& pass, int stage);
  void Note(const char* what);

  MaterialSystem& owner_;
  String path_;
  String name_;
  bool notedPasses_ = false;
  bool notedStages_ = false;
};

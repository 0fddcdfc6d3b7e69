// Textures of the OpenGL device: what each texture kind becomes, render
// targets and their framebuffer, copies of the back buffer, and locking.
//
//   kind            becomes
//   0, file bytes   (and no surface size) the image the engine's decoder
//                   reads from them (DDS, TGA, BMP), made smaller by the
//                   quality value of its class; DXT surfaces go up as they
//                   are where the driver has S3TC and are decompressed
//                   otherwise; an image without mip levels gets a full chain
//   0, 1, blank     (a surface size, or flags 0x800 or 0x1000 without file
//                   bytes) an RGBA texture (kind 1: cube map) of the surface
//                   size, one level, holding the record's bytes where they
//                   are its 32-bit texels (EngineTexels), else zeroed: as
//                   the null module keeps it
//   1               the decoded cube map, likewise
//   19              a cube-map render target of the surface width
//   20, 21          render targets of the surface size
//   22              the normalisation cube map: each texel holds its
//                   direction, (x, y, z) * 0.5 + 0.5 in red, green, blue
//
// Every texture is stored top row first, as the engine's images are, so
// texture coordinates need no change. Render targets have one level and get
// a depth-stencil buffer of their own when they first need one.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/image/Image.h"
#include "rendmod/gl/GlDevice.h"

namespace {

GLenum FaceTarget(const GlTexture& texture, int face) {
  return texture.glTarget == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)
                                                 : GL_TEXTURE_2D;
}

// The direction a texel of a cube face stands for (OpenGL's face layout,
// which Direct3D shares), for s and t from -1 to 1.
void CubeDirection(int face, float s, float t, float out[3]) {
  switch (face) {
    case 0:
      out[0] = 1, out[1] = -t, out[2] = -s;
      break;
    case 1:
      out[0] = -1, out[1] = -t, out[2] = s;
      break;
    case 2:
      out[0] = s, out[1] = 1, out[2] = t;
      break;
    case 3:
      out[0] = s, out[1] = -1, out[2] = -t;
      break;
    case 4:
      out[0] = s, out[1] = -t, out[2] = 1;
      break;
    default:
      out[0] = -s, out[1] = -t, out[2] = -1;
      break;
  }
}

}  // namespace

GlTexture* GlDevice::LiveTexture(const Texture* texture) {
  if (!texture || texture->handle <= 0 || texture->handle > int(textures_.size())) return nullptr;
  GlTexture& made = textures_[size_t(texture->handle) - 1];
  return made.live ? &made : nullptr;
}

namespace {

// Makes the texture object and its storage (one level, every face), from
// pixels (4 bytes a texel, faces in turn) or zeroed. False when the driver
// refuses.
bool AllocateRgba(GlState& gl, GlTexture& made, const uint8_t* pixels) {
  glGenTextures(1, &made.id);
  gl.BindTextureToEdit(made.glTarget, made.id);
  glTexParameteri(made.glTarget, GL_TEXTURE_MAX_LEVEL, 0);
  const size_t face = size_t(made.width) * size_t(made.height) * 4;
  for (int f = 0; f < made.faces; ++f)
    glTexImage2D(FaceTarget(made, f), 0, GL_RGBA8, made.width, made.height, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, pixels ? pixels + face * size_t(f) : nullptr);
  made.memory = int64_t(face) * made.faces;
  return glGetError() == GL_NO_ERROR;
}

}  // namespace

bool GlDevice::MakeBlankTexture(GlTexture& made, const Texture& texture, int width, int height,
                                bool cube) {
  made.glTarget = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  made.faces = cube ? 6 : 1;
  made.width = width;
  made.height = height;
  // The copy Lock hands out starts as the texture does.
  const size_t size = size_t(width) * size_t(height) * 4 * size_t(made.faces);
  if (const uint8_t* texels = EngineTexels(texture, size))
    made.pixels.assign(texels, texels + size);
  else
    made.pixels.assign(size, 0);
  return AllocateRgba(gl_, made, made.pixels.data());
}

bool GlDevice::MakeTargetTexture(GlTexture& made, int width, int height, bool cube) {
  made.target = true;
  made.glTarget = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  made.faces = cube ? 6 : 1;
  made.width = width;
  made.height = height;
  return AllocateRgba(gl_, made, nullptr);
}

bool GlDevice::MakeNormalizationCube(GlTexture& made, int width) {
  made.glTarget = GL_TEXTURE_CUBE_MAP;
  made.faces = 6;
  made.width = made.height = width;
  std::vector<uint8_t> pixels(size_t(width) * size_t(width) * 4 * 6);
  uint8_t* out = pixels.data();
  for (int face = 0; face < 6; ++face) {
    for (int y = 0; y < width; ++y) {
      for (int x = 0; x < width; ++x, out += 4) {
        float d[3];
        CubeDirection(face, (float(x) + 0.5f) / float(width) * 2.0f - 1.0f,
                      (float(y) + 0.5f) / float(width) * 2.0f - 1.0f, d);
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        auto byte = [&](float v) {
          return uint8_t(std::lround((v / length * 0.5f + 0.5f) * 255.0f));
        };
        out[0] = byte(d[2]);
        out[1] = byte(d[1]);
        out[2] = byte(d[0]);
        out[3] = 255;
      }
    }
  }
  return AllocateRgba(gl_, made, pixels.data());
}

void GlDevice::CreateDeviceTexture(Texture* texture) {
  if (!texture) return;
  texture->handle = -1;
  if (!Ready() || textures_.size() >= size_t(INT32_MAX - 1)) return;
  ClearPendingErrors("CreateDeviceTexture");
  GlTexture made;
  made.kind = texture->kind;
  made.flags = texture->flags;
  int width = texture->surfaceWidth, height = texture->surfaceHeight;
  if (width > 0 && height <= 0) height = width;
  // A size given wins over file bytes: blank textures carry their texels.
  const bool blank = (texture->flags & (kTexBlank32 | kTexBlank)) != 0 || width > 0;
  auto sized = [&](int w, int h) {
    if (w > 0 && h > 0 && w <= record.maxTextureSize && h <= record.maxTextureSize) return true;
    Report("CreateDeviceTexture: a texture of " + std::to_string(w) + " x " + std::to_string(h) +
           " is beyond what the driver makes");
    return false;
  };
  bool ok = false;
  switch (texture->kind) {
    case kTextureTarget19:
      ok = sized(width, width) && MakeTargetTexture(made, width, width, true);
      break;
    case kTextureTarget20:
    case kTextureTarget21:
      ok = sized(width, height) && MakeTargetTexture(made, width, height, false);
      break;
    case kTextureNormalCube:
      if (width <= 0) width = 128;
      ok = sized(width, width) && MakeNormalizationCube(made, width);
      break;
    case kTextureImage:
    case kTextureCube:
      if (blank && !DecodesFileBytes(*texture))
        ok = sized(width, height) &&
             MakeBlankTexture(made, *texture, width, height, texture->kind == kTextureCube);
      else
        ok = MakeImageTexture(made, *texture);
      if (ok) {
        texture->naturalWidth = made.naturalWidth;
        texture->naturalHeight = made.naturalHeight;
      }
      break;
    default:
      Report("CreateDeviceTexture: texture kind " + std::to_string(texture->kind) + " is unknown");
      break;
  }
  if (!ok) {
    if (made.id) {
      Report("CreateDeviceTexture: the driver refuses a texture of " + std::to_string(made.width) +
             " x " + std::to_string(made.height));
      DeleteTexture(made);
    }
    return;
  }
  ++record.frame.uploads;
  record.frame.uploadedBytes += made.memory;
  made.live = true;
  textures_.push_back(std::move(made));
  const GlTexture& kept = textures_.back();
  texture->handle = int(textures_.size());
  texture->imageWidth = kept.width;
  texture->imageHeight = kept.height;
  texture->formatSize = int32_t(std::min<int64_t>(kept.memory, INT32_MAX));
  UpdateMemoryStats();
}

namespace {

GLenum CompressedFormat(image::Format format) {
  switch (format) {
    case image::Format::kDXT1:
      return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case image::Format::kDXT3:
      return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    default:
      return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  }
}

int FullChain(int width, int height) {
  int levels = 1;
  while ((width | height) >> levels) ++levels;
  return levels;
}

}  // namespace

bool GlDevice::MakeImageTexture(GlTexture& made, const Texture& texture) {
  if (!texture.fileBytes || texture.fileSize <= 0) {
    Report("CreateDeviceTexture: an image texture without file bytes or a size");
    return false;
  }
  const int quality = texture.qualityClass >= 0 && texture.qualityClass < 4
                          ? textureQuality[texture.qualityClass]
                          : 0;
  image::DecodeOptions options;
  options.keepCompressed = record.s3tc && !record.config.softwareDxt;
  image::ImageInfo natural;
  image::Image picture;
  const image::Result decoded =
      image::DecodeTexture({texture.fileBytes, size_t(texture.fileSize)},
                           texture.kind == kTextureCube, quality, picture, options, &natural);
  if (decoded != image::Result::kOk) {
    // An empty String holds no text at all.
    const char* path = texture.path.AsChar() ? texture.path.AsChar() : "a texture without a path";
    Report(std::string("CreateDeviceTexture: ") + path + ": " + image::ResultText(decoded));
    return false;
  }
  if (picture.width > record.maxTextureSize || picture.height > record.maxTextureSize) {
    Report("CreateDeviceTexture: a texture of " + std::to_string(picture.width) + " x " +
           std::to_string(picture.height) + " is beyond what the driver makes");
    return false;
  }
  made.glTarget = picture.faces == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  made.faces = picture.faces;
  made.width = picture.width;
  made.height = picture.height;
  made.naturalWidth = natural.width;
  made.naturalHeight = natural.height;
  made.compressed = picture.format != image::Format::kBGRA8;
  made.format = picture.format;
  glGenTextures(1, &made.id);
  gl_.BindTextureToEdit(made.glTarget, made.id);
  // Pictures without mip levels get them made; DXT ones keep what they have.
  const bool generate = picture.levels == 1 && !made.compressed;
  made.levels = generate ? FullChain(made.width, made.height) : picture.levels;
  glTexParameteri(made.glTarget, GL_TEXTURE_MAX_LEVEL, made.levels - 1);
  made.memory = 0;
  for (int face = 0; face < picture.faces; ++face) {
    for (int level = 0; level < picture.levels; ++level) {
      const GLenum target = FaceTarget(made, face);
      const int w = picture.LevelWidth(level), h = picture.LevelHeight(level);
      const size_t size = picture.LevelSize(level);
      if (made.compressed)
        glCompressedTexImage2D(target, level, CompressedFormat(picture.format), w, h, 0,
                               GLsizei(size), picture.Surface(face, level));
      else
        glTexImage2D(target, level, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     picture.Surface(face, level));
      made.memory += int64_t(size);
    }
  }
  if (generate) {
    glGenerateMipmap(made.glTarget);
    made.memory += made.memory / 3;
  }
  return glGetError() == GL_NO_ERROR;
}

void GlDevice::DeleteTexture(GlTexture& texture) {
  if (texture.id) {
    glDeleteTextures(1, &texture.id);
    gl_.ForgetTexture(texture.id);
    // Only the bound framebuffer lets go of a deleted texture by itself.
    if (attachedColor_ == texture.id) attachedColor_ = 0, attachedFace_ = -1;
  }
  if (texture.depth) {
    glDeleteRenderbuffers(1, &texture.depth);
    if (attachedDepth_ == texture.depth) attachedDepth_ = 0;
  }
  texture.id = texture.depth = 0;
}

GLuint GlDevice::DepthFor(GlTexture& texture) {
  if (!texture.depth) {
    glGenRenderbuffers(1, &texture.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, texture.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, texture.width, texture.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    texture.memory += int64_t(texture.width) * texture.height * 4;
  }
  return texture.depth;
}

bool GlDevice::AttachTarget(GlTexture* color, GlTexture* depth, int face) {
  if (color->compressed) return false;  // DXT cannot be drawn into
  const int attachedFace = color->glTarget == GL_TEXTURE_CUBE_MAP ? face : -1;
  if (attachedFace >= 6) return false;
  // The depth given, else the back buffer's when it covers the target and
  // can be shared, else the target's own.
  GLuint depthBuffer = 0;
  if (depth && !depth->compressed)
    depthBuffer = DepthFor(*depth);
  else if (backDepth_ && width_ >= color->width && height_ >= color->height)
    depthBuffer = backDepth_;
  else
    depthBuffer = DepthFor(*color);
  // Injected failure: level 1, which a target never has. Nothing of such an
  // attachment is kept, so the next one is made afresh.
  const bool refuse = record.config.fail.targetFramebuffers;
  if (!refuse && attachedColor_ == color->id && attachedFace_ == attachedFace &&
      attachedDepth_ == depthBuffer)
    return attachedComplete_;
  gl_.BindFramebuffer(targetFramebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                         FaceTarget(*color, std::max(attachedFace, 0)), color->id, refuse ? 1 : 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            depthBuffer);
  attachedColor_ = refuse ? 0 : color->id;
  attachedFace_ = attachedFace;
  attachedDepth_ = depthBuffer;
  attachedComplete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  ++record.frame.targetBinds;
  return attachedComplete_;
}

void GlDevice::SetRenderTarget(Texture* color, Texture* depth, int cubeFace) {
  GlTexture* target = LiveTexture(color);
  if (!target) {
    state_.renderTarget = state_.depthTarget = 0;
    state_.cubeFace = cubeFace;
    return;
  }
  if (!Ready()) return;
  if (!AttachTarget(target, LiveTexture(depth), cubeFace)) {
    // The target in use stays: the next draw attaches it again.
    Report("SetRenderTarget: the driver cannot draw into a " + std::to_string(target->width) +
           " x " + std::to_string(target->height) + " target (face " + std::to_string(cubeFace) +
           ")");
    return;
  }
  target->target = true;
  state_.renderTarget = color->handle;
  state_.depthTarget = depth && depth->handle > 0 ? depth->handle : 0;
  state_.cubeFace = cubeFace;
  // Changing the target resets the viewport to the whole target.
  state_.viewportX = state_.viewportY = 0;
  state_.viewportWidth = target->width;
  state_.viewportHeight = target->height;
}

void GlDevice::RestoreBackBuffer() {
  state_.renderTarget = state_.depthTarget = state_.cubeFace = 0;
  state_.viewportX = state_.viewportY = 0;
  state_.viewportWidth = width_;
  state_.viewportHeight = height_;
}

bool GlDevice::CopyBackBufferToTexture(Texture* texture, WindowHandle) {
  GlTexture* made = LiveTexture(texture);
  if (!Ready() || !made || !backFramebuffer_ || made->compressed || made->glTarget != GL_TEXTURE_2D)
    return false;
  Resolve();
  // The texture alone in the target framebuffer (the next draw into a target
  // attaches that one again).
  gl_.BindFramebuffer(targetFramebuffer_);
  if (attachedColor_ != made->id || attachedFace_ != -1 || attachedDepth_ != 0) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, made->id, 0);
    // The copy writes colour only: a depth buffer an earlier target left
    // attached would cut it to that buffer's size.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    attachedColor_ = made->id;
    attachedFace_ = -1;
    attachedDepth_ = 0;
    attachedComplete_ = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    ++record.frame.targetBinds;
  }
  if (!attachedComplete_) return false;
  made->target = true;
  gl_.BindReadFramebuffer(backFramebuffer_);
  gl_.Enable(GlCap::ScissorTest, false);
  const bool same = made->width == width_ && made->height == height_;
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, made->width, made->height, GL_COLOR_BUFFER_BIT,
                    same ? GL_NEAREST : GL_LINEAR);
  if (made->levels > 1) {
    gl_.BindTextureToEdit(GL_TEXTURE_2D, made->id);
    glGenerateMipmap(GL_TEXTURE_2D);
  }
  return true;
}

unsigned char* GlDevice::LockTexture(Texture* texture, int* pitch) {
  GlTexture* made = LiveTexture(texture);
  if (!Ready() || !made || made->locked) return nullptr;
  const size_t face = size_t(made->width) * size_t(made->height) * 4;
  // Blank textures keep their copy in step until the device draws into them;
  // the others are read back (a target every time, as it is drawn into; DXT
  // blocks decompressed).
  if (made->target || made->pixels.size() != face * size_t(made->faces)) {
    made->pixels.resize(face * size_t(made->faces));
    gl_.BindTextureToEdit(made->glTarget, made->id);
    std::vector<uint8_t> blocks(
        made->compressed ? image::SurfaceSize(made->format, made->width, made->height) : 0);
    for (int f = 0; f < made->faces; ++f) {
      uint8_t* out = made->pixels.data() + face * size_t(f);
      if (!made->compressed) {
        glGetTexImage(FaceTarget(*made, f), 0, GL_BGRA, GL_UNSIGNED_BYTE, out);
        continue;
      }
      glGetCompressedTexImage(FaceTarget(*made, f), 0, blocks.data());
      image::DecompressDxt(made->format, blocks.data(), made->width, made->height, out,
                           size_t(made->width) * 4);
    }
  }
  made->locked = true;
  if (pitch) *pitch = made->width * 4;
  return made->pixels.data();
}

void GlDevice::UnlockTexture(Texture* texture) {
  GlTexture* made = LiveTexture(texture);
  if (!made || !made->locked) return;
  made->locked = false;
  if (!Ready()) return;
  const size_t face = size_t(made->width) * size_t(made->height) * 4;
  gl_.BindTextureToEdit(made->glTarget, made->id);
  if (made->compressed) {
    // What was written goes up as 32-bit texels; the levels below are made
    // again from it in that format.
    made->compressed = false;
    made->format = image::Format::kBGRA8;
    made->levels = made->levels > 1 ? FullChain(made->width, made->height) : 1;
    glTexParameteri(made->glTarget, GL_TEXTURE_MAX_LEVEL, made->levels - 1);
    for (int f = 0; f < made->faces; ++f)
      glTexImage2D(FaceTarget(*made, f), 0, GL_RGBA8, made->width, made->height, 0, GL_BGRA,
                   GL_UNSIGNED_BYTE, made->pixels.data() + face * size_t(f));
  } else {
    for (int f = 0; f < made->faces; ++f)
      glTexSubImage2D(FaceTarget(*made, f), 0, 0, 0, made->width, made->height, GL_BGRA,
                      GL_UNSIGNED_BYTE, made->pixels.data() + face * size_t(f));
  }
  if (made->levels > 1) glGenerateMipmap(made->glTarget);
  ++record.frame.uploads;
  record.frame.uploadedBytes += int64_t(face) * made->faces;
}

void GlDevice::SetTexturePriority(Texture* texture, int priority) {
  // OpenGL keeps every texture resident; the priority is only remembered.
  if (GlTexture* made = LiveTexture(texture)) made->priority = priority;
}

void GlDevice::PreloadTexture(Texture* texture) {
  // Textures are uploaded when they are made: nothing is left to load.
  if (GlTexture* made = LiveTexture(texture)) made->preloaded = true;
}

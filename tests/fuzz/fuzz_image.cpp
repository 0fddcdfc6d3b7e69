// Arbitrary bytes as a texture file: the engine's image decoder (DDS, TGA,
// BMP) reads them as every device would, whole, with DXT surfaces kept, and
// as a quality-scaled texture and cube map. A decoded image must hold exactly
// the bytes its sizes describe; a refused one must hold nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/image/Image.h"

namespace {

void Check(image::Result result, const image::Image& out) {
  if (result != image::Result::kOk) {
    if (!out.Empty() || !out.bytes.empty()) std::abort();
    return;
  }
  if (out.faces != 1 && out.faces != 6) std::abort();
  if (out.levels < 1 || out.width < 1 || out.height < 1) std::abort();
  if (out.bytes.size() != out.FaceSize() * size_t(out.faces)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  image::ImageInfo info;
  const image::Result header = image::ReadInfo(file, info);

  image::Image out;
  const image::Result whole = image::Decode(file, out);
  Check(whole, out);
  // The header check alone never accepts less than the decoder does.
  if (whole == image::Result::kOk && header != image::Result::kOk) std::abort();
  if (whole == image::Result::kOk && (out.width != info.width || out.faces != info.faces))
    std::abort();

  image::DecodeOptions keep;
  keep.keepCompressed = true;
  keep.maxLevels = 2;
  Check(image::Decode(file, out, keep), out);
  Check(image::DecodeTexture(file, false, 2, out), out);
  Check(image::DecodeTexture(file, true, 1, out, keep), out);
  return 0;
}

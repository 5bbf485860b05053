/*
 * Runs libvips operations on caller-owned 8-bit pixel buffers for the benchmarks and hands back
 * true or false, plus the packed result when asked. Each entry point wraps its input with Wrap,
 * builds one libvips operation, drops its own reference to the input and passes the output to
 * Realise, which computes the whole pipeline into a memory image. Wrapped pixels are read in
 * place, so the caller's buffer must outlive the call. Start must run before any other call.
 */
#include "bench/vips_peer.h"

#include <vips/vips.h>

#include <malloc.h>

#include <climits>
#include <cstdio>

namespace bench::vips {

namespace {

// Prints and clears the library's error messages.
void Report() {
  // libvips keeps adding messages to its error buffer until it is cleared, so clearing here makes
  // each report show only the latest failure.
  std::fprintf(stderr, "libvips: %s\n", vips_error_buffer());
  vips_error_clear();
}

VipsImage* Wrap(const uint8_t* pixels, int width, int height, int stride, int bands) {
  // The library reads rows packed: a padded stride is wrapped as a wider image and cropped.
  const int packed = width * bands;
  if (stride == packed) {
    VipsImage* image = vips_image_new_from_memory(pixels, size_t(stride) * height, width, height,
                                                  bands, VIPS_FORMAT_UCHAR);
    if (image) image->Type = bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    return image;
  }
  // A stride that is not whole pixels cannot be shown as a wider image: width 100, bands 3, stride
  // 304 fails here, while stride 306 wraps as 102 pixels wide and is cropped back to 100.
  if (stride % bands != 0) return nullptr;
  VipsImage* wide = vips_image_new_from_memory(pixels, size_t(stride) * height, stride / bands,
                                               height, bands, VIPS_FORMAT_UCHAR);
  VipsImage* cropped = nullptr;
  if (wide) wide->Type = bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
  if (wide && vips_crop(wide, &cropped, 0, 0, width, height, nullptr) != 0) cropped = nullptr;
  // The cropped image holds its own reference to the wide one, so dropping this reference leaves
  // the crop usable.
  if (wide) g_object_unref(wide);
  return cropped;
}

// Computes `image` into a memory image and drops both; out, when given, gets its pixels.
bool Realise(VipsImage* image, std::vector<uint8_t>* out = nullptr) {
  // Realise takes over the caller's reference to `image` and drops it on every path except a null
  // image.
  if (!image) return false;
  VipsImage* memory = vips_image_new_memory();
  const bool ok = vips_image_write(image, memory) == 0;
  if (!ok) Report();
  if (ok && out) {
    const auto* data = static_cast<const uint8_t*>(vips_image_get_data(memory));
    // The size covers every row, and memory images are packed, so `out` gets width x bands bytes a
    // row with no padding.
    const size_t size = VIPS_IMAGE_SIZEOF_IMAGE(memory);
    if (data) out->assign(data, data + size);
  }
  g_object_unref(memory);
  g_object_unref(image);
  return ok;
}

}  // namespace

bool Start(const char* program) {
  // Every block from the heap, none unmapped or trimmed when freed.
  mallopt(M_MMAP_MAX, 0);
  // Both settings are made before the library starts, so its own allocations follow them too.
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  if (VIPS_INIT(program) != 0) return false;
  vips_cache_set_max(0);
  return true;
}

void SetThreads(int threads) { vips_concurrency_set(threads); }

bool Resize(const uint8_t* pixels, int width, int height, int stride, int bands, int outWidth,
            int outHeight, Kernel kernel, bool preShrink, std::vector<uint8_t>* result) {
  VipsImage* in = Wrap(pixels, width, height, stride, bands);
  if (!in) return false;
  // Any kernel other than the first three maps to Lanczos3.
  const VipsKernel k = kernel == Kernel::Nearest    ? VIPS_KERNEL_NEAREST
                       : kernel == Kernel::Linear   ? VIPS_KERNEL_LINEAR
                       : kernel == Kernel::Mitchell ? VIPS_KERNEL_MITCHELL
                                                    : VIPS_KERNEL_LANCZOS3;
  // Scales are given separately on each axis, for example 4000 x 3000 to 1000 x 1000 gives 0.25
  // across and about 0.333 down.
  VipsImage* out = nullptr;
  // gap 0: the kernel does the whole reduction, with no box pre-shrink; 2 is the default,
  // which shrinks by whole factors while the rest stays at least 2:1.
  const int failed = vips_resize(in, &out, double(outWidth) / width, "vscale", double(outHeight) / height,
                                 "kernel", k, "gap", preShrink ? 2.0 : 0.0, nullptr);
  // The output keeps its own reference to its input, so dropping `in` before Realise leaves the
  // pipeline whole.
  g_object_unref(in);
  if (failed) Report();
  return failed == 0 && Realise(out, result);
}

bool ShrinkBlocks(const uint8_t* pixels, int width, int height, int stride, int bands, int factorX,
                  int factorY, std::vector<uint8_t>* result) {
  VipsImage* in = Wrap(pixels, width, height, stride, bands);
  if (!in) return false;
  VipsImage* out = nullptr;
  const int failed = vips_shrink(in, &out, double(factorX), double(factorY), nullptr);
  g_object_unref(in);
  if (failed) Report();
  return failed == 0 && Realise(out, result);
}

bool GaussBlur(const uint8_t* pixels, int width, int height, int stride, int bands, double sigma,
               double minAmplitude, std::vector<uint8_t>* result) {
  VipsImage* in = Wrap(pixels, width, height, stride, bands);
  if (!in) return false;
  VipsImage* out = nullptr;
  const int failed = vips_gaussblur(in, &out, sigma, "min_ampl", minAmplitude, "precision", VIPS_PRECISION_INTEGER,
                                    nullptr);
  g_object_unref(in);
  if (failed) Report();
  return failed == 0 && Realise(out, result);
}

bool Rotate(const uint8_t* pixels, int width, int height, int stride, int bands, double degrees, bool bilinear,
            std::vector<uint8_t>* result) {
  VipsImage* in = Wrap(pixels, width, height, stride, bands);
  if (!in) return false;
  // The operation takes its own reference to the interpolator, so it is dropped right after the
  // call.
  VipsInterpolate* interpolate = vips_interpolate_new(bilinear ? "bilinear" : "nearest");
  VipsImage* out = nullptr;
  const int failed = vips_rotate(in, &out, degrees, "interpolate", interpolate, nullptr);
  g_object_unref(interpolate);
  g_object_unref(in);
  if (failed) Report();
  return failed == 0 && Realise(out, result);
}

bool Composite(const uint8_t* base, const uint8_t* overlay, int width, int height, Blend mode) {
  // Indexed by int(mode), so this order must match the order of Blend.
  static const VipsBlendMode kModes[] = {
      VIPS_BLEND_MODE_OVER,       VIPS_BLEND_MODE_MULTIPLY,     VIPS_BLEND_MODE_SCREEN,
      VIPS_BLEND_MODE_OVERLAY,    VIPS_BLEND_MODE_SOFT_LIGHT,   VIPS_BLEND_MODE_HARD_LIGHT,
      VIPS_BLEND_MODE_COLOUR_DODGE, VIPS_BLEND_MODE_COLOUR_BURN, VIPS_BLEND_MODE_LIGHTEN,
      VIPS_BLEND_MODE_DARKEN,     VIPS_BLEND_MODE_ADD,          VIPS_BLEND_MODE_DIFFERENCE,
      VIPS_BLEND_MODE_EXCLUSION};
  VipsImage* b = Wrap(base, width, height, width * 4, 4);
  VipsImage* o = Wrap(overlay, width, height, width * 4, 4);
  VipsImage* out = nullptr;
  // If either wrap fails, -1 makes this count as a failure; Realise computes the composite but
  // keeps none of its pixels.
  const int failed = b && o ? vips_composite2(b, o, &out, kModes[int(mode)], nullptr) : -1;
  if (b) g_object_unref(b);
  if (o) g_object_unref(o);
  if (failed) Report();
  return failed == 0 && Realise(out);
}

bool BlendThroughMask(const char* base, const char* overlay, const char* mask, const char* out, int quality) {
  VipsImage* in[3] = {};
  const char* files[3] = {base, overlay, mask};
  bool ok = true;
  // Opening stops at the first file that fails; the rest stay null and the cleanup below skips
  // them.
  for (int i = 0; i < 3 && ok; ++i) {
    in[i] = vips_image_new_from_file(files[i], "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    ok = in[i] != nullptr;
  }
  VipsImage* blended = nullptr;
  // The mask picks the source, so in[1], the overlay, is the one it shows at full level and in[0],
  // the base, the one it shows at zero.
  ok = ok && vips_ifthenelse(in[2], in[1], in[0], &blended, "blend", TRUE, nullptr) == 0;
  ok = ok && vips_jpegsave(blended, out, "Q", quality, nullptr) == 0;
  if (!ok) Report();
  if (blended) g_object_unref(blended);
  for (VipsImage* image : in)
    if (image) g_object_unref(image);
  return ok;
}

}  // namespace bench::vips

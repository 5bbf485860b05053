// libvips as a peer of the benchmarks, behind plain types: its headers (glib's) stay out of the
// units that see the platform's. Images are 8-bit interleaved pixels in memory, read in place.
#pragma once

#include <cstdint>
#include <vector>

namespace bench::vips {

// Starts the library once (no operation cache, so every run computes); false when it cannot.
// Large blocks the process frees stay mapped from then on, so that the library's output images
// land in memory already touched, as ours do.
bool Start(const char* program);
// The number of threads each operation uses.
void SetThreads(int threads);

enum class Kernel { Nearest, Linear, Mitchell, Lanczos3 };

// Resizes a bands-per-pixel image (width x height, rows `stride` bytes apart) to
// outWidth x outHeight with the kernel, into memory the library owns; false on failure.
// preShrink: a large reduction first shrinks by a whole factor with a box average (the
// library's own default), else the kernel does the whole reduction.
// out: when given, receives the result's rows packed (outWidth x bands bytes each), top first.
bool Resize(const uint8_t* pixels, int width, int height, int stride, int bands, int outWidth,
            int outHeight, Kernel kernel, bool preShrink = false, std::vector<uint8_t>* out = nullptr);

// The box average of whole factorX x factorY blocks (the library's best reduction for a box):
// the image shrinks to width / factorX x height / factorY. out as for Resize.
bool ShrinkBlocks(const uint8_t* pixels, int width, int height, int stride, int bands, int factorX,
                  int factorY, std::vector<uint8_t>* out = nullptr);

// The Gaussian blur with integer weights, its mask cut where the curve falls below minAmplitude
// (of its peak). out as for Resize.
bool GaussBlur(const uint8_t* pixels, int width, int height, int stride, int bands, double sigma,
               double minAmplitude, std::vector<uint8_t>* out = nullptr);

// A turn by `degrees` about the centre into the bounding box, sampled with the library's
// bilinear or nearest interpolator. out as for Resize.
bool Rotate(const uint8_t* pixels, int width, int height, int stride, int bands, double degrees, bool bilinear,
            std::vector<uint8_t>* out = nullptr);

// The composite's blend modes that match ours.
enum class Blend { Over, Multiply, Screen, Overlay, SoftLight, HardLight, ColourDodge, ColourBurn,
                   Lighten, Darken, Add, Difference, Exclusion };

// Composites `overlay` over `base` (both width x height, 4 bands with alpha last, rows packed)
// into memory the library owns; false on failure.
bool Composite(const uint8_t* base, const uint8_t* overlay, int width, int height, Blend mode);

// Reads three JPEG files and writes `out` as a JPEG file of `quality`: the overlay over the
// base through the grey mask (its level the overlay's share), in one sequential pass over the
// files; false on failure.
bool BlendThroughMask(const char* base, const char* overlay, const char* mask, const char* out, int quality);

}  // namespace bench::vips

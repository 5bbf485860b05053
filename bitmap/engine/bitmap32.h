// TBitmap32: the bitmap engine's image. A top-down array of 32-bit TColor32 pixels held in a
// DIB section that is selected into a memory device context of its own, so platform drawing
// (text, lines) and direct pixel access work on the same memory. It carries the settings with
// which it is drawn into another bitmap, signals every change, streams its pixels as the
// binary "Data" property, and offers flips, a 90-degree rotation and fills.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "bitmap/engine/colour32.h"
#include "bitmap/engine/custom_map.h"
#include "bitmap/engine/pixel_combine.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

namespace vcl {
class TBitmap;
class TGraphic;
class TJPEGImage;
}  // namespace vcl

namespace bitmap {

enum TDrawMode : uint8_t { dmOpaque, dmBlend, dmCustom };
enum TStretchFilter : uint8_t { sfNearest, sfLinear, sfSpline, sfLanczos, sfMitchell };

class TBitmap32 : public TCustomMap {
  VCL_CLASS(TBitmap32, TCustomMap)
  TBitmap32();
  ~TBitmap32() override;

  // Copies another TBitmap32 (pixels and drawing settings, not the events; the pixels are
  // shared until either bitmap is written, see Bits), a platform bitmap
  // (a 32-bit one keeps its alpha bytes, others become opaque), any other platform graphic
  // (drawn, then opaque), a picture's graphic (a picture without one empties this bitmap) or
  // the clipboard's picture (drawn, then opaque); nil empties this bitmap. Brackets the work
  // so that one change is signalled, also when the copy fails (the bitmap may already have
  // been resized or emptied by then). Anything else raises the conversion error.
  void Assign(vcl::TPersistent* source) override;
  // Loads any file the picture loader reads (the graphic class registered for the file's
  // extension). The loader's errors pass through.
  void LoadFromFile(const std::string& fileName);
  // Stores the binary property "Data" when the bitmap differs from the filer's ancestor, or,
  // without one, when it is not empty.
  void DefineProperties(vcl::TFiler* filer) override;

  bool IsEmpty() const override;
  void MakeEmpty() override { SetSize(0, 0); }

  // The storage: nil / none while the bitmap is empty. Pixel (x, y) is Bits()[y * Width + x].
  // A copy of another bitmap shares its storage until one of them is written; these give write
  // access, and a bitmap that shares takes storage of its own first (a copy of the pixels), so
  // the other keeps what it had (a new handle and context, unsignalled: the handle and context
  // of a bitmap that shares are its own only until then). Raises EOutOfMemory, with the pixels
  // as they were, when no storage can be had; a command that must not fail halfway calls
  // OwnStorage beforehand.
  TColor32* Bits() const {
    OwnIfShared();
    return bits_;
  }
  HBITMAP Handle() const {
    OwnIfShared();
    return handle_;
  }
  HDC DC() const {
    OwnIfShared();
    return dc_;
  }
  const BITMAPINFO& BitmapInfo() const { return bitmapInfo_; }

  // Neither checks its arguments.
  TColor32* ScanLine(int32_t y) const { return Bits() + int64_t(y) * Width(); }
  TColor32* PixelPtr(int32_t x, int32_t y) const { return Bits() + int64_t(y) * Width() + x; }

  // Read access, which leaves shared storage shared. Writing through these is an error: the
  // other bitmaps that share the pixels would change with them.
  const TColor32* ReadBits() const { return bits_; }
  const TColor32* ReadLine(int32_t y) const { return bits_ + int64_t(y) * Width(); }
  const TColor32* ReadPixel(int32_t x, int32_t y) const { return bits_ + int64_t(y) * Width() + x; }
  // Whether another bitmap shares this one's storage: a write makes a picture's copy first.
  bool SharesStorage() const;
  // Storage of its own, copied from the shared one, before a write that must not fail halfway
  // or that workers make.
  void OwnStorage();
  // Write access before a write of every pixel: a bitmap that shares takes fresh storage, whose
  // pixels are undefined, instead of a copy.
  TColor32* BitsToOverwrite() {
    StorageForOverwrite();
    return Bits();
  }
  // The pixel, or OuterColor outside the bitmap.
  TColor32 GetPixelSafe(int32_t x, int32_t y) const;
  TRect BoundsRect() const { return TRect{0, 0, Width(), Height()}; }

  // Every pixel := value, then a change; an empty bitmap does nothing and signals nothing.
  void FillColor(TColor32 value);
  // Fills columns x1 .. x2 - 1 of rows y1 .. y2 - 1, then signals a change. The rectangle is
  // kept inside the bitmap, so bad coordinates cannot write outside the pixels.
  void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 value);
  // Nothing (and no signal) when the rectangle misses the bitmap; otherwise FillRect of the
  // part inside.
  void FillRectClipped(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 value);
  // Every alpha byte := 255, then a change.
  void ResetAlpha();

  // Copies the pixels 1:1 to a device context at (x, y).
  void DrawToDC(HDC dc, int32_t x, int32_t y) const;
  // Draws the whole bitmap into dstRect of dst with this bitmap's filter, draw mode, master
  // alpha and combiner (clipped to dst), then signals dst's change. Nothing when either
  // bitmap is empty.
  void DrawToRect(TBitmap32* dst, const TRect& dstRect);

  // Dst nil (or this bitmap) works in place.
  void FlipHorizontal(TBitmap32* dst = nullptr);
  void FlipVertical(TBitmap32* dst = nullptr);
  // Clockwise; the result is Height x Width.
  void Rotate90(TBitmap32* dst = nullptr);

  TDrawMode DrawMode() const { return drawMode_; }
  void SetDrawMode(TDrawMode value);
  uint32_t MasterAlpha() const { return masterAlpha_; }
  void SetMasterAlpha(uint32_t value);
  TStretchFilter StretchFilter() const { return stretchFilter_; }
  void SetStretchFilter(TStretchFilter value);
  TColor32 OuterColor() const { return outerColor_; }
  void SetOuterColor(TColor32 value) { outerColor_ = value; }

  // Stands for the pixels and the size: every change signalled takes a new value, unique in the
  // process, except a change of a drawing setting alone. Work drawn from this bitmap can be kept
  // for as long as the stamp stays (only what the settings change is then done again).
  uint64_t PixelStamp() const { return pixelStamp_; }
  void Changed() override;

  // The "Data" stream: int32 width, int32 height, then the pixels, rows top-down.
  virtual void ReadData(vcl::TStream* stream);
  virtual void WriteData(vcl::TStream* stream) const;

  TNotifyEvent OnHandleChanged;
  TPixelCombineEvent OnPixelCombine;

 protected:
  // Into a platform bitmap: a 32-bit DIB of this size with every pixel, alpha included; into
  // a picture: into its bitmap (which replaces any other graphic); onto the clipboard: as
  // such a bitmap.
  void AssignTo(vcl::TPersistent* dest) override;
  void ResizeStorage(int32_t& width, int32_t& height, int32_t newWidth, int32_t newHeight) override;
  virtual void NotifyHandleChanged();

 private:
  void ReleaseStorage();
  // The pieces of Assign and AssignTo, inside the caller's update bracket.
  void AssignFrom(vcl::TPersistent* source);
  void AssignFromPlatformBitmap(vcl::TBitmap* platformBitmap);
  void AssignByDrawing(vcl::TGraphic* graphic, int32_t width, int32_t height);
  // A JPEG picture's decoded rows taken over as this bitmap's storage, when the picture holds
  // them at the size given: false, and nothing changed, otherwise.
  bool AssignDecodedJPEG(vcl::TJPEGImage* jpeg, int32_t width, int32_t height);
  // Takes a 32-bit top-down section of width x height as this bitmap's storage; false when a
  // handler of the change freed the bitmap. On failure the section is given back and the
  // bitmap keeps its own.
  [[nodiscard]] bool AdoptStorage(HBITMAP section, uint8_t* bits, int32_t width, int32_t height);
  void AssignToPlatformBitmap(vcl::TBitmap* platformBitmap);
  // Empty and empty, or the same class, size and pixels.
  bool EqualContent(const TBitmap32& other) const;
  // Signals the change of a drawing setting, which keeps PixelStamp.
  void SettingChanged();

  // The section, its device context and how many bitmaps hold them.
  struct TStorage;
  // The write accessors' first step. The flag is set on sharing and cleared by the first write
  // access once the bitmap holds its storage alone; workers may ask at once.
  void OwnIfShared() const {
    if (mayShare_.load(std::memory_order_acquire)) const_cast<TBitmap32*>(this)->OwnStorage();
  }
  // Storage for width x height pixels, had before anything is given up, or EOutOfMemory naming
  // the size. Its pixels are cleared unless the caller writes every one (`overwritten`).
  TStorage* NewStorage(int32_t width, int32_t height, bool overwritten) const;
  // Gives up the storage held and holds this one instead (its size must be the bitmap's next).
  void HoldStorage(TStorage* storage);
  // Takes the source's storage (not empty), giving up its own: signalled as a resize is, but
  // for the change.
  void ShareStorageOf(TBitmap32* source);
  // Before a write of every pixel: a bitmap that shares takes fresh storage, nothing copied.
  void StorageForOverwrite();

  TStorage* storage_ = nullptr;
  std::atomic<bool> mayShare_{false};
  BITMAPINFO bitmapInfo_{};
  TColor32* bits_ = nullptr;
  TDrawMode drawMode_ = dmOpaque;
  HBITMAP handle_ = nullptr;
  HDC dc_ = nullptr;
  uint32_t masterAlpha_ = 255;
  TColor32 outerColor_ = 0;
  TStretchFilter stretchFilter_ = sfNearest;
  bool settingChange_ = false;
  uint64_t pixelStamp_;
};

}  // namespace bitmap

// TJPEGImage: a JPEG picture. It keeps the compressed file and decodes it into a bitmap when
// it is drawn or copied (with the decoding settings in force then); a picture assigned from a
// bitmap, or one that keeps no file, is compressed when it is saved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/graphic.h"
#include "clib/jpeg_bridge.h"

namespace vcl {

enum TJPEGPerformance { jpBestQuality, jpBestSpeed };
enum TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };
// jf8Bit decodes colour pictures to 256 colours with a palette made for the picture.
enum TJPEGPixelFormat { jf24Bit, jf8Bit };

class TJPEGImage : public TGraphic {
  VCL_GRAPHIC_CLASS(TJPEGImage, TGraphic)
  TJPEGImage();
  ~TJPEGImage() override;

  // From another JPEG picture: its file and settings. From a bitmap: its pixels, compressed
  // when needed.
  void Assign(TPersistent* source) override;

  // Compresses the bitmap with the current settings (the file is made again).
  void Compress();
  // Decodes the file into the bitmap if that has not been done with the current settings.
  void DIBNeeded();
  // Compresses the bitmap if there is no file yet.
  void JPEGNeeded();
  // The bitmap Draw draws (8-bit paletted for a grey file), decoded first when needed; nil
  // when there is no picture.
  TBitmap* DecodedBitmap();
  // A load decodes a full-colour or grey picture straight into 32-bit rows, top-down (blue,
  // green, red, 255: TDibShape{Width, Height, 32, true}), which a 32-bit bitmap can take over
  // as its own memory rather than copy. True when the picture holds them: the caller takes the
  // section (and gives it back through KeepDibSection) and the picture decodes again when it is
  // next drawn (one that keeps no file is empty then).
  bool TakeDecodedSection(HBITMAP& section, uint8_t*& bits);
  bool HoldsDecodedSection() const { return section_.handle != nullptr; }

  // Whether a file loaded stays with the picture (the default). One that keeps no file holds
  // its pixels alone, as one assigned from a bitmap: the whole file is in memory only while it
  // is checked, and the decode into 32-bit rows reads it again from its stream, so that the
  // picture's memory is not taken beside the file's. For a caller that never saves or draws
  // the file again: a stream read twice must give the same bytes, or the load fails.
  bool KeepsFile() const { return keepsFile_; }
  void SetKeepsFile(bool value) { keepsFile_ = value; }

  // 1..100, used by Compress.
  int CompressionQuality() const { return quality_; }
  void SetCompressionQuality(int quality);
  // Decode to (and compress as) grey levels.
  bool Grayscale() const { return grayscale_; }
  void SetGrayscale(bool value);
  bool ProgressiveEncoding() const { return progressive_; }
  void SetProgressiveEncoding(bool value) { progressive_ = value; }
  TJPEGScale Scale() const { return scale_; }
  void SetScale(TJPEGScale scale);
  TJPEGPerformance Performance() const { return performance_; }
  void SetPerformance(TJPEGPerformance performance);
  TJPEGPixelFormat PixelFormat() const { return pixelFormat_; }
  void SetPixelFormat(TJPEGPixelFormat format);
  // Smooths the blocks of progressive pictures.
  bool Smoothing() const { return smoothing_; }
  void SetSmoothing(bool value);

  // The size of the decoded picture (after Scale).
  int Width() const override;
  int Height() const override;
  // A JPEG picture's size is that of its file: these change nothing.
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  bool Empty() const override;
  HPALETTE Palette() override;

  // Reads the rest of the stream as a JPEG file and decodes it; a damaged or cut file raises
  // EInvalidGraphic with the JPEG library's words for its failure ("Premature end of JPEG file")
  // and keeps the old picture.
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  // Through a bitmap (CF_BITMAP, CF_DIB).
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) override;
  // Form data keeps a 32-bit byte count followed by the file.
  void ReadData(TStream* stream) override;
  void WriteData(TStream* stream) override;

 protected:
  void Draw(TCanvas* canvas, const TRect& rect) override;
  void AssignTo(TPersistent* dest) override;

 private:
  // The settings that decoding depends on changed: decode again when the file is there.
  void DecodingChanged();
  // The 32-bit rows a load decoded, until taken or turned into the bitmap.
  struct TDecodedSection {
    HBITMAP handle = nullptr;
    uint8_t* bits = nullptr;
    int width = 0, height = 0;
    bool grey = false;  // from a grey file: its bitmap is 8-bit paletted
  };
  jpeg_lib_mem_decode_options DecodeOptions() const;
  // Refuses `data` before its picture is made when the coded bytes cannot give it (see the
  // proof in jpeg.cpp); `info` as the options without four_bytes read it.
  void CheckDecodeCost(const std::vector<uint8_t>& data, const jpeg_lib_mem_decode_options& options,
                       const jpeg_lib_mem_info& info) const;
  // Decodes `data` with the current settings into a new bitmap.
  std::unique_ptr<TBitmap> Decode(const std::vector<uint8_t>& data) const;
  // Decodes `data` into new 32-bit rows when the settings give full colour or grey at 8 bits a
  // sample; an empty section otherwise. With `again`, the stream `data` was read from at
  // `start`, `data` is let go of once checked and the rows are decoded from the stream.
  TDecodedSection DecodeSection(std::vector<uint8_t>& data, TStream* again = nullptr, int64_t start = 0) const;
  // The bitmap made from the decoded rows, which are given back.
  void BitmapFromSection();
  void DropSection();

  std::vector<uint8_t> data_;
  std::unique_ptr<TBitmap> bitmap_;
  TDecodedSection section_;
  int quality_ = 90;
  bool grayscale_ = false;
  bool progressive_ = false;
  TJPEGScale scale_ = jsFullSize;
  TJPEGPerformance performance_ = jpBestQuality;
  TJPEGPixelFormat pixelFormat_ = jf24Bit;
  bool smoothing_ = true;
  bool keepsFile_ = true;
};

// The message of the EInvalidGraphic a JPEG image raises when the decoder fails with `code`:
// the JPEG library's words for it, without the values it would insert ("Not a JPEG file"). A
// caller tells a failure it handles apart by it.
std::string JpegErrorMessage(int code);

}  // namespace vcl

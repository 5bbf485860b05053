// Random damage fed to the readers of picture files and records: every input must end in a
// picture or in the reader's own error, never in a crash, a hang or a read past its end (see
// tests/support/fuzz_driver.h for the knobs of a longer local run).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/annotations.h"
#include "imaging/model/dib_bitmap.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/metadata/iptc.h"
#include "imaging/model/routines/dib_import.h"
#include "imaging/model/routines/yuv_decoders.h"
#include "tests/support/fuzz_drawing.h"
#include "tests/support/fuzz_driver.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/canvas.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/graphics/icon.h"
#include "vcl/graphics/jpeg.h"
#include "vcl/graphics/metafile.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using fuzz::Bytes;
using fuzz::Fuzz;
using fuzz::TGuardedStream;

namespace {

// A red picture with a blue block in its top-left quarter, so the saved file holds two colours in
// every pixel format; it is both the starting bytes handed to Fuzz and, at 8 x 8 24-bit, the
// target a loaded graphic is drawn onto.
std::unique_ptr<vcl::TBitmap> ReaderPicture(int width, int height, vcl::TPixelFormat format) {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetPixelFormat(format);
  bitmap->SetSize(width, height);
  auto* canvas = bitmap->Canvas();
  canvas->Brush()->SetColor(vcl::clRed);
  canvas->FillRect(vcl::Rect(0, 0, width, height));
  canvas->Brush()->SetColor(vcl::clBlue);
  canvas->FillRect(vcl::Rect(1, 1, width / 2, height / 2));
  return bitmap;
}

// The whole stream is copied out into the returned bytes before the local stream is destroyed at
// return.
Bytes Saved(vcl::TGraphic& graphic) {
  vcl::TMemoryStream stream;
  graphic.SaveToStream(&stream);
  const auto* data = static_cast<const uint8_t*>(stream.Memory());
  return Bytes(data, data + stream.Size());
}

// Reading alone is not the end of the run: the loaded graphic is also stretched onto an 8 x 8
// 24-bit picture, so the damaged input also reaches the drawing path of the same class.
template <typename TGraphicClass>
void LoadAndDraw(uint8_t* data, int32_t size) {
  TGuardedStream stream(data, size);
  TGraphicClass graphic;
  graphic.LoadFromStream(&stream);
  auto target = ReaderPicture(8, 8, vcl::pf24bit);
  target->Canvas()->StretchDraw(vcl::Rect(0, 0, 8, 8), &graphic);
}

}  // namespace

// The same file with its rows stored top-down and a gap of stray bytes before its pixels.
Bytes TopDownWithAGap(const Bytes& file) {
  // bfOffBits, read little-endian from bytes 10 to 13 of the file header: where the pixel rows
  // begin.
  const uint32_t offBits = uint32_t(file[10]) | uint32_t(file[11]) << 8 | uint32_t(file[12]) << 16 | uint32_t(file[13]) << 24;
  int32_t height;
  // biHeight sits at byte 22, after the 14-byte file header, biSize and biWidth.
  std::memcpy(&height, &file[22], 4);
  // Assumes every row has the same padded length and the pixels run to the file's end; a 7 x 5
  // 24-bit file with 120 pixel bytes gives 120 / 5 = 24, the 21 bytes of a row padded to a
  // multiple of 4.
  const size_t stride = (file.size() - offBits) / size_t(height);
  Bytes out(file.begin(), file.begin() + offBits);
  // A negative height declares the rows stored top-down.
  const int32_t negative = -height;
  std::memcpy(&out[22], &negative, 4);
  // The pixel offset grows by the 6 stray bytes appended just below, so a reader that honours it
  // skips them.
  const uint32_t moved = offBits + 6;
  std::memcpy(&out[10], &moved, 4);
  out.insert(out.end(), {0x13, 0x57, 0x9B, 0xDF, 0x24, 0x68});
  // The file's rows are bottom-up, so copying them from the last to the first puts the top row
  // first, as the negative height now declares.
  for (int32_t row = height - 1; row >= 0; --row)
    out.insert(out.end(), file.begin() + offBits + size_t(row) * stride, file.begin() + offBits + size_t(row + 1) * stride);
  return out;
}

// One run per pixel format, each with its own seed (1 to 6); the top-down file then takes seed 7.
TEST(ReaderFuzz, BitmapFiles) {
  const vcl::TPixelFormat formats[] = {vcl::pf1bit, vcl::pf4bit, vcl::pf8bit, vcl::pf16bit, vcl::pf24bit, vcl::pf32bit};
  unsigned seed = 1;
  for (auto format : formats) {
    auto bitmap = ReaderPicture(7, 5, format);
    Fuzz("bmp", Saved(*bitmap), seed++, &LoadAndDraw<vcl::TBitmap>);
  }
  // Pixels read straight into the bitmap, from an offset past the header, in the other order.
  auto bitmap = ReaderPicture(7, 5, vcl::pf24bit);
  Fuzz("top-down bmp", TopDownWithAGap(Saved(*bitmap)), seed++, &LoadAndDraw<vcl::TBitmap>);
}

TEST(ReaderFuzz, PackedDIBs) {
  const vcl::TPixelFormat formats[] = {vcl::pf1bit, vcl::pf4bit, vcl::pf8bit, vcl::pf16bit, vcl::pf24bit, vcl::pf32bit};
  unsigned seed = 100;
  for (auto format : formats) {
    auto bitmap = ReaderPicture(7, 5, format);
    Bytes file = Saved(*bitmap);
    // Dropping the 14-byte file header leaves the packed DIB: info header, any colour table, then
    // pixels.
    Bytes dib(file.begin() + 14, file.end());
    // Seeds 100 to 105, one per pixel format.
    Fuzz("dib", dib, seed++, [](uint8_t* data, int32_t size) {
      TIEBitmap target;
      PackedDIBToIEBitmap(data, size_t(size), &target);
      fuzz::NoteAndDraw(target);
    });
  }
}

namespace {

// A packed YUV frame of the layout whose header declares `bitCount`, which need not be the
// layout's own: the header comes from the clipboard or a capture device and may say anything.
Bytes YUVDib(const char* fourcc, int32_t width, int32_t height, int bitCount) {
  // The four characters packed with the first in the lowest byte, the byte order of a FOURCC code.
  const uint32_t compression = uint32_t(uint8_t(fourcc[0])) | (uint32_t(uint8_t(fourcc[1])) << 8) |
                               (uint32_t(uint8_t(fourcc[2])) << 16) | (uint32_t(uint8_t(fourcc[3])) << 24);
  // Value-initialised, so every field not set below (size of image, resolutions, colour counts) is
  // 0.
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = WORD(bitCount);
  h.biCompression = compression;
  Bytes dib(sizeof h);
  std::memcpy(dib.data(), &h, sizeof h);
  // The frame carries as many bytes as YUVFrameSize gives for the real layout, whatever bitCount
  // claims.
  const int64_t frame = YUVFrameSize(compression, width, height);
  // Bytes run from 16 to 235, since i * 37 % 220 lies in 0 to 219; for example i = 1 gives 53 and
  // i = 6 gives 16 + 222 % 220 = 18.
  for (int64_t i = 0; i < frame; ++i) dib.push_back(uint8_t(16 + i * 37 % 220));
  return dib;
}

}  // namespace

TEST(ReaderFuzz, PackedYUVFramesWithAnyDeclaredBitCount) {
  // Eleven layouts times eight declared bit counts make 88 inputs, seeds 150 to 237.
  const char* layouts[] = {"YUY2", "UYVY", "cyuv", "IYU1", "IYU2", "Y41P", "Y211", "CLJR", "YVU9", "YV12", "I420"};
  const int bitCounts[] = {0, 1, 4, 8, 12, 16, 24, 32};
  unsigned seed = 150;
  for (const char* layout : layouts)
    for (int bitCount : bitCounts) {
      Fuzz("yuv dib", YUVDib(layout, 7, 5, bitCount), seed++, [](uint8_t* data, int32_t size) {
        TIEBitmap target;
        PackedDIBToIEBitmap(data, size_t(size), &target);
        // Whatever the header says, a decoded frame is 24-bit, never rows of another layout.
        if (!target.IsEmpty() && target.GetPixelFormat() != ie1g) { EXPECT_EQ(target.GetPixelFormat(), ie24RGB); }
        fuzz::NoteAndDraw(target);
        // The same bytes also go through the DIB-bitmap path; its result is not checked, only that
        // the call returns.
        TIEDibbitmap drawn;
        PackedDIBToDibbitmap(data, size_t(size), &drawn);
      });
    }
}

TEST(ReaderFuzz, JPEGFiles) {
  auto bitmap = ReaderPicture(19, 13, vcl::pf24bit);
  vcl::TJPEGImage jpeg;
  jpeg.Assign(bitmap.get());
  Fuzz("jpeg", Saved(jpeg), 200, &LoadAndDraw<vcl::TJPEGImage>);
  // Compress follows the switch so the second save carries data encoded anew as progressive.
  jpeg.SetProgressiveEncoding(true);
  jpeg.Compress();
  Fuzz("progressive jpeg", Saved(jpeg), 201, &LoadAndDraw<vcl::TJPEGImage>);
}

TEST(ReaderFuzz, IconFiles) {
  auto color = ReaderPicture(16, 16, vcl::pf32bit);
  auto mask = ReaderPicture(16, 16, vcl::pf1bit);
  // fIcon TRUE asks for an icon, not a cursor; the 1-bit picture serves as the AND mask and the
  // 32-bit one as the colour bitmap.
  ICONINFO info{TRUE, 0, 0, mask->Handle(), color->Handle()};
  vcl::TIcon icon;
  icon.SetHandle(CreateIconIndirect(&info));
  Fuzz("ico", Saved(icon), 300, &LoadAndDraw<vcl::TIcon>);
}

TEST(ReaderFuzz, MetafileFiles) {
  for (bool enhanced : {true, false}) {
    vcl::TMetafile metafile;
    metafile.SetMMWidth(500);
    metafile.SetMMHeight(500);
    {
      // The canvas lives in its own block so that its destruction, before SetEnhanced and saving,
      // finishes its drawing into the metafile.
      vcl::TMetafileCanvas canvas(&metafile, nullptr, "Mergeon", "Fuzz");
      canvas.Brush()->SetColor(vcl::clRed);
      canvas.FillRect(vcl::Rect(0, 0, 10, 10));
      canvas.TextOut(1, 1, "ab");
    }
    metafile.SetEnhanced(enhanced);
    // The bool adds to the seed, so the enhanced metafile runs with seed 401 and the old-style one
    // with 400.
    Fuzz("metafile", Saved(metafile), 400 + enhanced, &LoadAndDraw<vcl::TMetafile>);
  }
}

TEST(ReaderFuzz, RawBitmapRecords) {
  const TIEPixelFormat formats[] = {ie1g, ie8p, ie8g, ie24RGB, ie32RGB, ie16g, ieRGB48, ie32f, ieCMYK, ieCIELab};
  unsigned seed = 500;
  // Each format uses two seeds, one for the block reader and one for the stream reader, 500 to 519
  // in all, and both readers get the same record.
  for (auto format : formats) {
    TIEBitmap bitmap(5, 3, format);
    if (format == ie24RGB) bitmap.SetAlphaAt(1, 1, 9);
    vcl::TMemoryStream stream;
    bitmap.SaveRawToStream(&stream);
    const auto* data = static_cast<const uint8_t*>(stream.Memory());
    const Bytes record(data, data + stream.Size());
    Fuzz("raw block", record, seed++, [](uint8_t* data, int32_t size) {
      TIEBitmap target;
      // Only a record the loader accepts is drawn; a rejected one must merely leave the call
      // without failing.
      if (target.LoadRawFromBlock(data, size)) fuzz::NoteAndDraw(target);
    });
    Fuzz("raw stream", record, seed++, [](uint8_t* data, int32_t size) {
      TGuardedStream stream(data, size);
      TIEBitmap target;
      if (target.LoadRawFromStream(&stream)) fuzz::NoteAndDraw(target);
    });
  }
}

TEST(ReaderFuzz, IPTCBlocks) {
  TIEIPTCInfoList list;
  // The 300-byte text gives one data set a length above what a single byte can hold.
  const std::string texts[] = {"A caption", "keyword", std::string(300, 'c')};
  const int32_t dataSets[] = {120, 25, 116};
  for (int i = 0; i < 3; ++i) list.AddItem(2, dataSets[i], int32_t(texts[i].size()), texts[i].data());
  unsigned seed = 600;
  // The list is saved both ways the flag allows, seeds 600 and 601.
  for (bool photoshop : {false, true})
    Fuzz("iptc", list.SaveToBuffer(photoshop), seed++, [](uint8_t* data, int32_t size) {
      TIEIPTCInfoList back;
      back.LoadFromBuffer(data, size);
    });
}

TEST(ReaderFuzz, AnnotationBlocks) {
  TIEImagingAnnot annot;
  for (int32_t type : {3, 5, 7}) {
    auto mark = std::make_unique<TIEImagingObject>();
    mark->SetMarkType(type);
    // One point has a negative x, so signed coordinates are part of what the saved block carries.
    mark->Points = {{10, 20}, {-30, 40}, {5, 6}};
    mark->Text = "Note";
    annot.Objects.push_back(std::move(mark));
  }
  Fuzz("annotations", annot.SaveToBuffer(), 700, [](uint8_t* data, int32_t size) {
    TIEImagingAnnot back;
    back.LoadFromBuffer(data, size);
  });
}

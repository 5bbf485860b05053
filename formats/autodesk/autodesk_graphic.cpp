/*
 * Reads an 8-bit indexed picture made of a 32-byte header, a palette of 256 three-byte entries,
 * then width times height bytes of pixels, row after row. CanLoadStream checks the header and puts
 * the stream back where it was. ReadImageProperties takes the width and height from the header
 * into ImageProps. LoadFromStream uses them: it skips the header from StartOffset, makes sure the
 * whole picture is present, builds the palette and copies each row into the bitmap while charging
 * a decode budget. On any failure other than a freed graphic, the bitmap handle is emptied before
 * the error goes on.
 */
#include "formats/autodesk/autodesk_graphic.h"

#include <vector>

#include "vcl/runtime/byte_order.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

namespace formats {

namespace {

constexpr int kAutodeskHeaderSize = 32;
constexpr int kPaletteSize = 256 * 3;

// Fixed values at offsets 0, 10 and 11 mark the format; a header that differs in any of them is
// not read.
bool IsAutodeskHeader(const uint8_t* b) { return vcl::le::U16(b) == 0x9119 && b[10] == 8 && b[11] == 0; }

}  // namespace

TAutodeskGraphic::TAutodeskGraphic() = default;
TAutodeskGraphic::~TAutodeskGraphic() = default;

// The stream must hold strictly more than the header past the current position, so a 32-byte
// stream is refused. The position is restored whatever the answer.
bool TAutodeskGraphic::CanLoadStream(vcl::TStream* stream) {
  const int64_t at = stream->Position();
  uint8_t b[kAutodeskHeaderSize];
  const bool ok =
      stream->Size() - at > kAutodeskHeaderSize && stream->Read(b, kAutodeskHeaderSize) == kAutodeskHeaderSize && IsAutodeskHeader(b);
  stream->SetPosition(at);
  return ok;
}

bool TAutodeskGraphic::ReadImageProperties(vcl::TStream* stream, uint32_t imageIndex) {
  inherited::ReadImageProperties(stream, imageIndex);
  uint8_t b[kAutodeskHeaderSize];
  if (stream->Read(b, kAutodeskHeaderSize) != kAutodeskHeaderSize || !IsAutodeskHeader(b)) return false;
  // A zero width or height is refused here, so no empty bitmap is sized later.
  if (vcl::le::U16(b + 2) == 0 || vcl::le::U16(b + 4) == 0) return false;
  ImageProps.Scheme = scIndexed;
  ImageProps.ImageWidth = vcl::le::U16(b + 2);
  ImageProps.ImageHeight = vcl::le::U16(b + 4);
  ImageProps.SampleBits = 8;
  ImageProps.SampleCount = 1;
  ImageProps.PixelBits = 8;
  ImageProps.Packing = pkNone;
  return true;
}

void TAutodeskGraphic::LoadFromStream(vcl::TStream* stream) {
  BeginLoad(stream, "Autodesk");
  vcl::TDecodeBudget budget(DecodeInputBytes(stream), vcl::RunWalkCeilings());
  // Seeks from StartOffset rather than trusting where the property read left the stream.
  stream->SetPosition(StartOffset + kAutodeskHeaderSize);
  const uint32_t width = ImageProps.ImageWidth, height = ImageProps.ImageHeight;
  // The whole picture must be there before the bitmap is made: its pixels are stored a byte
  // each, without packing.
  if (stream->Size() - stream->Position() < kPaletteSize + int64_t{width} * height)
    RaiseGraphicErrorFmt(messages::gesStreamReadError, "Autodesk");
  ProgressArea = vcl::Rect(0, 0, static_cast<int>(width), 1);
  ProgressStarting(messages::gesTransfering);
  uint8_t palette[kPaletteSize];
  stream->ReadBuffer(palette, kPaletteSize);
  // Room for the LOGPALETTE header and 256 entries. The loop below multiplies each component by 4,
  // so 63 becomes 252.
  std::vector<uint8_t> entries(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(entries.data());
  logical->palVersion = 0x300;
  logical->palNumEntries = 256;
  // Components run from 0 to 63.
  for (int i = 0; i < 256; ++i)
    logical->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(palette[i * 3] * 4),
                                           static_cast<BYTE>(palette[i * 3 + 1] * 4),
                                           static_cast<BYTE>(palette[i * 3 + 2] * 4), 0};
  try {
    SetPixelFormat(vcl::pf8bit);
    SetPalette(CreatePalette(logical));
    // Header and palette count as stored bytes, and the pixels as one byte each. For 320 by 200
    // that is 800 bytes and 64000 pixels, known to the budget before the bitmap is sized against
    // it.
    budget.CountStored(kAutodeskHeaderSize + kPaletteSize, uint64_t{width} * height);
    SetSizeWithinBudget(budget, width, height);
    for (uint32_t y = 0; y < height; ++y) {
      // With pf8bit a scan line holds one byte per pixel, so exactly width bytes of the file fill
      // the visible part of the row.
      stream->ReadBuffer(ScanLine(static_cast<int>(y)), static_cast<int32_t>(width));
      budget.Spend(1);
      ProgressRow(y);
    }
    ProgressEnding();
  } catch (const vcl::EDecodeBudget& refusal) {
    // The partly filled bitmap is dropped before the refusal is reported as a decode-budget error.
    SetHandle(nullptr);
    RaiseDecodeBudgetError(refusal, "Autodesk");
  } catch (const vcl::EGraphicFreed&) {
    throw;  // a progress handler freed the graphic: there is nothing left to empty
  } catch (...) {
    SetHandle(nullptr);
    throw;
  }
}

}  // namespace formats

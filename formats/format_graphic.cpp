/*
 * Supplies the load steps that the picture formats share. BeginLoad clears the bitmap, records
 * where the image starts and reads its properties, raising when they are refused.
 * SetSizeWithinBudget charges the bitmap to the decode budget and then sizes it. The progress
 * helpers report rows: ProgressRow moves ProgressArea one line down for each row, so that area
 * must be set before the first row.
 */
#include "formats/format_graphic.h"

#include "vcl/runtime/streams.h"

namespace formats {

void RaiseGraphicError(const std::string& message) { throw vcl::EInvalidGraphic(message); }

void RaiseDecodeBudgetError(const vcl::EDecodeBudget& refusal, const std::string& formatName) {
  RaiseGraphicErrorFmt(messages::gesDecodeBudget, formatName, refusal.Message());
}


TFormatGraphic::TFormatGraphic() : colourConverter_(std::make_unique<TColorManager>()) {}

TFormatGraphic::~TFormatGraphic() = default;

void TFormatGraphic::Assign(vcl::TPersistent* source) {
  // Only another format graphic's properties are copied; any other source leaves ImageProps as
  // they were and goes to the base Assign alone.
  if (auto* other = dynamic_cast<TFormatGraphic*>(source)) ImageProps = other->ImageProps;
  inherited::Assign(source);
}

void TFormatGraphic::ReadData(vcl::TStream* stream) { ReadBmpData(stream); }

void TFormatGraphic::WriteData(vcl::TStream* stream) { WriteBmpData(stream); }

bool TFormatGraphic::CanLoadFile(const std::string& fileName) {
  vcl::TFileStream stream(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  return CanLoadStream(&stream);
}

bool TFormatGraphic::CanLoadStream(vcl::TStream* stream) { return false; }

bool TFormatGraphic::ReadImageProperties(vcl::TStream* stream, uint32_t imageIndex) {
  // Every property is reset, with gamma set to 1, so that an override starts from defaults; false
  // says no format was recognised.
  ImageProps = TImageProperties{};
  ImageProps.Gamma = 1.0f;
  return false;
}

void TFormatGraphic::BeginLoad(vcl::TStream* stream, const std::string& formatName) {
  SetHandle(nullptr);
  // StartOffset is taken before the properties are read, so loaders can seek back to it plus their
  // header size.
  StartOffset = stream->Position();
  if (!ReadImageProperties(stream, 0)) RaiseGraphicErrorFmt(messages::gesInvalidImage, formatName);
}

void TFormatGraphic::ProgressStarting(const std::string& message) {
  Progress(this, vcl::psStarting, 0, false, ProgressArea, message);
}

void TFormatGraphic::ProgressRow(uint32_t row) {
  // A zero height counts as 1 so there is no division by zero; row 50 of 200 gives 25 percent.
  const uint32_t height = ImageProps.ImageHeight ? ImageProps.ImageHeight : 1;
  const auto percent = static_cast<uint8_t>(static_cast<uint64_t>(row) * 100 / height);
  Progress(this, vcl::psRunning, percent, true, ProgressArea, std::string());
  ++ProgressArea.top;
  ++ProgressArea.bottom;
}

void TFormatGraphic::SetSizeWithinBudget(vcl::TDecodeBudget& budget, uint32_t width, uint32_t height) {
  // Pixel formats not listed, the 32-bit one among them, count 32 bits a pixel.
  uint64_t bits = 32;
  switch (PixelFormat()) {
    case vcl::pf1bit: bits = 1; break;
    case vcl::pf4bit: bits = 4; break;
    case vcl::pf8bit: bits = 8; break;
    case vcl::pf15bit:
    case vcl::pf16bit: bits = 16; break;
    case vcl::pf24bit: bits = 24; break;
    default: break;
  }
  budget.SetOutputPixels(uint64_t{width} * height);
  // Each row is rounded up to whole 32-bit words: a 10-pixel 8-bit row takes (80 + 31) / 32 * 4 =
  // 12 bytes, so 10 by 5 pixels cost 60 bytes.
  budget.Take((uint64_t{width} * bits + 31) / 32 * 4 * height, "the picture");
  // The bitmap is sized only after the budget has been given its output pixels and bytes.
  SetSize(static_cast<int>(width), static_cast<int>(height));
}

uint64_t TFormatGraphic::DecodeInputBytes(vcl::TStream* stream) const {
  const int64_t bytes = stream->Size() - StartOffset;
  // A stream that ends before StartOffset gives 0 rather than a wrapped-around count.
  return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
}

void TFormatGraphic::ProgressEnding() { Progress(this, vcl::psEnding, 0, false, ProgressArea, std::string()); }

}  // namespace formats

// TPSDGraphic: the merged image of a Photoshop file (bitmap, grey, duotone, indexed, RGB with or
// without alpha, CMYK, Lab and multichannel; 8 or 16 bits per channel, raw or PackBits). Layers,
// masks and image resources are skipped.
#pragma once

#include <cstdint>

#include "formats/format_graphic.h"

namespace formats {

class TPSDGraphic : public TFormatGraphic {
  VCL_GRAPHIC_CLASS(TPSDGraphic, TFormatGraphic)
  TPSDGraphic();
  ~TPSDGraphic() override;

  bool CanLoadStream(vcl::TStream* stream) override;
  // False for a wrong signature, a colour mode it has no pixels for, a depth or channel count
  // the mode cannot have, sections that run past the stream, or an unknown compression word.
  bool ReadImageProperties(vcl::TStream* stream, uint32_t imageIndex) override;
  // Such a header raises "Cannot load image. Invalid or unexpected PSD or PDD image format.";
  // ZIP-coded pixels (compression 2 or 3) raise "Cannot load image. The compression scheme is
  // not supported for PSD files."; pixel data that ends early raises "Stream read error in PSD
  // file.", and packed rows that cannot fill the picture the budget's message; the bitmap is
  // then empty.
  void LoadFromStream(vcl::TStream* stream) override;

 private:
  // The load itself; its budget's refusal becomes the reader's error in LoadFromStream.
  void LoadWithinBudget(vcl::TStream* stream);
};

}  // namespace formats

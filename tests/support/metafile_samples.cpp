/*
 * Records a fixed drawing through a metafile canvas and saves it as EMF or placeable WMF bytes,
 * and walks those bytes' records to list the offsets of size-like fields for the fuzz driver.
 */
#include "tests/support/metafile_samples.h"

#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/canvas.h"
#include "vcl/graphics/metafile.h"
#include "vcl/runtime/byte_order.h"
#include "vcl/runtime/win.h"

namespace metafile_samples {

fuzz::Bytes EveryKind(bool enhanced) {
  vcl::TMetafile metafile;
  metafile.SetWidth(300);
  metafile.SetHeight(200);
  {
    // The canvas lives only in this block, so its recording is over before the metafile is
    // switched between EMF and WMF and saved.
    vcl::TMetafileCanvas canvas(&metafile, nullptr);
    canvas.Brush()->SetColor(vcl::clRed);
    canvas.FillRect(vcl::Rect(0, 0, 300, 200));
    std::vector<vcl::TPoint> zigzag;
    for (int i = 0; i < 24; ++i) zigzag.push_back(vcl::Point(i * 12, i % 2 ? 199 : 0));
    canvas.Polygon(zigzag);
    canvas.Pen()->SetWidth(9);
    canvas.MoveTo(0, 100);
    canvas.LineTo(300, 120);
    canvas.Ellipse(20, 20, 280, 180);
    canvas.Font()->SetSize(30);
    canvas.TextOut(10, 10, "Budget");
    vcl::TBitmap pixels;
    pixels.SetPixelFormat(vcl::pf24bit);
    pixels.SetSize(2, 2);
    canvas.StretchDraw(vcl::Rect(150, 0, 300, 200), &pixels);
    HRGN clip = CreateRectRgn(10, 10, 50, 50);
    SelectClipRgn(canvas.Handle(), clip);
    // Selecting a region into a device context takes a copy of it, so the region can be deleted at
    // once.
    DeleteObject(clip);
    canvas.FillRect(vcl::Rect(0, 0, 300, 200));
  }
  metafile.SetEnhanced(enhanced);
  vcl::TMemoryStream stream;
  metafile.SaveToStream(&stream);
  const auto* data = static_cast<const uint8_t*>(stream.Memory());
  return fuzz::Bytes(data, data + stream.Size());
}

std::vector<fuzz::TSizeField> EMFSizeFields(const fuzz::Bytes& file) {
  std::vector<fuzz::TSizeField> fields{{48}, {52}, {56, 2}};
  for (size_t at = 88; at + 8 <= file.size();) {
    const uint32_t size = vcl::le::U32(&file[at + 4]);
    // A record shorter than its own type and size, or running past the file, ends the walk;
    // comparing with file.size() - at cannot wrap because at + 8 fits in the file.
    if (size < 8 || size > file.size() - at) break;
    fields.push_back({at + 4});
    // Four-byte fields from offset 8 up to offset 44 are listed while they fit: a 16-byte record
    // gives offsets 8 and 12.
    for (size_t field = 8; field + 4 <= size && field <= 44; field += 4) fields.push_back({at + field});
    at += size;
  }
  return fields;
}

std::vector<fuzz::TSizeField> WMFSizeFields(const fuzz::Bytes& file) {
  std::vector<fuzz::TSizeField> fields{{22 + 6}, {22 + 10, 2}, {22 + 12}};
  for (size_t at = 22 + 18; at + 6 <= file.size();) {
    // WMF record sizes count 16-bit words; widening before doubling keeps a huge count from
    // wrapping.
    const uint64_t size = uint64_t(vcl::le::U32(&file[at])) * 2;
    if (size < 6 || size > file.size() - at) break;
    fields.push_back({at});
    // Two-byte parameters from offset 6 up to offset 16 while they fit: a 10-byte record gives
    // offsets 6 and 8.
    for (size_t field = 6; field + 2 <= size && field <= 16; field += 2) fields.push_back({at + field, 2});
    at += size_t(size);
  }
  return fields;
}

}  // namespace metafile_samples

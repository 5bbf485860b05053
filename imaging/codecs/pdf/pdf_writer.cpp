/*
 * Builds PDF documents whose pages each show one bitmap. NewPDFDocument makes the catalog and one
 * resources dictionary that all pages share. AddPDFPage codes the bitmap as an image XObject with
 * its filter, adds a content stream that draws it fitted to the paper, and adds a page.
 * EndPDFDocument adds the page tree and an info dictionary, then writes every object. Calls go
 * NewPDFDocument, then AddPDFPage for each page, then EndPDFDocument; WritePDFStream does this for
 * a single page. Objects are made with new and passed into the document's object list or into a
 * dictionary or array; nothing here frees them.
 */
#include "imaging/codecs/pdf/pdf_writer.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "imaging/base/geometry.h"
#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/codecs/page_image_coding.h"
#include "imaging/codecs/writer_bitmaps.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/params/codec_progress.h"
#include "imaging/params/file_formats.h"
#include "imaging/params/io_params.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

namespace imaging {

namespace {

// Shorthands that wrap a name or a number as a new PDF object.
TIEPDFNameObject* Name(const char* text) { return new TIEPDFNameObject(text); }
TIEPDFNumericObject* Number(double value) { return new TIEPDFNumericObject(value); }

// The rows through the parameter block's LZW coder (one call per row, then the closing call).
std::vector<uint8_t> LZWEncodedRows(TTIFFLZWCompressProc coder, int32_t height,
                                    const std::function<const uint8_t*(int32_t row)>& rowData, int32_t rowBytes) {
  vcl::TMemoryStream stream;
  void* state = nullptr;
  // The same state pointer goes to every call, so the coder can keep its dictionary between rows;
  // the final call with no data closes the code.
  for (int32_t y = 0; y < height; ++y) coder(rowData(y), rowBytes, &stream, state);
  coder(nullptr, 0, &stream, state);
  const auto* bytes = static_cast<const uint8_t*>(stream.Memory());
  return std::vector<uint8_t>(bytes, bytes + stream.Size());
}

// "D:" and the local time as yyyymmddhhmmss.
std::string PDFCreationDate() {
  const vcl::TDateTime now = vcl::Now();
  uint16_t year, month, day, hour, minute, second, millisecond;
  vcl::DecodeDate(now, year, month, day);
  vcl::DecodeTime(now, hour, minute, second, millisecond);
  char text[64];
  // Every field is zero-padded, so the text has a fixed length of 16 characters for any four-digit
  // year.
  std::snprintf(text, sizeof text, "D:%04u%02u%02u%02u%02u%02u", unsigned(year), unsigned(month), unsigned(day),
                unsigned(hour), unsigned(minute), unsigned(second));
  return text;
}

// The image stream of a bilevel bitmap; false when the coder failed.
bool BilevelImage(TIEBitmap* bitmap, TIOParamsVals& params, TIEPDFStreamObject* image) {
  const int32_t width = bitmap->Width(), height = bitmap->Height();
  TIEPDFDictionaryObject* dictionary = image->Dictionary();
  // JPEG has no bilevel form, so a bilevel page asking for it gets the CCITT path at 3; this
  // change stays in the caller's parameters.
  if (params.PDFCompression == 4) params.PDFCompression = 3;
  const std::vector<uint8_t> rows = GatherBilevelRows(bitmap);
  if (rows.size() > size_t(INT32_MAX) / 2) return false;
  std::vector<uint8_t> data;
  switch (params.PDFCompression) {
    case 1: {
      data = RunLengthEncoded(rows.data(), int32_t(rows.size()));
      auto* filters = new TIEPDFArrayObject;
      filters->Add(Name("RunLengthDecode"));
      dictionary->SetItem("Filter", filters);
      break;
    }
    case 2:
    case 3: {
      const bool group3 = params.PDFCompression == 3;
      if (!CCITTEncodedRows(bitmap, group3, data)) return false;
      dictionary->SetItem("Filter", Name("CCITTFaxDecode"));
      auto* parameters = new TIEPDFDictionaryObject;
      // In the CCITT filter, a positive K selects Group 3 two-dimensional coding and a negative K
      // selects Group 4, matching the group3 flag given to the coder.
      parameters->SetItem("K", Number(group3 ? 1 : -1));
      parameters->SetItem("BlackIs1", new TIEPDFBooleanObject(true));
      parameters->SetItem("Columns", Number(width));
      parameters->SetItem("Rows", Number(height));
      parameters->SetItem("EndOfLine", new TIEPDFBooleanObject(false));
      parameters->SetItem("Uncompressed", new TIEPDFBooleanObject(true));
      parameters->SetItem("EncodedByteAlign", new TIEPDFBooleanObject(false));
      parameters->SetItem("EndOfBlock", new TIEPDFBooleanObject(false));
      dictionary->SetItem("DecodeParms", parameters);
      break;
    }
    case 5:
      if (params.TIFFLZWCompress) {
        const int32_t rowBytes = (width + 7) / 8;
        data = LZWEncodedRows(
            params.TIFFLZWCompress, height, [&](int32_t y) { return rows.data() + size_t(y) * size_t(rowBytes); },
            rowBytes);
        dictionary->SetItem("Filter", Name("LZWDecode"));
        break;
      }
      // With no filter entry, a reader takes these packed rows as they are.
      data = rows;  // no coder: stored as it is
      break;
    default: data = rows; break;
  }
  if (data.size() > size_t(INT32_MAX)) return false;
  image->SetData(data.data(), int32_t(data.size()));
  // One-bit grey is how PDF describes a bilevel image.
  dictionary->SetItem("ColorSpace", Name("DeviceGray"));
  dictionary->SetItem("BitsPerComponent", Number(1));
  return true;
}

// The image stream of an ie24RGB bitmap; false when the coder failed.
bool ColourImage(TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress, TIEPDFStreamObject* image) {
  const int32_t width = bitmap->Width(), height = bitmap->Height();
  TIEPDFDictionaryObject* dictionary = image->Dictionary();
  const char* colourSpace = "DeviceRGB";
  std::vector<uint8_t> data;
  // The asked colour space is restored right after encoding, so the caller's setting outlives this
  // page. The value 1 marks grey output, which is described as DeviceGray.
  if (params.PDFCompression == 4) {
    // A CMYK or YCCK JPEG would not match the RGB colour space: those are written as YCbCr.
    const uint8_t asked = params.JPEGColorSpace;
    if (asked > 2) params.JPEGColorSpace = 2;
    vcl::TMemoryStream jpeg;
    WriteJPEGStream(&jpeg, bitmap, params, progress);
    params.JPEGColorSpace = asked;
    if (progress.IsAborting()) return false;
    const auto* bytes = static_cast<const uint8_t*>(jpeg.Memory());
    data.assign(bytes, bytes + jpeg.Size());
    dictionary->SetItem("Filter", Name("DCTDecode"));
    if (asked == 1) colourSpace = "DeviceGray";
  } else {
    // PDF takes red first; the bitmap holds blue first.
    const size_t rowBytes = size_t(width) * 3;
    std::vector<uint8_t> rgb(rowBytes * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
      const auto* row = static_cast<const uint8_t*>(bitmap->GetScanline(y));
      uint8_t* out = rgb.data() + rowBytes * size_t(y);
      for (int32_t x = 0; x < width; ++x) {
        out[3 * x] = row[3 * x + 2];
        out[3 * x + 1] = row[3 * x + 1];
        out[3 * x + 2] = row[3 * x];
      }
    }
    // LZW is used only when the parameter block supplies a coder; otherwise the reordered RGB
    // bytes are stored without a filter.
    if (params.PDFCompression == 5 && params.TIFFLZWCompress) {
      data = LZWEncodedRows(
          params.TIFFLZWCompress, height, [&](int32_t y) { return rgb.data() + rowBytes * size_t(y); },
          int32_t(rowBytes));
      dictionary->SetItem("Filter", Name("LZWDecode"));
    } else {
      data = std::move(rgb);
    }
  }
  // Stream objects hold at most 2 GB.
  if (data.size() > size_t(INT32_MAX)) return false;
  image->SetData(data.data(), int32_t(data.size()));
  dictionary->SetItem("ColorSpace", Name(colourSpace));
  dictionary->SetItem("BitsPerComponent", Number(8));
  return true;
}

}  // namespace

// Every page names this same resources dictionary; AddPDFPage adds an entry to its XObject
// dictionary for each image.
std::unique_ptr<TPDFDocument> NewPDFDocument() {
  auto document = std::make_unique<TPDFDocument>();
  document->Catalog = CreatePDFCatalog(document->Objects);
  auto* resources = new TIEPDFDictionaryObject;
  auto* procSet = new TIEPDFArrayObject;
  procSet->Add(Name("PDF"));
  procSet->Add(Name("ImageB"));
  resources->SetItem("ProcSet", procSet);
  resources->SetItem("XObject", new TIEPDFDictionaryObject);
  AddPDFObject(document->Objects, resources);
  document->Resources = resources;
  return document;
}

void AddPDFPage(TPDFDocument* Document, TIEBitmap* Bitmap, TIOParamsVals& Params, TCodecProgress& Progress) {
  // A null document or an empty bitmap aborts before any object is made.
  if (!Document || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) return Progress.Abort();
  TIEBitmap* source = Bitmap;
  std::unique_ptr<TIEBitmap> copy;
  // Formats other than ie1g and ie24RGB are converted, and the copy lives until this call returns.
  if (source->PixelFormat() != ie1g && source->PixelFormat() != ie24RGB) {
    copy = ConvertedCopy(Bitmap, ie24RGB);
    source = copy.get();
  }
  const int32_t width = source->Width(), height = source->Height();
  const bool bilevel = source->PixelFormat() == ie1g;
  // The sample layout is set to what is actually written, whatever the caller asked.
  Params.BitsPerSample = bilevel ? 1 : 8;
  Params.SamplesPerPixel = bilevel ? 1 : 3;
  Progress.Report(0);

  auto image = std::make_unique<TIEPDFStreamObject>();
  const bool coded =
      bilevel ? BilevelImage(source, Params, image.get()) : ColourImage(source, Params, Progress, image.get());
  if (!coded) return Progress.Abort();
  // The kind of object leads its dictionary, before the length every stream carries.
  image->Dictionary()->InsertItem(0, "Type", Name("XObject"));
  image->Dictionary()->InsertItem(1, "Subtype", Name("Image"));
  image->Dictionary()->SetItem("Width", Number(width));
  image->Dictionary()->SetItem("Height", Number(height));
  // The image is released only after coding succeeded; from here on it is held through the
  // document's object list and image list.
  TIEPDFStreamObject* registered = image.release();
  AddPDFObject(Document->Objects, registered);
  Document->Images.push_back(registered);
  // Images are numbered from 1 by their count, so names run lm1, lm2 and onward, matching the Do
  // operator below.
  const std::string index = std::to_string(Document->Images.size());

  int32_t fittedWidth = 1, fittedHeight = 1;
  ScaleSizeToFit(width, height, Params.PDFPaperWidth, Params.PDFPaperHeight, fittedWidth, fittedHeight);
  // The cm matrix scales the unit image square to the fitted size and lifts it by paperHeight -
  // fittedHeight, because PDF measures y from the bottom. On an 842-high page with a fitted height
  // of 400, the image sits from y = 442 up to the top.
  const std::string text = "q\n" + std::to_string(fittedWidth) + " 0 0 " + std::to_string(fittedHeight) + " 0 " +
                           std::to_string(Params.PDFPaperHeight - fittedHeight) + " cm\n/lm" + index + " Do\nQ";
  auto* contents = new TIEPDFStreamObject(text.data(), int32_t(text.size()));
  AddPDFObject(Document->Objects, contents);
  Document->Contents.push_back(contents);

  // This entry was created as a dictionary in NewPDFDocument, so the cast holds for documents made
  // there.
  auto* xobjects = static_cast<TIEPDFDictionaryObject*>(Document->Resources->GetItem("XObject"));
  xobjects->SetItem("lm" + index, new TIEPDFRefObject(registered->ObjectNumber, 0));

  auto* mediaBox = new TIEPDFArrayObject;
  for (double value : {0.0, 0.0, double(Params.PDFPaperWidth), double(Params.PDFPaperHeight)}) mediaBox->Add(Number(value));
  // The page points to the shared resources and to this page's content stream by its object
  // number.
  CreatePDFPage(Document->Objects, Document->Pages, Document->Resources, contents->ObjectNumber, mediaBox);
  Progress.Report(100);
}

// A null document writes nothing and counts as success; otherwise the document is used up by this
// call.
bool EndPDFDocument(std::unique_ptr<TPDFDocument> Document, vcl::TStream* Stream, TIOParamsVals& Params) {
  if (!Document) return true;
  CreatePDFPageTree(Document->Objects, Document->Pages);
  auto* info = new TIEPDFDictionaryObject;
  const std::pair<const char*, const std::string&> texts[] = {
      {"Title", Params.PDFTitle},       {"Author", Params.PDFAuthor},   {"Subject", Params.PDFSubject},
      {"Keywords", Params.PDFKeywords}, {"Creator", Params.PDFCreator}, {"Producer", Params.PDFProducer},
  };
  // Empty texts are left out of the info dictionary, but the creation date is always added.
  for (const auto& [key, value] : texts)
    if (!value.empty()) info->SetItem(key, new TIEPDFStringObject(value));
  info->SetItem("CreationDate", new TIEPDFStringObject(PDFCreationDate()));
  AddPDFObject(Document->Objects, info);
  try {
    WritePDFHeader(Stream);
    WritePDFObjects(Stream, Document->Objects);
    WritePDFTrailer(Stream, Document->Objects, info);
  } catch (const vcl::Exception&) {
    // The object writers raise on a short write.
    return false;
  }
  // A failure reaches the caller only as false; the objects already written stay in the stream.
  return true;
}

void WritePDFStream(vcl::TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TCodecProgress& Progress) {
  std::unique_ptr<TPDFDocument> document = NewPDFDocument();
  AddPDFPage(document.get(), Bitmap, Params, Progress);
  if (Progress.IsAborting()) return;
  // A failed write is reported through the progress record, like a failed page.
  if (!EndPDFDocument(std::move(document), Stream, Params)) Progress.Abort();
}

void RegisterPDFFormat() {
  // Only writing is registered for format row 18.
  if (TIEFileFormatInfo* row = GetFileFormatInfo(18)) row->WriteFunction = WritePDFStream;
}

}  // namespace imaging

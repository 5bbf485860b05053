/*
 * Holds the parameters of one load or save. SetDefaultParams resets every format's fields, and
 * ResetInfo clears only what a load reads from a file. Assign copies a whole set, with
 * AssignCompressionParams covering the writer settings. Setters keep mirrored fields in step: one
 * page index or count per format, TIFF and Exif orientation, and dpi with the Exif resolution,
 * with the owner IO notified when there is one. The owner may be null. After NoteLoadedDpi, the
 * file's stored resolution is written back unchanged until the dpi changes. Profiles and the
 * annotation are created only when their getters are first called.
 */
#include "imaging/params/io_params.h"

#include "imaging/metadata/jpeg_metadata_segments.h"

#include "imaging/params/io_settings.h"
#include "imaging/model/annotations.h"
#include "imaging/model/icc_profile.h"
#include "imaging/model/ie_bitmap.h"

namespace imaging {

// The defaults run once with IO already set, so the size and dpi can come from the owner on
// construction.
TIOParamsVals::TIOParamsVals(TIOParamsOwner* owner) : IO(owner) { SetDefaultParams(); }

TIOParamsVals::~TIOParamsVals() = default;

void TIOParamsVals::SetDefaultParams() {
  // shrink_to_fit also gives back the map's capacity, not only its entries.
  FreeColorMap();
  FileName.clear();
  FileType = 0;
  BitsPerSample = 8;
  SamplesPerPixel = 3;
  KeepNativePixelFormat = false;

  // Without an owner the size and resolution stay as they are.
  if (IO) {
    int32_t width = 0;
    int32_t height = 0;
    // When the owner reports no target size, Width and Height keep the values they had.
    if (IO->GetTargetPlatformBitmapSize(width, height)) {
      Width = width;
      Height = height;
    }
    // These go through the setters, so EXIFXResolution and EXIFYResolution follow, and the owner
    // hears of both changes.
    SetDpiX(IEDefaultDpiX);
    SetDpiY(IEDefaultDpiY);
  }
  StoredResolution = {};
  // -1 means nothing was loaded. StoredResolutionInForce then holds only if DpiX and DpiY are
  // themselves -1, so a save normally writes the dpi fields.
  LoadedDpiX = LoadedDpiY = -1;

  ImageIndex = 0;
  ImageCount = 0;
  LoadEXIFThumbnail = false;
  BMPNoFileHeader = false;
  EnableAdjustOrientation = false;

  GIFVersion = "GIF89a";
  // Sets ImageIndex and the TIFF, DCX, GIF, ICO and CUR page indexes to 0. The per-format indexes
  // get their defaults only through this call.
  SetImageIndex(0);
  GIFLeft = 0;
  GIFTop = 0;
  GIFDelayTime = 0;
  GIFHasTransparentColor = false;
  GIFInterlaced = false;
  GIFScreenWidth = 0;
  GIFScreenHeight = 0;
  GIFAspectByte = 0;
  GIFImageCount = 0;
  GIFTransparentColor = TRGB{0, 0, 0};
  GIFBackground = TRGB{0, 0, 0};
  GIFLZWDecompress = IEGIFLZWDecompressProc;
  GIFLZWCompress = IEGIFLZWCompressProc;
  GIFComments.Clear();
  GIFDisposal = 2;

  TIFFCompression = 0;
  TIFFPhotometric = 2;
  TIFFPlanarConfig = 1;
  TIFFSubIFDIndex = -1;
  TIFFHorizPosition = 0;
  TIFFVertPosition = 0;
  TIFFStoredHorizPosition = TIFFStoredVertPosition = {};
  TIFFTileIndex = -1;
  TIFFDocumentName.clear();
  TIFFImageDescription.clear();
  TIFFPageName.clear();
  TIFFPageNumber = -1;
  TIFFPageCount = -1;
  // Also sets EXIFOrientation to 1. ResetEXIF further down runs after this call, which is why the
  // two orientations end up different, as noted there; the order of the two calls matters.
  SetTIFFOrientation(1);
  TIFFLZWDecompress = IETIFFLZWDecompressProc;
  TIFFLZWCompress = IETIFFLZWCompressProc;
  TIFFImageCount = 0;
  TIFFEnableAdjustOrientation = false;
  TIFFJPEGQuality = 80;
  TIFFJPEGColorSpace = 2;
  TIFFFillOrder = 1;
  TIFFDeflateLevel = 1;
  TIFFByteOrder = true;

  JPEGColorSpace = 2;
  JPEGQuality = 80;
  JPEGDCTMethod = 0;
  JPEGChromaSubsampling = 1;
  JPEGOptimalHuffman = false;
  JPEGSmoothing = 0;
  JPEGProgressive = false;
  JPEGLoadScale = 1;
  JPEGMarkerList.Clear();
  JPEGLoadScaleDenominator = 1;
  JPEGWarningCount = 0;
  JPEGLastWarningCode = 0;
  StoredWidth = 0;
  StoredHeight = 0;
  JPEGEnableAdjustOrientation = false;
  // Also clears JPEGLoadEXIFThumbnail, which has no plain assignment in this function.
  SetLoadEXIFThumbnail(false);

  J2000ColorSpace = 1;
  J2000Rate = 1.0;
  J2000ProgressionOrder = 0;
  BMPCompression = 0;
  BMPVersion = 1;
  BMPAlphaByte = false;
  PCXVersion = 5;
  PCXCompression = 1;

  ICOBackground = TRGB{255, 255, 255};
  // Every slot is zeroed first, so slot 0 is the only one that asks for an image: 64x64 at 8 bits.
  ICOWriteSizes.fill(TIOICOSize{});
  ICOWriteSizes[0] = TIOICOSize{64, 64};
  ICOWriteBitCounts.fill(0);
  ICOWriteBitCounts[0] = 8;
  CURHotSpotX = 0;
  CURHotSpotY = 0;
  CURBackground = TRGB{255, 255, 255};

  PNGInterlaced = false;
  PNGBackground = TRGB{0, 0, 0};
  PNGBackgroundStored = false;
  PNGKeptChunks = {};
  PNGFilter = 0;
  PNGCompression = 5;
  PNGTextKeys.Clear();
  PNGTextValues.Clear();
  PNGLoadedTexts.clear();
  PNGICCProfileName.clear();
  DICOMTags.Clear();

  PSDImportLayers = false;
  PSDReplaceViewLayers = true;
  PSDReserved = false;
  HDPImageQuality = 0.9;
  HDPLossless = false;

  TGAOriginX = 0;
  TGAOriginY = 0;
  TGACompressed = true;
  TGAComment.clear();
  TGAAuthor.clear();
  TGADate = vcl::Date();
  TGAImageName.clear();
  TGABackground = TRGB{0, 0, 0};
  TGAAspectRatio = 1.0;
  TGAGamma = 2.2;
  TGAGrayscale = false;

  AVIFrameCount = 0;
  AVIFrameDelayTime = 0;
  IPTCInfoList.Clear();
  PXMComments.Clear();
  // Leaves EXIFOrientation at its absent 0 while TIFFOrientation stays 1.
  ResetEXIF();

  PSPaperWidth = 595;
  PSPaperHeight = 842;
  PSCompression = 1;
  PSTitle = "No Title";
  PDFPaperWidth = 595;
  PDFPaperHeight = 842;
  PDFCompression = 2;
  PDFTitle.clear();
  PDFAuthor.clear();
  PDFSubject.clear();
  PDFKeywords.clear();
  PDFCreator.clear();
  PDFProducer.clear();

  // The profiles and the annotation are dropped, not emptied. The getters recreate them on demand;
  // only GetOutputICCProfile loads standard sRGB into the new profile.
  ImagingAnnot.reset();
  InputICCProfile.reset();
  OutputICCProfile.reset();
  DefaultICCProfile.reset();

  CameraRawHalfSize = false;
  CameraRawGamma = 0.6;
  CameraRawBrightness = 1.0;
  CameraRawRedScale = 1.0;
  CameraRawBlueScale = 1.0;
  CameraRawQuickInterpolate = true;
  CameraRawUseAutoWB = false;
  CameraRawUseCameraWB = false;
  CameraRawFourColorRGB = false;
  CameraRawOptionsText.clear();
  CameraRawReserved.clear();
  CameraRawLoadEXIFThumbnail = false;
  CameraRawMatchThumbnailColors = false;
  RawBitmapBGR = false;
  RawBitmapPlanar = 0;
  RawBitmapRowAlign = 8;
  RawBitmapHeaderSize = 0;
  RawBitmapDataFormat = 0;
  XMPPacket.clear();
}

// Clears what a load reads from a file (text, markers, Exif, IPTC, XMP, the input profile, stored
// resolution and position). Unlike SetDefaultParams, it keeps the writer settings, size, dpi,
// indexes, and the output and default profiles.
void TIOParamsVals::ResetInfo() {
  IPTCInfoList.Clear();
  ImagingAnnot.reset();
  JPEGMarkerList.Clear();
  ResetEXIF();
  GIFComments.Clear();
  DICOMTags.Clear();
  PNGTextKeys.Clear();
  PNGTextValues.Clear();
  PNGLoadedTexts.clear();
  PNGICCProfileName.clear();
  TIFFDocumentName.clear();
  TIFFImageDescription.clear();
  TIFFPageName.clear();
  TGAComment.clear();
  TGAAuthor.clear();
  TGAImageName.clear();
  PXMComments.Clear();
  XMPPacket.clear();
  InputICCProfile.reset();
  // The stored resolution and the loaded dpi are cleared together, so a later save cannot write
  // back the resolution of an earlier file.
  StoredResolution = {};
  LoadedDpiX = LoadedDpiY = -1;
  TIFFStoredHorizPosition = TIFFStoredVertPosition = {};
}

void TIOParamsVals::FreeColorMap() {
  ColorMap.clear();
  ColorMap.shrink_to_fit();
  ColorMapCount = 0;
}

// A deep copy of `source` into `target`, or nothing in `target` when the source has none.
template <class T>
static void AssignOwned(std::unique_ptr<T>& target, const std::unique_ptr<T>& source) {
  if (!source) {
    target.reset();
    return;
  }
  // An existing target object is reused and overwritten by Assign; otherwise a new one is made
  // first.
  if (!target) target = std::make_unique<T>();
  target->Assign(source.get());
}

void TIOParamsVals::Assign(const TIOParamsVals& source) {
  // Assigning a set to itself changes nothing.
  if (&source == this) return;

  FileName = source.FileName;
  FileType = source.FileType;
  Width = source.Width;
  Height = source.Height;
  // Through the setters, so that an attached view follows.
  SetDpiX(source.DpiX);
  SetDpiY(source.DpiY);
  // DpiX, DpiY, LoadedDpiX and LoadedDpiY are all copied, so StoredResolutionInForce gives the
  // same answer on the copy as on the source.
  StoredResolution = source.StoredResolution;
  LoadedDpiX = source.LoadedDpiX;
  LoadedDpiY = source.LoadedDpiY;
  ColorMapCount = source.ColorMapCount;
  KeepNativePixelFormat = source.KeepNativePixelFormat;
  ColorMap = source.ColorMap;
  // The writer settings (depths, compressions, qualities, orientation, LZW coders), then the rest.
  AssignCompressionParams(source);

  // Each index field is copied as it is: a copy must read the same page of every format.
  ImageIndex = source.ImageIndex;
  // These are plain assignments, not SetImageCount or SetImageIndex, so each per-format count and
  // index keeps its own source value from the lines below.
  ImageCount = source.ImageCount;
  LoadEXIFThumbnail = source.LoadEXIFThumbnail;
  BMPNoFileHeader = source.BMPNoFileHeader;
  EnableAdjustOrientation = source.EnableAdjustOrientation;
  StoredWidth = source.StoredWidth;
  StoredHeight = source.StoredHeight;

  TIFFImageIndex = source.TIFFImageIndex;
  TIFFSubIFDIndex = source.TIFFSubIFDIndex;
  TIFFHorizPosition = source.TIFFHorizPosition;
  TIFFVertPosition = source.TIFFVertPosition;
  TIFFStoredHorizPosition = source.TIFFStoredHorizPosition;
  TIFFStoredVertPosition = source.TIFFStoredVertPosition;
  TIFFTileIndex = source.TIFFTileIndex;
  TIFFDocumentName = source.TIFFDocumentName;
  TIFFImageDescription = source.TIFFImageDescription;
  TIFFPageName = source.TIFFPageName;
  TIFFPageNumber = source.TIFFPageNumber;
  TIFFPageCount = source.TIFFPageCount;
  TIFFImageCount = source.TIFFImageCount;
  TIFFByteOrder = source.TIFFByteOrder;

  DCXImageIndex = source.DCXImageIndex;
  GIFVersion = source.GIFVersion;
  GIFImageIndex = source.GIFImageIndex;
  GIFLeft = source.GIFLeft;
  GIFTop = source.GIFTop;
  GIFDelayTime = source.GIFDelayTime;
  GIFHasTransparentColor = source.GIFHasTransparentColor;
  GIFTransparentColor = source.GIFTransparentColor;
  GIFScreenWidth = source.GIFScreenWidth;
  GIFScreenHeight = source.GIFScreenHeight;
  GIFBackground = source.GIFBackground;
  GIFAspectByte = source.GIFAspectByte;
  GIFComments.Assign(const_cast<vcl::TStringList*>(&source.GIFComments));
  GIFDisposal = source.GIFDisposal;
  GIFImageCount = source.GIFImageCount;

  JPEGLoadScale = source.JPEGLoadScale;
  JPEGMarkerList.Assign(&source.JPEGMarkerList);
  JPEGLoadScaleDenominator = source.JPEGLoadScaleDenominator;
  JPEGWarningCount = source.JPEGWarningCount;
  JPEGLastWarningCode = source.JPEGLastWarningCode;
  JPEGEnableAdjustOrientation = source.JPEGEnableAdjustOrientation;
  JPEGLoadEXIFThumbnail = source.JPEGLoadEXIFThumbnail;

  ICOBackground = source.ICOBackground;
  ICOWriteSizes = source.ICOWriteSizes;
  ICOWriteBitCounts = source.ICOWriteBitCounts;
  ICOImageIndex = source.ICOImageIndex;
  CURImageIndex = source.CURImageIndex;
  CURHotSpotX = source.CURHotSpotX;
  CURHotSpotY = source.CURHotSpotY;
  CURBackground = source.CURBackground;

  PNGBackground = source.PNGBackground;
  PNGBackgroundStored = source.PNGBackgroundStored;
  PNGKeptChunks = source.PNGKeptChunks;
  PNGTextKeys.Assign(const_cast<vcl::TStringList*>(&source.PNGTextKeys));
  PNGTextValues.Assign(const_cast<vcl::TStringList*>(&source.PNGTextValues));
  PNGLoadedTexts = source.PNGLoadedTexts;
  PNGICCProfileName = source.PNGICCProfileName;
  DICOMTags.Assign(&source.DICOMTags);

  PSDImportLayers = source.PSDImportLayers;
  PSDReplaceViewLayers = source.PSDReplaceViewLayers;
  PSDReserved = source.PSDReserved;
  HDPImageQuality = source.HDPImageQuality;
  HDPLossless = source.HDPLossless;

  TGAOriginX = source.TGAOriginX;
  TGAOriginY = source.TGAOriginY;
  TGAComment = source.TGAComment;
  TGAAuthor = source.TGAAuthor;
  TGADate = source.TGADate;
  TGAImageName = source.TGAImageName;
  TGABackground = source.TGABackground;
  TGAAspectRatio = source.TGAAspectRatio;
  TGAGamma = source.TGAGamma;

  AVIFrameCount = source.AVIFrameCount;
  AVIFrameDelayTime = source.AVIFrameDelayTime;
  IPTCInfoList.Assign(&source.IPTCInfoList);

  // This goes through GetImagingAnnot, so an annotation made here gets this object as its Parent.
  // A source without an annotation leaves the copy without one.
  if (source.ImagingAnnot)
    GetImagingAnnot()->Assign(source.ImagingAnnot.get());
  else
    ImagingAnnot.reset();
  // Profiles are deep-copied, or dropped when the source has none. A new OutputICCProfile is made
  // empty here, not loaded with sRGB, before the source's profile overwrites it.
  AssignOwned(InputICCProfile, source.InputICCProfile);
  AssignOwned(OutputICCProfile, source.OutputICCProfile);
  AssignOwned(DefaultICCProfile, source.DefaultICCProfile);
  PXMComments.Assign(const_cast<vcl::TStringList*>(&source.PXMComments));

  AssignEXIF(source);

  PSPaperWidth = source.PSPaperWidth;
  PSPaperHeight = source.PSPaperHeight;
  PSTitle = source.PSTitle;
  PDFPaperWidth = source.PDFPaperWidth;
  PDFPaperHeight = source.PDFPaperHeight;
  PDFTitle = source.PDFTitle;
  PDFAuthor = source.PDFAuthor;
  PDFSubject = source.PDFSubject;
  PDFKeywords = source.PDFKeywords;
  PDFCreator = source.PDFCreator;
  PDFProducer = source.PDFProducer;

  CameraRawHalfSize = source.CameraRawHalfSize;
  CameraRawGamma = source.CameraRawGamma;
  CameraRawBrightness = source.CameraRawBrightness;
  CameraRawRedScale = source.CameraRawRedScale;
  CameraRawBlueScale = source.CameraRawBlueScale;
  CameraRawQuickInterpolate = source.CameraRawQuickInterpolate;
  CameraRawUseAutoWB = source.CameraRawUseAutoWB;
  CameraRawUseCameraWB = source.CameraRawUseCameraWB;
  CameraRawFourColorRGB = source.CameraRawFourColorRGB;
  CameraRawOptionsText = source.CameraRawOptionsText;
  CameraRawLoadEXIFThumbnail = source.CameraRawLoadEXIFThumbnail;
  CameraRawMatchThumbnailColors = source.CameraRawMatchThumbnailColors;
  CameraRawReserved = source.CameraRawReserved;
  RawBitmapBGR = source.RawBitmapBGR;
  RawBitmapPlanar = source.RawBitmapPlanar;
  RawBitmapRowAlign = source.RawBitmapRowAlign;
  RawBitmapHeaderSize = source.RawBitmapHeaderSize;
  RawBitmapDataFormat = source.RawBitmapDataFormat;
  XMPPacket = source.XMPPacket;
}

// Copies the writer settings only. TIFFOrientation goes through its setter, so EXIFOrientation
// also takes the source's TIFFOrientation at this point.
void TIOParamsVals::AssignCompressionParams(const TIOParamsVals& source) {
  BitsPerSample = source.BitsPerSample;
  SamplesPerPixel = source.SamplesPerPixel;
  TIFFCompression = source.TIFFCompression;
  TIFFPhotometric = source.TIFFPhotometric;
  TIFFPlanarConfig = source.TIFFPlanarConfig;
  SetTIFFOrientation(source.TIFFOrientation);
  TIFFLZWDecompress = source.TIFFLZWDecompress;
  TIFFLZWCompress = source.TIFFLZWCompress;
  TIFFEnableAdjustOrientation = source.TIFFEnableAdjustOrientation;
  TIFFJPEGQuality = source.TIFFJPEGQuality;
  TIFFJPEGColorSpace = source.TIFFJPEGColorSpace;
  TIFFFillOrder = source.TIFFFillOrder;
  TIFFDeflateLevel = source.TIFFDeflateLevel;
  GIFInterlaced = source.GIFInterlaced;
  GIFLZWDecompress = source.GIFLZWDecompress;
  GIFLZWCompress = source.GIFLZWCompress;
  JPEGColorSpace = source.JPEGColorSpace;
  JPEGQuality = source.JPEGQuality;
  JPEGDCTMethod = source.JPEGDCTMethod;
  JPEGChromaSubsampling = source.JPEGChromaSubsampling;
  JPEGOptimalHuffman = source.JPEGOptimalHuffman;
  JPEGSmoothing = source.JPEGSmoothing;
  JPEGProgressive = source.JPEGProgressive;
  J2000ColorSpace = source.J2000ColorSpace;
  J2000Rate = source.J2000Rate;
  J2000ProgressionOrder = source.J2000ProgressionOrder;
  PCXVersion = source.PCXVersion;
  PCXCompression = source.PCXCompression;
  BMPVersion = source.BMPVersion;
  BMPCompression = source.BMPCompression;
  BMPAlphaByte = source.BMPAlphaByte;
  PNGInterlaced = source.PNGInterlaced;
  PNGFilter = source.PNGFilter;
  PNGCompression = source.PNGCompression;
  TGACompressed = source.TGACompressed;
  TGAGrayscale = source.TGAGrayscale;
  PSCompression = source.PSCompression;
  PDFCompression = source.PDFCompression;
}

// Sets every format's page index at once. Assigning one of the fields directly afterwards makes
// that format read a different page from the others.
void TIOParamsVals::SetImageIndex(int32_t value) {
  ImageIndex = value;
  TIFFImageIndex = value;
  DCXImageIndex = value;
  GIFImageIndex = value;
  ICOImageIndex = value;
  CURImageIndex = value;
}

// Sets every format's image or frame count at once, with the same effect for later direct
// assignments as SetImageIndex.
void TIOParamsVals::SetImageCount(int32_t value) {
  ImageCount = value;
  TIFFImageCount = value;
  AVIFrameCount = value;
  GIFImageCount = value;
  MediaFileFrameCount = value;
}

// Sets the general, TIFF and JPEG orientation switches together.
void TIOParamsVals::SetEnableAdjustOrientation(bool value) {
  EnableAdjustOrientation = value;
  TIFFEnableAdjustOrientation = value;
  JPEGEnableAdjustOrientation = value;
}

void TIOParamsVals::SetLoadEXIFThumbnail(bool value) {
  LoadEXIFThumbnail = value;
  JPEGLoadEXIFThumbnail = value;
}

void TIOParamsVals::SetRAWLoadEXIFThumbnail(bool value) { CameraRawLoadEXIFThumbnail = value; }

// SetEXIFOrientation forwards here, so either setter changes both fields.
void TIOParamsVals::SetTIFFOrientation(int32_t value) {
  TIFFOrientation = value;
  EXIFOrientation = value;
}

void TIOParamsVals::SetEXIFOrientation(int32_t value) { SetTIFFOrientation(value); }

// Sets DpiX and EXIFXResolution together and notifies the owner when there is one. A later direct
// write to EXIFXResolution makes the two differ, and ResolutionToWrite then takes the Exif value.
void TIOParamsVals::SetDpiX(int32_t value) {
  DpiX = value;
  EXIFXResolution = value;
  if (IO) IO->DpiXChanged(value);
}

void TIOParamsVals::SetDpiY(int32_t value) {
  DpiY = value;
  EXIFYResolution = value;
  if (IO) IO->DpiYChanged(value);
}

// Records the current dpi. While DpiX and DpiY stay equal to it, StoredResolutionInForce holds and
// the stored resolution is written back as it was.
void TIOParamsVals::NoteLoadedDpi() {
  LoadedDpiX = DpiX;
  LoadedDpiY = DpiY;
}

bool TIOParamsVals::StoredResolutionInForce() const { return DpiX == LoadedDpiX && DpiY == LoadedDpiY; }

// For example, a file loaded at 300 dpi whose DpiX is then set to 72 through SetDpiX no longer
// keeps its stored resolution. The result is ResolutionInInches(72, EXIFYResolution), because
// SetDpiX also set EXIFXResolution to 72. An Exif value of 0 or below falls back to the matching
// Dpi field.
TStoredResolution TIOParamsVals::ResolutionToWrite(const TStoredResolution& stored) const {
  if (StoredResolutionInForce()) return stored;
  // A program that set the dpi through the Exif field set it exactly there.
  return ResolutionInInches(EXIFXResolution > 0 ? EXIFXResolution : DpiX, EXIFYResolution > 0 ? EXIFYResolution : DpiY);
}

void TIOParamsVals::RewritePhotoshopResolutionForSave(std::vector<uint8_t>& block) const {
  // The block is left as it is when the stored resolution still holds, or when its size cannot be
  // passed as the int32 length the rewrite takes.
  if (StoredResolutionInForce() || block.size() > size_t(INT32_MAX)) return;
  // The stored resolution is not in force here, so this yields the dpi in inches; value_or falls
  // back to DpiX or DpiY for a component that has no value.
  const TStoredResolution dpi = ResolutionToWrite(StoredResolution);
  RewritePhotoshopResolution(block.data(), static_cast<int32_t>(block.size()), dpi.X.value_or(DpiX),
                             dpi.Y.value_or(DpiY));
}

TIEICC* TIOParamsVals::GetInputICCProfile() {
  // The input and default profiles are created empty; only the output profile starts as sRGB.
  if (!InputICCProfile) InputICCProfile = std::make_unique<TIEICC>();
  return InputICCProfile.get();
}

TIEICC* TIOParamsVals::GetOutputICCProfile() {
  if (!OutputICCProfile) {
    OutputICCProfile = std::make_unique<TIEICC>();
    OutputICCProfile->LoadStandardSRGB();
  }
  return OutputICCProfile.get();
}

TIEICC* TIOParamsVals::GetDefaultICCProfile() {
  if (!DefaultICCProfile) DefaultICCProfile = std::make_unique<TIEICC>();
  return DefaultICCProfile.get();
}

TIEImagingAnnot* TIOParamsVals::GetImagingAnnot() {
  if (!ImagingAnnot) {
    ImagingAnnot = std::make_unique<TIEImagingAnnot>();
    // Parent is set only when the annotation is created; an annotation that already exists keeps
    // its Parent when assigned.
    ImagingAnnot->Parent = this;
  }
  return ImagingAnnot.get();
}

}  // namespace imaging

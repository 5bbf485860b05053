// The EXIF and GPS part of the parameter block: the present-tag list, the setters that keep
// it, the array accessors, the reset and the copy.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "imaging/params/io_params.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/base/number_helpers.h"

namespace imaging {

namespace {

// Marker type matched in ResetEXIF against each JPEG marker kept in JPEGMarkerList, together with
// a leading "Exif" in the marker's data.
constexpr uint8_t kAPP1 = 0xE1;

// Writes only when index lies in [0, N), and ignores any other index without error. The sign is
// checked before the cast to size_t, so an index of -1 is rejected rather than turned into a huge
// unsigned value that would pass the upper bound.
template <class T, size_t N>
void SetElement(std::array<T, N>& array, int32_t index, T value) {
  if (index >= 0 && static_cast<size_t>(index) < N) array[index] = value;
}

// Uses the same range check as SetElement. Any other index yields T{}, which is 0 for the int and
// double arrays here. That is not the -1 ResetEXIF fills four of the five arrays with, so a result
// of 0 may mean either a stored 0 or a bad index.
template <class T, size_t N>
T GetElement(const std::array<T, N>& array, int32_t index) {
  if (index >= 0 && static_cast<size_t>(index) < N) return array[index];
  return T{};
}

}  // namespace

// EXIFTags lists the EXIF tags taken as present, each at most once. The linear search keeps
// duplicates out, and a new tag goes at the end, so insertion order is kept.
void TIOParamsVals::AddEXIFTag(int32_t tag) {
  if (std::find(EXIFTags.begin(), EXIFTags.end(), tag) == EXIFTags.end()) EXIFTags.push_back(tag);
}

// Erases only the first match. That is the only one while the list is filled through AddEXIFTag.
// An absent tag leaves the list unchanged.
void TIOParamsVals::RemoveEXIFTag(int32_t tag) {
  auto found = std::find(EXIFTags.begin(), EXIFTags.end(), tag);
  if (found != EXIFTags.end()) EXIFTags.erase(found);
}

// Stores the value and keeps EXIFTags in step with it: any value other than `absent` lists the
// tag, and exactly `absent` unlists it. For example, SetEXIFFNumber(2.8) adds FNumber, and a later
// SetEXIFFNumber(-1) removes it while the field keeps -1. The test is exact floating-point
// equality, so -0.9999 counts as present.
void TIOParamsVals::SetTrackedEXIF(double& field, double value, double absent, int32_t tag) {
  field = value;
  if (value != absent)
    AddEXIFTag(tag);
  else
    RemoveEXIFTag(tag);
}

// Same as the double overload, for integer fields.
void TIOParamsVals::SetTrackedEXIF(int32_t& field, int32_t value, int32_t absent, int32_t tag) {
  field = value;
  if (value != absent)
    AddEXIFTag(tag);
  else
    RemoveEXIFTag(tag);
}

// Each setter's `absent` value is the one ResetEXIF gives that field. Setting a field back to its
// reset value therefore drops its tag again.
void TIOParamsVals::SetEXIFExposureTime(double value) {
  SetTrackedEXIF(EXIFExposureTime, value, -1, exiftag::ExposureTime);
}
void TIOParamsVals::SetEXIFFNumber(double value) { SetTrackedEXIF(EXIFFNumber, value, -1, exiftag::FNumber); }
void TIOParamsVals::SetEXIFExposureProgram(int32_t value) {
  SetTrackedEXIF(EXIFExposureProgram, value, -1, exiftag::ExposureProgram);
}
// Here 0 is the absent value, not -1, so a -1 is stored and listed as present.
void TIOParamsVals::SetEXIFCompressedBitsPerPixel(double value) {
  SetTrackedEXIF(EXIFCompressedBitsPerPixel, value, 0, exiftag::CompressedBitsPerPixel);
}
void TIOParamsVals::SetEXIFShutterSpeedValue(double value) {
  SetTrackedEXIF(EXIFShutterSpeedValue, value, -1, exiftag::ShutterSpeedValue);
}
void TIOParamsVals::SetEXIFApertureValue(double value) {
  SetTrackedEXIF(EXIFApertureValue, value, -1, exiftag::ApertureValue);
}
// Brightness, exposure bias and max aperture use -1000 as absent, so -1 is kept and listed as a
// real value for these three.
void TIOParamsVals::SetEXIFBrightnessValue(double value) {
  SetTrackedEXIF(EXIFBrightnessValue, value, -1000, exiftag::BrightnessValue);
}
void TIOParamsVals::SetEXIFExposureBiasValue(double value) {
  SetTrackedEXIF(EXIFExposureBiasValue, value, -1000, exiftag::ExposureBiasValue);
}
void TIOParamsVals::SetEXIFMaxApertureValue(double value) {
  SetTrackedEXIF(EXIFMaxApertureValue, value, -1000, exiftag::MaxApertureValue);
}
void TIOParamsVals::SetEXIFSubjectDistance(double value) {
  SetTrackedEXIF(EXIFSubjectDistance, value, -1, exiftag::SubjectDistance);
}
void TIOParamsVals::SetEXIFMeteringMode(int32_t value) {
  SetTrackedEXIF(EXIFMeteringMode, value, -1, exiftag::MeteringMode);
}
void TIOParamsVals::SetEXIFLightSource(int32_t value) {
  SetTrackedEXIF(EXIFLightSource, value, -1, exiftag::LightSource);
}
void TIOParamsVals::SetEXIFFlash(int32_t value) { SetTrackedEXIF(EXIFFlash, value, -1, exiftag::Flash); }
void TIOParamsVals::SetEXIFFocalLength(double value) {
  SetTrackedEXIF(EXIFFocalLength, value, -1, exiftag::FocalLength);
}
void TIOParamsVals::SetEXIFColorSpace(int32_t value) {
  SetTrackedEXIF(EXIFColorSpace, value, -1, exiftag::ColorSpace);
}
// Both pixel dimensions treat 0 as absent, so a zero dimension is never listed in EXIFTags.
void TIOParamsVals::SetEXIFPixelXDimension(int32_t value) {
  SetTrackedEXIF(EXIFPixelXDimension, value, 0, exiftag::PixelXDimension);
}
void TIOParamsVals::SetEXIFPixelYDimension(int32_t value) {
  SetTrackedEXIF(EXIFPixelYDimension, value, 0, exiftag::PixelYDimension);
}
void TIOParamsVals::SetEXIFFocalPlaneXResolution(double value) {
  SetTrackedEXIF(EXIFFocalPlaneXResolution, value, -1, exiftag::FocalPlaneXResolution);
}
void TIOParamsVals::SetEXIFFocalPlaneYResolution(double value) {
  SetTrackedEXIF(EXIFFocalPlaneYResolution, value, -1, exiftag::FocalPlaneYResolution);
}
void TIOParamsVals::SetEXIFFocalPlaneResolutionUnit(int32_t value) {
  SetTrackedEXIF(EXIFFocalPlaneResolutionUnit, value, -1, exiftag::FocalPlaneResolutionUnit);
}
void TIOParamsVals::SetEXIFExposureIndex(double value) {
  SetTrackedEXIF(EXIFExposureIndex, value, -1, exiftag::ExposureIndex);
}
void TIOParamsVals::SetEXIFSensingMethod(int32_t value) {
  SetTrackedEXIF(EXIFSensingMethod, value, -1, exiftag::SensingMethod);
}
void TIOParamsVals::SetEXIFFileSource(int32_t value) {
  SetTrackedEXIF(EXIFFileSource, value, -1, exiftag::FileSource);
}
void TIOParamsVals::SetEXIFSceneType(int32_t value) {
  SetTrackedEXIF(EXIFSceneType, value, -1, exiftag::SceneType);
}

// Unlike the scalar setters, the array accessors leave EXIFTags untouched: storing an element does
// not list any tag. An index outside the array is ignored.
void TIOParamsVals::SetEXIFISOSpeedRatings(int32_t index, int32_t value) {
  SetElement(EXIFISOSpeedRatings, index, value);
}
// An index outside the array returns 0.
int32_t TIOParamsVals::GetEXIFISOSpeedRatings(int32_t index) const { return GetElement(EXIFISOSpeedRatings, index); }
void TIOParamsVals::SetEXIFReferenceBlackWhite(int32_t index, double value) {
  SetElement(EXIFReferenceBlackWhite, index, value);
}
double TIOParamsVals::GetEXIFReferenceBlackWhite(int32_t index) const {
  return GetElement(EXIFReferenceBlackWhite, index);
}
void TIOParamsVals::SetEXIFWhitePoint(int32_t index, double value) { SetElement(EXIFWhitePoint, index, value); }
double TIOParamsVals::GetEXIFWhitePoint(int32_t index) const { return GetElement(EXIFWhitePoint, index); }
void TIOParamsVals::SetEXIFPrimaryChromaticities(int32_t index, double value) {
  SetElement(EXIFPrimaryChromaticities, index, value);
}
double TIOParamsVals::GetEXIFPrimaryChromaticities(int32_t index) const {
  return GetElement(EXIFPrimaryChromaticities, index);
}
void TIOParamsVals::SetEXIFYCbCrCoefficients(int32_t index, double value) {
  SetElement(EXIFYCbCrCoefficients, index, value);
}
double TIOParamsVals::GetEXIFYCbCrCoefficients(int32_t index) const {
  return GetElement(EXIFYCbCrCoefficients, index);
}

// The dpi is the nearest whole one: a resolution per centimetre (118.11 for 300 dpi) lands a
// hair below its whole dpi, and truncated it would lose one on every load and save.
void TIOParamsVals::SetEXIFXResolution(double value) {
  // For example, 299.9994 becomes 300 dpi here, where a plain cast to int would give 299.
  SetDpiX(RoundToInt32(value));
  // The field keeps the unrounded value, and only the dpi is made whole.
  EXIFXResolution = value;
}

void TIOParamsVals::SetEXIFYResolution(double value) {
  SetDpiY(RoundToInt32(value));
  EXIFYResolution = value;
}

// Returns every EXIF and GPS field to its absent value. Strings and lists are emptied, the EXIF
// numbers go to the setters' absent values (-1, 0 or -1000), and the GPS numbers go to 0. Both
// presence lists are cleared, so no tag remains listed.
void TIOParamsVals::ResetEXIF() {
  EXIFTags.clear();
  EXIFKeptEntries.clear();
  EXIFPresent = false;
  // The thumbnail object itself is released, and AssignEXIF creates a new one only when a source
  // has a thumbnail.
  EXIFThumbnail.reset();
  EXIFOrientation = 0;
  EXIFImageDescription.clear();
  EXIFMake.clear();
  EXIFModel.clear();
  EXIFXResolution = 0;
  EXIFYResolution = 0;
  EXIFResolutionUnit = 0;
  // An empty stored resolution has no values and no unit, so HasBoth is false and WholeIn yields
  // none until a load fills it again.
  EXIFStoredResolution = {};
  EXIFSoftware.clear();
  EXIFArtist.clear();
  EXIFDateTime.clear();
  // These three arrays and EXIFReferenceBlackWhite reset to -1 in every element, while
  // EXIFISOSpeedRatings resets to 0.
  EXIFWhitePoint.fill(-1);
  EXIFPrimaryChromaticities.fill(-1);
  EXIFYCbCrCoefficients.fill(-1);
  EXIFYCbCrPositioning = -1;
  EXIFReferenceBlackWhite.fill(-1);
  EXIFRightsNotice.clear();
  EXIFExposureTime = -1;
  EXIFFNumber = -1;
  EXIFExposureProgram = -1;
  // 0 is also what GetEXIFISOSpeedRatings returns for an out-of-range index.
  EXIFISOSpeedRatings.fill(0);
  EXIFExifVersion.clear();
  EXIFDateTimeOriginal.clear();
  EXIFDateTimeDigitized.clear();
  EXIFCompressedBitsPerPixel = 0;
  EXIFShutterSpeedValue = -1;
  EXIFApertureValue = -1;
  EXIFBrightnessValue = -1000;
  EXIFExposureBiasValue = -1000;
  EXIFMaxApertureValue = -1000;
  EXIFSubjectDistance = -1;
  EXIFMeteringMode = -1;
  EXIFLightSource = -1;
  EXIFFlash = -1;
  EXIFFocalLength = -1;
  EXIFSubsecTime.clear();
  EXIFSubsecTimeOriginal.clear();
  EXIFSubsecTimeDigitized.clear();
  EXIFFlashPixVersion.clear();
  EXIFColorSpace = -1;
  EXIFPixelXDimension = 0;
  EXIFPixelYDimension = 0;
  EXIFRelatedSoundFile.clear();
  EXIFFocalPlaneXResolution = -1;
  EXIFFocalPlaneYResolution = -1;
  EXIFFocalPlaneResolutionUnit = -1;
  EXIFExposureIndex = -1;
  EXIFSensingMethod = -1;
  EXIFFileSource = -1;
  EXIFSceneType = -1;
  EXIFUserComment.clear();
  EXIFUserCommentCode.clear();
  // The maker note is an object with its own Clear, not a string.
  EXIFMakerNote.Clear();
  EXIFXPRating = -1;
  EXIFXPTitle.clear();
  EXIFXPComment.clear();
  EXIFXPAuthor.clear();
  EXIFXPKeywords.clear();
  EXIFXPSubject.clear();
  EXIFExposureMode = -1;
  EXIFWhiteBalance = -1;
  EXIFDigitalZoomRatio = -1;
  EXIFFocalLengthIn35mmFilm = -1;
  EXIFSceneCaptureType = -1;
  EXIFGainControl = -1;
  EXIFContrast = -1;
  EXIFSaturation = -1;
  EXIFSharpness = -1;
  EXIFSubjectDistanceRange = -1;
  EXIFImageUniqueID.clear();

  // GPS tags have their own presence list, EXIFGPSTags, which the setters in this file never
  // touch. GPS numbers reset to 0, not -1.
  EXIFGPSTags.clear();
  EXIFGPSVersionID.clear();
  EXIFGPSLatitudeRef.clear();
  EXIFGPSLatitudeDegrees = 0;
  EXIFGPSLatitudeMinutes = 0;
  EXIFGPSLatitudeSeconds = 0;
  EXIFGPSLongitudeRef.clear();
  EXIFGPSLongitudeDegrees = 0;
  EXIFGPSLongitudeMinutes = 0;
  EXIFGPSLongitudeSeconds = 0;
  EXIFGPSAltitudeRef.clear();
  EXIFGPSAltitude = 0;
  EXIFGPSTimeStampHour = 0;
  EXIFGPSTimeStampMinute = 0;
  EXIFGPSTimeStampSecond = 0;
  EXIFGPSSatellites.clear();
  EXIFGPSStatus.clear();
  EXIFGPSMeasureMode.clear();
  EXIFGPSDOP = 0;
  EXIFGPSSpeedRef.clear();
  EXIFGPSSpeed = 0;
  EXIFGPSTrackRef.clear();
  EXIFGPSTrack = 0;
  EXIFGPSImgDirectionRef.clear();
  EXIFGPSImgDirection = 0;
  EXIFGPSMapDatum.clear();
  EXIFGPSDestLatitudeRef.clear();
  EXIFGPSDestLatitudeDegrees = 0;
  EXIFGPSDestLatitudeMinutes = 0;
  EXIFGPSDestLatitudeSeconds = 0;
  EXIFGPSDestLongitudeRef.clear();
  EXIFGPSDestLongitudeDegrees = 0;
  EXIFGPSDestLongitudeMinutes = 0;
  EXIFGPSDestLongitudeSeconds = 0;
  EXIFGPSDestBearingRef.clear();
  EXIFGPSDestBearing = 0;
  EXIFGPSDestDistanceRef.clear();
  EXIFGPSDestDistance = 0;
  EXIFGPSDateStamp.clear();

  // The EXIF block kept with the JPEG markers describes what was just cleared: drop it, so
  // that a save does not write the old block back. Only the first one is the image's own.
  for (int32_t i = 0; i < JPEGMarkerList.GetCount(); ++i) {
    // The length check runs first, and && short-circuits, so memcmp never reads four bytes from a
    // shorter marker.
    if (JPEGMarkerList.GetMarkerType(i) == kAPP1 && JPEGMarkerList.GetMarkerLength(i) >= 4 &&
        std::memcmp(JPEGMarkerList.GetMarkerData(i), "Exif", 4) == 0) {
      // Stopping right after the delete also avoids going on with an index whose later markers may
      // have shifted down.
      JPEGMarkerList.DeleteMarker(i);
      break;
    }
  }
}

// Copies the EXIF state from source in three steps: EXIFPresent and the thumbnail, then every
// field through AssignEXIFFields, then the orientation. JPEGMarkerList is not copied.
void TIOParamsVals::AssignEXIF(const TIOParamsVals& source) {
  EXIFPresent = source.EXIFPresent;
  // A copy carries the source's thumbnail or none: a thumbnail left from an earlier image would
  // be written with the copy's metadata.
  if (source.EXIFThumbnail) {
    // An existing thumbnail object is reused and refilled by Assign, and one is created only when
    // this object has none.
    if (!EXIFThumbnail) EXIFThumbnail = std::make_unique<TIEBitmap>();
    EXIFThumbnail->Assign(source.EXIFThumbnail.get());
  } else {
    EXIFThumbnail.reset();
  }
  // This must run before SetTIFFOrientation. It copies source.EXIFOrientation, which the next call
  // then overrides.
  AssignEXIFFields(source);
  // Both orientation fields of a copy follow the source's TIFF orientation (the one the writers
  // store), whatever the source's EXIF field holds.
  SetTIFFOrientation(source.TIFFOrientation);
}

// Copies member by member each field ResetEXIF clears, apart from EXIFPresent and the thumbnail.
// The two presence lists come over with the values, so each listed tag still matches a copied
// field. Resolutions are assigned directly, not through SetEXIFXResolution or SetEXIFYResolution,
// so the dpi is not recomputed here.
void TIOParamsVals::AssignEXIFFields(const TIOParamsVals& source) {
  EXIFTags = source.EXIFTags;
  EXIFKeptEntries = source.EXIFKeptEntries;
  EXIFOrientation = source.EXIFOrientation;
  EXIFImageDescription = source.EXIFImageDescription;
  EXIFMake = source.EXIFMake;
  EXIFModel = source.EXIFModel;
  EXIFXResolution = source.EXIFXResolution;
  EXIFYResolution = source.EXIFYResolution;
  EXIFResolutionUnit = source.EXIFResolutionUnit;
  EXIFStoredResolution = source.EXIFStoredResolution;
  EXIFSoftware = source.EXIFSoftware;
  EXIFArtist = source.EXIFArtist;
  EXIFDateTime = source.EXIFDateTime;
  EXIFWhitePoint = source.EXIFWhitePoint;
  EXIFPrimaryChromaticities = source.EXIFPrimaryChromaticities;
  EXIFYCbCrCoefficients = source.EXIFYCbCrCoefficients;
  EXIFYCbCrPositioning = source.EXIFYCbCrPositioning;
  EXIFReferenceBlackWhite = source.EXIFReferenceBlackWhite;
  EXIFRightsNotice = source.EXIFRightsNotice;
  EXIFExposureTime = source.EXIFExposureTime;
  EXIFFNumber = source.EXIFFNumber;
  EXIFExposureProgram = source.EXIFExposureProgram;
  EXIFISOSpeedRatings = source.EXIFISOSpeedRatings;
  EXIFExifVersion = source.EXIFExifVersion;
  EXIFDateTimeOriginal = source.EXIFDateTimeOriginal;
  EXIFDateTimeDigitized = source.EXIFDateTimeDigitized;
  EXIFCompressedBitsPerPixel = source.EXIFCompressedBitsPerPixel;
  EXIFShutterSpeedValue = source.EXIFShutterSpeedValue;
  EXIFApertureValue = source.EXIFApertureValue;
  EXIFBrightnessValue = source.EXIFBrightnessValue;
  EXIFExposureBiasValue = source.EXIFExposureBiasValue;
  EXIFMaxApertureValue = source.EXIFMaxApertureValue;
  EXIFSubjectDistance = source.EXIFSubjectDistance;
  EXIFMeteringMode = source.EXIFMeteringMode;
  EXIFLightSource = source.EXIFLightSource;
  EXIFFlash = source.EXIFFlash;
  EXIFFocalLength = source.EXIFFocalLength;
  EXIFSubsecTime = source.EXIFSubsecTime;
  EXIFSubsecTimeOriginal = source.EXIFSubsecTimeOriginal;
  EXIFSubsecTimeDigitized = source.EXIFSubsecTimeDigitized;
  EXIFFlashPixVersion = source.EXIFFlashPixVersion;
  EXIFColorSpace = source.EXIFColorSpace;
  EXIFPixelXDimension = source.EXIFPixelXDimension;
  EXIFPixelYDimension = source.EXIFPixelYDimension;
  EXIFRelatedSoundFile = source.EXIFRelatedSoundFile;
  EXIFFocalPlaneXResolution = source.EXIFFocalPlaneXResolution;
  EXIFFocalPlaneYResolution = source.EXIFFocalPlaneYResolution;
  EXIFFocalPlaneResolutionUnit = source.EXIFFocalPlaneResolutionUnit;
  EXIFExposureIndex = source.EXIFExposureIndex;
  EXIFSensingMethod = source.EXIFSensingMethod;
  EXIFFileSource = source.EXIFFileSource;
  EXIFSceneType = source.EXIFSceneType;
  EXIFUserComment = source.EXIFUserComment;
  EXIFUserCommentCode = source.EXIFUserCommentCode;
  // The maker note object is copied through its own Assign, taking the source by pointer.
  EXIFMakerNote.Assign(&source.EXIFMakerNote);
  EXIFXPRating = source.EXIFXPRating;
  EXIFXPTitle = source.EXIFXPTitle;
  EXIFXPComment = source.EXIFXPComment;
  EXIFXPAuthor = source.EXIFXPAuthor;
  EXIFXPKeywords = source.EXIFXPKeywords;
  EXIFXPSubject = source.EXIFXPSubject;
  EXIFExposureMode = source.EXIFExposureMode;
  EXIFWhiteBalance = source.EXIFWhiteBalance;
  EXIFDigitalZoomRatio = source.EXIFDigitalZoomRatio;
  EXIFFocalLengthIn35mmFilm = source.EXIFFocalLengthIn35mmFilm;
  EXIFSceneCaptureType = source.EXIFSceneCaptureType;
  EXIFGainControl = source.EXIFGainControl;
  EXIFContrast = source.EXIFContrast;
  EXIFSaturation = source.EXIFSaturation;
  EXIFSharpness = source.EXIFSharpness;
  EXIFSubjectDistanceRange = source.EXIFSubjectDistanceRange;
  EXIFImageUniqueID = source.EXIFImageUniqueID;

  // The GPS presence list is copied before its fields, alongside the EXIF list above.
  EXIFGPSTags = source.EXIFGPSTags;
  EXIFGPSVersionID = source.EXIFGPSVersionID;
  EXIFGPSLatitudeRef = source.EXIFGPSLatitudeRef;
  EXIFGPSLatitudeDegrees = source.EXIFGPSLatitudeDegrees;
  EXIFGPSLatitudeMinutes = source.EXIFGPSLatitudeMinutes;
  EXIFGPSLatitudeSeconds = source.EXIFGPSLatitudeSeconds;
  EXIFGPSLongitudeRef = source.EXIFGPSLongitudeRef;
  EXIFGPSLongitudeDegrees = source.EXIFGPSLongitudeDegrees;
  EXIFGPSLongitudeMinutes = source.EXIFGPSLongitudeMinutes;
  EXIFGPSLongitudeSeconds = source.EXIFGPSLongitudeSeconds;
  EXIFGPSAltitudeRef = source.EXIFGPSAltitudeRef;
  EXIFGPSAltitude = source.EXIFGPSAltitude;
  EXIFGPSTimeStampHour = source.EXIFGPSTimeStampHour;
  EXIFGPSTimeStampMinute = source.EXIFGPSTimeStampMinute;
  EXIFGPSTimeStampSecond = source.EXIFGPSTimeStampSecond;
  EXIFGPSSatellites = source.EXIFGPSSatellites;
  EXIFGPSStatus = source.EXIFGPSStatus;
  EXIFGPSMeasureMode = source.EXIFGPSMeasureMode;
  EXIFGPSDOP = source.EXIFGPSDOP;
  EXIFGPSSpeedRef = source.EXIFGPSSpeedRef;
  EXIFGPSSpeed = source.EXIFGPSSpeed;
  EXIFGPSTrackRef = source.EXIFGPSTrackRef;
  EXIFGPSTrack = source.EXIFGPSTrack;
  EXIFGPSImgDirectionRef = source.EXIFGPSImgDirectionRef;
  EXIFGPSImgDirection = source.EXIFGPSImgDirection;
  EXIFGPSMapDatum = source.EXIFGPSMapDatum;
  EXIFGPSDestLatitudeRef = source.EXIFGPSDestLatitudeRef;
  EXIFGPSDestLatitudeDegrees = source.EXIFGPSDestLatitudeDegrees;
  EXIFGPSDestLatitudeMinutes = source.EXIFGPSDestLatitudeMinutes;
  EXIFGPSDestLatitudeSeconds = source.EXIFGPSDestLatitudeSeconds;
  EXIFGPSDestLongitudeRef = source.EXIFGPSDestLongitudeRef;
  EXIFGPSDestLongitudeDegrees = source.EXIFGPSDestLongitudeDegrees;
  EXIFGPSDestLongitudeMinutes = source.EXIFGPSDestLongitudeMinutes;
  EXIFGPSDestLongitudeSeconds = source.EXIFGPSDestLongitudeSeconds;
  EXIFGPSDestBearingRef = source.EXIFGPSDestBearingRef;
  EXIFGPSDestBearing = source.EXIFGPSDestBearing;
  EXIFGPSDestDistanceRef = source.EXIFGPSDestDistanceRef;
  EXIFGPSDestDistance = source.EXIFGPSDestDistance;
  EXIFGPSDateStamp = source.EXIFGPSDateStamp;
}

}  // namespace imaging

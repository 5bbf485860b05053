/*
 * Sets the library's process-wide defaults and registers its built-in file formats at startup. At
 * finalisation it tears down plugins, format registrations and loaded libraries. It also appends
 * timestamped lines to an optional debug log file, serialised by one mutex.
 */
#include "imaging/io/io_startup.h"

#include <mutex>

#include "imaging/base/startup.h"
#include "imaging/codecs/camera_raw/camera_raw_reader.h"
#include "imaging/codecs/dicom/dicom_reader.h"
#include "imaging/codecs/hdphoto/hdphoto_codec.h"
#include "imaging/codecs/jpeg2000/jpeg2000_codec.h"
#include "imaging/codecs/metafile/metafile_detection.h"
#include "imaging/codecs/pcx/pcx_codec.h"
#include "imaging/codecs/pdf/pdf_writer.h"
#include "imaging/codecs/postscript/ps_writer.h"
#include "imaging/codecs/psd/psd_codec.h"
#include "imaging/codecs/raw/raw_bitmap_reader.h"
#include "imaging/codecs/tga/tga_codec.h"
#include "imaging/io/view_formats.h"
#include "imaging/io/wininet_binding.h"
#include "imaging/coding/lzw_coders.h"
#include "imaging/coding/lzw_procs.h"
#include "imaging/params/colour_conversion.h"
#include "imaging/params/file_formats.h"
#include "imaging/params/io_settings.h"
#include "vcl/runtime/sysutils.h"

namespace imaging {

std::vector<std::unique_ptr<TIEIOPlugin>> IEPlugins;

void ImageIOStaticInit() {
  IEUseFileExists = false;
  IEGIFLZWDecompressProc = GIFDecodeLZW;
  IEGIFLZWCompressProc = GIFEncodeLZW;
  IETIFFLZWDecompressProc = TIFFDecodeLZW;
  IETIFFLZWCompressProc = TIFFEncodeLZW;
  IETempFolder.clear();
  // The built-in formats are registered first. The readers added by ApplyViewFormats come after
  // them.
  RegisterInternalFileFormats();
  RegisterJPEG2000Formats();
  RegisterPostScriptFormat();
  RegisterPDFFormat();
  RegisterRawBitmapFormat();
  RegisterMetafileTests();
  RegisterHDPhotoFormat();
  RegisterPCXFormats();
  RegisterTGAFormat();
  RegisterDICOMFormat();
  RegisterCameraRawFormat();
  RegisterPSDFormat();
  // The readers that live above this library, registered by the view and the vector layer.
  ApplyViewFormats();
  IETwainLogFile.clear();
  LoadWinInet();
  IEConvertColorHook = IEConvertColorRow;
  IEEnableCMS = false;
  IEPlugins.clear();
  IEColorReductionAlgorithm = -1;
  IEColorReductionQuality = -1;
  IEBufferedReadKeepOrigin = false;
  IEUseCMYKProfile = true;
  IEMetafileMaxSize = 8000;
}

// For each plugin, its file type is unregistered and its lock deleted unless flag bit 1 is set.
// Its module is freed if one was loaded. Clearing the vector then destroys the entries.
void FreePlugins() {
  for (auto& plugin : IEPlugins) {
    UnregisterFileFormat(plugin->FileType);
    if (!(plugin->Flags & 1)) DeleteCriticalSection(&plugin->Lock);
    if (plugin->Module) FreeLibrary(plugin->Module);
  }
  IEPlugins.clear();
}

void ImageIOStaticFinalize() {
  FreeCMYKProfiles();
  // Plugins are freed before FreeFileFormats, so their own UnregisterFileFormat calls come first.
  FreePlugins();
  FreeFileFormats();
  ReleaseAVILibrary();
  UnloadWinInet();
}

namespace {

std::mutex& LogLock() {
  // A function-local static, built on first use, so every caller shares one lock.
  static std::mutex lock;
  return lock;
}

}  // namespace

void WriteIODebugLog(const std::string& message) {
  try {
    std::lock_guard<std::mutex> guard(LogLock());
    // The file name is checked under the lock; an empty name means no logging.
    if (IEDebugLogFile.empty()) return;
    const std::u16string logName = vcl::AnsiToUtf16(IEDebugLogFile);
    // The file is opened, or created, for appending on each call and closed after one line. A
    // failed open drops the message.
    HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(logName.c_str()), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const vcl::TDateTime now = vcl::Now();
    // Each line reads "date time : message" followed by CR LF.
    const std::string line = vcl::DateToStr(now) + " " + vcl::TimeToStr(now) + " : " + message + "\r\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
  } catch (...) {
    // A log must never fail the operation that writes to it.
  }
}

}  // namespace imaging

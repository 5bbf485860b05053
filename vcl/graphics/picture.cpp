/*
 * Keeps two process-wide registries, file extensions and clipboard formats each mapped to a
 * graphic class, and TPicture, which holds one graphic chosen through them. Lookups walk a
 * registry from its end, so the latest registration wins, while filters walk from its start and
 * list formats in registration order. Every new graphic goes through Install, which wires its
 * change and progress events back to the picture and fires OnChange. Loads build the new graphic
 * completely before Install, so a read that throws leaves the old graphic in place, and life_ lets
 * loads and change reports notice when a handler freed the picture.
 */
#include "vcl/graphics/picture.h"

#include <vector>

#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/classes/filer.h"
#include "vcl/graphics/icon.h"
#include "vcl/graphics/jpeg.h"
#include "vcl/graphics/metafile.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

namespace vcl {

namespace {

// One extension registration; the description string is used as given unless it is empty and
// descriptionId is nonzero.
struct FileFormat {
  std::string extension;  // lower case, without the dot
  std::string description;
  int descriptionId;      // a string resource, when the description is 0
  TGraphicClass graphicClass;
};

struct ClipboardFormat {
  UINT format;
  TGraphicClass graphicClass;
};

// The platform's own classes come first, in the order they register at start-up.
std::vector<FileFormat>& FileFormats() {
  // A function-local static, built on first use, so every registration call appends after these
  // six platform entries.
  static std::vector<FileFormat> formats = {
      {"bmp", "Bitmaps", 0, TBitmap::GraphicClass()},
      {"ico", "Icons", 0, TIcon::GraphicClass()},
      {"emf", "Enhanced Metafiles", 0, TMetafile::GraphicClass()},
      {"wmf", "Metafiles", 0, TMetafile::GraphicClass()},
      {"jpg", "JPEG Image File", 0, TJPEGImage::GraphicClass()},
      {"jpeg", "JPEG Image File", 0, TJPEGImage::GraphicClass()},
  };
  return formats;
}

// In the order a picture prefers them when it takes data from the clipboard.
std::vector<ClipboardFormat>& ClipboardFormats() {
  static std::vector<ClipboardFormat> formats = {
      {CF_DIB, TBitmap::GraphicClass()},
      {CF_BITMAP, TBitmap::GraphicClass()},
      {CF_ENHMETAFILE, TMetafile::GraphicClass()},
      {CF_METAFILEPICT, TMetafile::GraphicClass()},
  };
  return formats;
}

// A non-empty description wins; an empty one with id 0 is returned empty, otherwise the resource
// string is loaded.
std::string DescriptionOf(const FileFormat& format) {
  if (!format.description.empty() || format.descriptionId == 0) return format.description;
  return LoadStr(static_cast<unsigned>(format.descriptionId));
}

// Registrations are stored lower case, so the query is lowered too; scanning from the back means a
// class registered later for "jpg" replaces TJPEGImage.
TGraphicClass ClassForExtension(const std::string& extension) {
  const std::string lower = LowerCase(extension);
  const auto& formats = FileFormats();
  for (auto it = formats.rbegin(); it != formats.rend(); ++it)
    if (it->extension == lower) return it->graphicClass;
  return nullptr;
}

// The same latest-wins rule for clipboard formats; nullptr when the format was never registered.
TGraphicClass ClassForClipboardFormat(UINT format) {
  const auto& formats = ClipboardFormats();
  for (auto it = formats.rbegin(); it != formats.rend(); ++it)
    if (it->format == format) return it->graphicClass;
  return nullptr;
}

// Resolves a class name read from form data: file formats are searched first, then clipboard
// formats; nullptr for an unknown name.
TGraphicClass ClassForName(const std::string& name) {
  for (auto it = FileFormats().rbegin(); it != FileFormats().rend(); ++it)
    if (it->graphicClass->Meta()->ClassNameIs(name)) return it->graphicClass;
  for (auto it = ClipboardFormats().rbegin(); it != ClipboardFormats().rend(); ++it)
    if (it->graphicClass->Meta()->ClassNameIs(name)) return it->graphicClass;
  return nullptr;
}

// The descriptions and the masks of the formats of a class and its descendants.
void BuildFilter(TGraphicClass graphicClass, std::string& descriptions, std::string& masks, int& count) {
  // Reset first, so a class with no registered extensions yields empty strings and a count of 0.
  count = 0;
  for (const FileFormat& format : FileFormats()) {
    // InheritsFrom keeps formats of descendant classes, so asking for a base class collects all of
    // them.
    if (!format.graphicClass->InheritsFrom(graphicClass) || format.extension.empty()) continue;
    // Separators go before every entry but the first: bmp then ico give "Bitmaps
    // (*.bmp)|*.bmp|Icons (*.ico)|*.ico" and "*.bmp;*.ico".
    if (count) {
      descriptions += '|';
      masks += ';';
    }
    descriptions += DescriptionOf(format) + " (*." + format.extension + ")|*." + format.extension;
    masks += "*." + format.extension;
    ++count;
  }
}

}  // namespace

// ---- the registry ------------------------------------------------------------------------------

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  TGraphicClass graphicClass) {
  // Duplicates are kept; the newer entry shadows the older in lookups, because lookups scan from
  // the back.
  FileFormats().push_back({LowerCase(extension), description, 0, graphicClass});
}

void TPicture::RegisterFileFormatRes(const std::string& extension, int descriptionId, TGraphicClass graphicClass) {
  FileFormats().push_back({LowerCase(extension), std::string(), descriptionId, graphicClass});
}

void TPicture::RegisterClipboardFormat(UINT format, TGraphicClass graphicClass) {
  ClipboardFormats().push_back({format, graphicClass});
}

void TPicture::UnregisterGraphicClass(TGraphicClass graphicClass) {
  // Removes derived classes as well; if an earlier registration of another class for the same
  // extension remains, lookups fall back to it.
  std::erase_if(FileFormats(), [&](const FileFormat& f) { return f.graphicClass->InheritsFrom(graphicClass); });
  std::erase_if(ClipboardFormats(),
                [&](const ClipboardFormat& f) { return f.graphicClass->InheritsFrom(graphicClass); });
}

bool TPicture::SupportsClipboardFormat(UINT format) { return ClassForClipboardFormat(format) != nullptr; }

std::string GraphicFilter(TGraphicClass graphicClass) {
  std::string descriptions, masks;
  int count;
  BuildFilter(graphicClass, descriptions, masks, count);
  // Example: two formats give "All (*.bmp;*.ico)|*.bmp;*.ico|" followed by the two descriptions; a
  // single format gives its description alone.
  if (count > 1) return "All (" + masks + ")|" + masks + "|" + descriptions;
  return descriptions;
}

std::string GraphicFileExtension(TGraphicClass graphicClass) {
  const auto& formats = FileFormats();
  // Compares the class exactly, not through inheritance, so a descendant's extensions are not
  // returned.
  for (auto it = formats.rbegin(); it != formats.rend(); ++it)
    if (it->graphicClass == graphicClass) return it->extension;
  return {};
}

std::string GraphicFileMask(TGraphicClass graphicClass) {
  std::string descriptions, masks;
  int count;
  BuildFilter(graphicClass, descriptions, masks, count);
  return masks;
}

// ---- TPicture ----------------------------------------------------------------------------------

TPicture::TPicture() = default;
// Marks the flag so the alive copies held by pending handlers read false once the picture is gone.
TPicture::~TPicture() { life_.Fall(); }

bool TPicture::Install(std::unique_ptr<TGraphic> graphic) {
  // The previous graphic is destroyed here; passing nullptr empties the picture and still fires
  // OnChange.
  graphic_ = std::move(graphic);
  if (graphic_) {
    // Both handlers capture this, so they reach the picture only while it owns the graphic.
    graphic_->OnChange = [this](TObject* sender) { Changed(sender); };
    graphic_->OnProgress = [this](TObject* sender, TProgressStage stage, uint8_t percent, bool redraw,
                                  const TRect& r, const std::string& msg) {
      Progress(sender, stage, percent, redraw, r, msg);
    };
  }
  return Changed(this);
}

void TPicture::SetGraphic(TGraphic* graphic) {
  // Assigning the picture's own graphic would copy it and then destroy the source, so this returns
  // early.
  if (graphic == graphic_.get()) return;
  if (!graphic) {
    Install(nullptr);
    return;
  }
  // The copy is a fresh object of the source's own class filled through Assign.
  std::unique_ptr<TGraphic> copy(graphic->GraphicClassType()->Create());
  copy->Assign(graphic);
  Install(std::move(copy));
}

TGraphic* TPicture::ForceType(TGraphicClass graphicClass) {
  // Only a graphic of a different class, or none, is replaced; when Install reports the picture
  // freed, graphic_ cannot be used, so nullptr is returned.
  if ((!graphic_ || graphic_->ClassType() != graphicClass->Meta()) &&
      !Install(std::unique_ptr<TGraphic>(graphicClass->Create())))
    return nullptr;
  return graphic_.get();
}

// The static_cast holds because ForceType leaves a graphic of exactly this class or returns
// nullptr.
TBitmap* TPicture::Bitmap() { return static_cast<TBitmap*>(ForceType(TBitmap::GraphicClass())); }
TIcon* TPicture::Icon() { return static_cast<TIcon*>(ForceType(TIcon::GraphicClass())); }
TMetafile* TPicture::Metafile() { return static_cast<TMetafile*>(ForceType(TMetafile::GraphicClass())); }
void TPicture::SetBitmap(TBitmap* bitmap) { SetGraphic(bitmap); }
void TPicture::SetIcon(TIcon* icon) { SetGraphic(icon); }
void TPicture::SetMetafile(TMetafile* metafile) { SetGraphic(metafile); }

int TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }
int TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

void TPicture::LoadFromFile(const std::string& fileName) { LoadFromFile(AnsiToUtf16(fileName)); }

void TPicture::LoadFromFile(const std::u16string& fileName, const std::function<void(TGraphic&)>& prepare) {
  LoadByExtension(fileName, prepare, [&](TGraphic& graphic) { graphic.LoadFromFile(fileName); });
}

void TPicture::LoadFromOpenFile(const std::u16string& fileName, TStream* file,
                                const std::function<void(TGraphic&)>& prepare) {
  LoadByExtension(fileName, prepare, [&](TGraphic& graphic) { graphic.LoadFromOpenFile(fileName, file); });
}

void TPicture::LoadByExtension(const std::u16string& fileName, const std::function<void(TGraphic&)>& prepare,
                               const std::function<void(TGraphic&)>& read) {
  // The extension chooses the class; a name's other letters never matter to it.
  std::string extension = Utf16ToAnsiWithoutLookAlikes(ExtractFileExt(std::u16string_view(fileName)));
  // ExtractFileExt keeps the dot, so "photo.JPG" becomes "JPG" here and is looked up as "jpg".
  if (!extension.empty()) extension.erase(0, 1);
  TGraphicClass graphicClass = ClassForExtension(extension);
  if (!graphicClass) throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", extension));
  std::unique_ptr<TGraphic> graphic(graphicClass->Create());
  // A progress handler may free the picture: the load then goes on with no one told, and the
  // graphic loaded is dropped.
  const std::shared_ptr<const bool> alive = life_.Get();
  // Each progress callback checks the flag first, so nothing is called on a freed picture.
  graphic->OnProgress = [this, alive](TObject* sender, TProgressStage stage, uint8_t percent, bool redraw,
                                      const TRect& r, const std::string& msg) {
    if (*alive) Progress(sender, stage, percent, redraw, r, msg);
  };
  if (prepare) prepare(*graphic);
  read(*graphic);
  // Freed during the load: the unique_ptr destroys the loaded graphic and nothing is touched.
  if (!*alive) return;
  Install(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) {
  if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  TGraphicClass graphicClass = ClassForClipboardFormat(format);
  if (!graphicClass) throw EInvalidGraphic("Unsupported clipboard format");
  std::unique_ptr<TGraphic> graphic(graphicClass->Create());
  graphic->LoadFromClipboardFormat(format, data, palette);
  Install(std::move(graphic));
}

void TPicture::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  if (graphic_) graphic_->SaveToClipboardFormat(format, data, palette);
}

void TPicture::Assign(TPersistent* source) {
  // nil empties the picture, a picture or graphic is copied, and anything else goes to the base
  // class.
  if (!source) return SetGraphic(nullptr);
  if (auto* picture = dynamic_cast<TPicture*>(source)) return SetGraphic(picture->Graphic());
  if (auto* graphic = dynamic_cast<TGraphic*>(source)) return SetGraphic(graphic);
  inherited::Assign(source);
}

void TPicture::AssignTo(TPersistent* dest) {
  // An empty picture passes nullptr to the destination's Assign.
  if (auto* graphic = dynamic_cast<TGraphic*>(dest)) return graphic->Assign(graphic_.get());
  inherited::AssignTo(dest);
}

bool TPicture::Changed(TObject* sender) {
  if (!OnChange) return true;
  // With no handler, nothing can free the picture, so it reports true without firing.
  return FireEventWatching(OnChange, {life_.Get()}, this).All();
}

void TPicture::Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow, const TRect& r,
                        const std::string& msg) {
  FireEvent(OnProgress, sender, stage, percentDone, redrawNow, r, msg);
}

// ---- form data ---------------------------------------------------------------------------------

void TPicture::DefineProperties(TFiler* filer) {
  bool hasData = graphic_ != nullptr;
  if (filer->Ancestor()) {
    // Against an inherited form only a different picture is written.
    auto* ancestor = dynamic_cast<TPicture*>(filer->Ancestor());
    TGraphic* theirs = ancestor ? ancestor->Graphic() : nullptr;
    // Written when there is no TPicture ancestor, when the graphics differ, or when this picture
    // is empty but the ancestor's is not, so the empty state is stored as a zero-length name.
    hasData = !ancestor || (graphic_ ? !graphic_->Equals(theirs) : theirs != nullptr);
  }
  filer->DefineBinaryProperty(
      "Data", [this](TStream* stream) { ReadData(stream); }, [this](TStream* stream) { WriteData(stream); }, hasData);
}

void TPicture::ReadData(TStream* stream) {
  uint8_t length = 0;
  // A one-byte length, then that many name bytes; length 0 reads as an empty picture.
  stream->ReadBuffer(&length, 1);
  std::string name(length, '\0');
  if (length) stream->ReadBuffer(name.data(), length);
  if (name.empty()) {
    Install(nullptr);
    return;
  }
  // A class this program does not know leaves the picture as it is, so that the rest of the
  // form data can still be read.
  TGraphicClass graphicClass = ClassForName(name);
  if (!graphicClass) return;
  std::unique_ptr<TGraphic> graphic(graphicClass->Create());
  graphic->ReadData(stream);
  Install(std::move(graphic));
}

void TPicture::WriteData(TStream* stream) {
  std::string name = graphic_ ? graphic_->ClassName() : std::string();
  // The length must fit one byte, so a name longer than 255 characters is cut to 255.
  auto length = static_cast<uint8_t>(std::min<size_t>(name.size(), 255));
  stream->WriteBuffer(&length, 1);
  if (length) stream->WriteBuffer(name.data(), length);
  // An empty picture writes only the zero length byte, which ReadData turns back into an empty
  // picture.
  if (graphic_) graphic_->WriteData(stream);
}

std::vector<UINT> PictureClipboardFormats() {
  std::vector<UINT> formats;
  // Kept in registration order, the order a picture prefers them.
  for (const ClipboardFormat& f : ClipboardFormats()) formats.push_back(f.format);
  return formats;
}

}  // namespace vcl

#include "vcl/graphics/graphic.h"

#include <cstring>
#include <memory>

#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/classes/filer.h"
#include "vcl/runtime/save_write_check.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

namespace vcl {

TGraphic* TGraphicClassInfo::Create() const {
  if (!create_)
    throw EInvalidGraphicOperation(Format("Cannot create an instance of the abstract class %s", ClassName()));
  return create_();
}

TGraphicClass TGraphic::GraphicClass() {
  static const TGraphicClassInfo info(StaticClass(), nullptr);
  return &info;
}

void TGraphic::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  Changed(this);
}

void TGraphic::SetModified(bool value) {
  if (value) Changed(this);
  else modified_ = false;
}

void TGraphic::LoadFromFile(const std::string& fileName) { LoadFromFile(AnsiToUtf16(fileName)); }

void TGraphic::LoadFromFile(const std::u16string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromOpenFile(fileName, &stream);
}

void TGraphic::LoadFromOpenFile(const std::u16string&, TStream* file) { LoadFromStream(file); }

void TGraphic::SaveToFile(const std::string& fileName) {
  // Through a temporary file: a save that fails halfway leaves the old picture whole.
  WriteFileSafely(AnsiToUtf16(fileName), [this](TStream* file) { SaveToStream(file); });
}

bool TGraphic::Equals(TGraphic* other) {
  if (!other || other->ClassType() != ClassType()) return false;
  if (Empty() || other->Empty()) return Empty() && other->Empty();
  TMemoryStream mine, theirs;
  WriteData(&mine);
  other->WriteData(&theirs);
  return mine.Size() == theirs.Size() && std::memcmp(mine.Memory(), theirs.Memory(), size_t(mine.Size())) == 0;
}

void TGraphic::DefineProperties(TFiler* filer) {
  // Against an ancestor (an inherited form) only a different picture is written.
  auto* ancestor = dynamic_cast<TGraphic*>(filer->Ancestor());
  bool hasData = filer->Ancestor() ? !ancestor || !Equals(ancestor) : !Empty();
  filer->DefineBinaryProperty(
      "Data", [this](TStream* stream) { ReadData(stream); }, [this](TStream* stream) { WriteData(stream); }, hasData);
}

bool TGraphic::Changed(TObject* sender) {
  modified_ = true;
  if (!OnChange) return true;
  return FireEventWatching(OnChange, {life_.Get()}, this).All();
}

void TGraphic::Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                        const TRect& r, const std::string& msg) {
  if (!OnProgress) return;
  // The handler may free the graphic: the work on it ends.
  if (!FireEventWatching(OnProgress, {life_.Get()}, sender, stage, percentDone, redrawNow, r, msg))
    throw EGraphicFreed();
}

void TGraphic::AssignTo(TPersistent* dest) {
  auto* bitmap = dynamic_cast<TBitmap*>(dest);
  if (!bitmap) return inherited::AssignTo(dest);
  // The picture drawn on a white background of its own size, in the bitmap's pixel format. The
  // bitmap's change handler may free it.
  const std::shared_ptr<const bool> alive = bitmap->HandlersLifeFlag();
  bitmap->SetSize(0, 0);
  if (alive && !*alive) return;
  bitmap->SetSize(Width(), Height());
  if ((alive && !*alive) || bitmap->Empty()) return;
  TCanvas* canvas = bitmap->Canvas();
  canvas->Brush()->SetColor(clWhite);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(Rect(0, 0, Width(), Height()));
  if (alive && !*alive) return;
  canvas->Draw(0, 0, this);
}

}  // namespace vcl

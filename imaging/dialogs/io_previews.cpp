#include "imaging/dialogs/io_previews.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "imaging/base/nul_stream.h"
#include "imaging/dialogs/access_keys.h"
#include "imaging/dialogs/caption_font.h"
#include "imaging/dialogs/colour_field.h"
#include "imaging/dialogs/palette_dialog.h"
#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/routines/colour_routines.h"
#include "imaging/params/file_formats.h"
#include "imaging/params/io_settings.h"
#include "imaging/proc/image_proc.h"
#include "vcl/controls/screen.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

namespace imaging {

namespace {

// Scripts typed through an input method take an access key in brackets after the word.
bool IsTypedThroughAnInputMethod(int32_t codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// The page a control is on; none for the form's own controls.
vcl::TWinControl* SheetOf(vcl::TControl* control) {
  for (vcl::TWinControl* parent = control->Parent(); parent; parent = parent->Parent())
    if (dynamic_cast<vcl::TTabSheet*>(parent)) return parent;
  return nullptr;
}

// A control that a key press can work: a button, a check box, or the label of a field.
bool TakesAccessKey(vcl::TControl* control) {
  if (dynamic_cast<vcl::TButton*>(control) || dynamic_cast<vcl::TCheckBox*>(control)) return true;
  auto* label = dynamic_cast<vcl::TLabel*>(control);
  return label && label->FocusControl();
}

constexpr const char* kResultFailed = "Result can not be shown but parameters may be entered";

// Samples per pixel and bits per sample of each item of a colour list.
struct TColours {
  int32_t samples, bits;
};
const std::vector<TColours> kTIFFColours = {{1, 1}, {1, 4}, {1, 8}, {1, 16}, {3, 8}};
const std::vector<TColours> kTIFFSimpleColours = {{1, 1}, {1, 4}, {1, 8}, {3, 8}};
const std::vector<TColours> kBMPColours = {{1, 1}, {1, 4}, {1, 8}, {3, 8}, {3, 8}};
const std::vector<TColours> kPCXColours = {{1, 1}, {1, 4}, {1, 8}, {3, 8}};
const std::vector<TColours> kPNGColours = {{1, 1}, {1, 8}, {3, 8}};

int32_t ColourCount(int32_t samples, int32_t bits) {
  const int64_t total = int64_t(samples) * bits;
  return total >= 24 ? 1 << 24 : 1 << total;
}

int32_t TextToInt(vcl::TEdit* edit, int32_t fallback) { return edit ? vcl::StrToIntDef(edit->Text(), fallback) : fallback; }

// The first item of a list that stands for the given depth.
int32_t ColourIndex(const std::vector<TColours>& list, int32_t samples, int32_t bits) {
  if (samples >= 3) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].samples == 3) return static_cast<int32_t>(i);
  }
  int32_t best = 0;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].samples == 1 && list[i].bits <= bits) best = static_cast<int32_t>(i);
  return best;
}

}  // namespace

// ---- the TIFF compression list ----

int32_t TfIOPreviews::TIFFCompressionToIndex(int32_t compression, bool withLZW) {
  switch (compression) {
    case 0: case 1: case 2: case 3: case 4: return compression;
    // Without an LZW encoder LZW cannot be written: it shows as uncompressed, so that "OK"
    // stores a compression that can.
    case 5: return withLZW ? 5 : 0;
    case 7: return withLZW ? 6 : 5;
    case 8: return withLZW ? 7 : 6;
    case 9: return withLZW ? 8 : 7;
    default: return 0;
  }
}

int32_t TfIOPreviews::TIFFIndexToCompression(int32_t index, bool withLZW) {
  if (index >= 0 && index <= 4) return index;
  if (withLZW) {
    static const int32_t kAfter[] = {5, 7, 8, 9};
    return index >= 5 && index <= 8 ? kAfter[index - 5] : 0;
  }
  static const int32_t kAfter[] = {7, 8, 9};
  return index >= 5 && index <= 7 ? kAfter[index - 5] : 0;
}

bool TfIOPreviews::WithLZW() const { return IETIFFLZWCompressProc != nullptr; }

// ---- construction ----

TfIOPreviews::TfIOPreviews(vcl::TComponent* owner)
    : vcl::TForm(owner),
      working_(std::make_unique<TIOParamsVals>(nullptr)),
      link_(std::make_shared<TPreviewFormLink>()) {
  link_->Form = this;
  SetCaption("Parameters preview");
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poScreenCenter);
  SetClientWidth(527);
  SetClientHeight(425);

  auto label = [this](const char* text, int left, int top) {
    auto* l = new vcl::TLabel(this);
    l->SetParent(this);
    l->SetCaption(text);
    l->SetBounds(left, top, 100, 13);
    RememberCaption(l, text);
    return l;
  };
  label("Source:", 8, 4);
  label("Result:", 268, 4);
  image1_ = new TImageView(this);
  image1_->SetParent(this);
  image1_->SetBounds(8, 20, 191, 135);
  image1_->SetBackground(vcl::clWhite);
  image2_ = new TImageView(this);
  image2_->SetParent(this);
  image2_->SetBounds(268, 20, 191, 135);
  image2_->SetBackground(vcl::clWhite);
  image1_->OnViewChange = [this](vcl::TObject*, int32_t) { SyncResultView(); };
  auto progress = [this](vcl::TObject*, int32_t per) {
    if (progressBar_) progressBar_->SetPosition(per);
  };
  image1_->SetOnProgress(progress);
  image2_->SetOnProgress(progress);

  pageControl_ = new vcl::TPageControl(this);
  pageControl_->SetParent(this);
  pageControl_->SetBounds(8, 180, 511, 200);
  pageControl_->OnChanging = [this](vcl::TObject* sender, bool& allow) { PageChanging(sender, allow); };
  pageControl_->OnChange = [this](vcl::TObject* sender) { PageChanged(sender); };

  auto button = [this](const char* caption, int left, vcl::TModalResult result) {
    auto* b = new vcl::TButton(this);
    b->SetParent(this);
    b->SetCaption(caption);
    b->SetBounds(left, 390, 75, 25);
    b->SetModalResult(result);
    RememberCaption(b, caption);
    return b;
  };
  okButton_ = button("OK", 284, vcl::mrOk);
  okButton_->SetDefault(true);
  okButton_->OnClick = [this](vcl::TObject* sender) { OKClick(sender); };
  cancelButton_ = button("Cancel", 364, vcl::mrCancel);
  cancelButton_->SetCancel(true);
  previewButton_ = button("&Preview", 444, vcl::mrNone);
  previewButton_->OnClick = [this](vcl::TObject*) { RunPreview(); };
  applyButton_ = button("&Apply", 204, vcl::mrNone);
  applyButton_->SetEnabled(false);
  applyButton_->OnClick = [this](vcl::TObject* sender) { ApplyClick(sender); };
  lockPreview_ = new vcl::TCheckBox(this);
  lockPreview_->SetParent(this);
  lockPreview_->SetCaption("Lock Preview");
  RememberCaption(lockPreview_, "Lock Preview");
  lockPreview_->SetHint("Automatically updates your preview with the changes you have selected");
  lockPreview_->SetBounds(8, 160, 250, 17);
  lockPreview_->OnClick = [this](vcl::TObject* sender) { LockPreviewClick(sender); };
  progressBar_ = new vcl::TProgressBar(this);
  progressBar_->SetParent(this);
  progressBar_->SetBounds(8, 394, 180, 16);
  colorDialog_ = new vcl::TColorDialog(this);
  BuildPages();
  // The places above are pixels at 96 dpi, the text is the screen's: at a larger text size the
  // places and sizes grow with it.
  vcl::ScaleBuiltLayoutToScreenDpi(this);
}

TfIOPreviews::~TfIOPreviews() {
  // A running preview is left to end by itself: it stops at its next row, owns what it still
  // uses, and its result finds no form. Only its reading of the caller's picture is waited for.
  link_->Form = nullptr;
  if (running_) {
    running_->Cancel();
    running_->ReleaseSource();
  }
  // The source picture is the caller's: the view must not free it. The result view lets go of
  // the shown job's picture before the job goes.
  if (image1_) image1_->AttachExternalBitmap(nullptr);
  ReleaseShownResult();
}

void TfIOPreviews::SetSource(TIEBitmap* bitmap) {
  // A preview still reading the picture being replaced lets go of it, and one of the new
  // picture follows.
  if (running_) {
    running_->Cancel();
    running_->ReleaseSource();
    previewPending_ = true;
  }
  source_ = bitmap;
  image1_->AttachExternalBitmap(bitmap);
  image1_->Update();
  ReleaseShownResult();
  image2_->ClearImage();
}

TfIOPreviews::TPage& TfIOPreviews::AddPage(TPageKind kind, const char* caption, uint16_t bit, int32_t fileType,
                                           bool simplified) {
  TPage& page = pages_[kind];
  page.Sheet = new vcl::TTabSheet(this);
  page.Sheet->SetPageControl(pageControl_);
  page.Sheet->SetCaption(caption);
  page.Bit = bit;
  page.FileType = fileType;
  page.Simplified = simplified;
  return page;
}

// Controls are placed in two columns of rows; `row` counts down each column. A group box takes
// the rows its fields need, and the fields made between BeginGroup and EndGroup go into it.
struct TfIOPreviews::TPageLayout {
  TfIOPreviews* form;
  vcl::TTabSheet* sheet;
  int column = 0, row = 0;
  vcl::TGroupBox* group = nullptr;
  int groupRow = 0;
  static constexpr int kGroupRowHeight = 23;
  static constexpr int kGroupHeader = 18;
  static constexpr int kRowsPerColumn = 6;
  void Next() {
    if (group) {
      ++groupRow;
      return;
    }
    if (++row == kRowsPerColumn) NextColumn();
  }
  void NextColumn() {
    row = 0;
    ++column;
  }
  vcl::TWinControl* Parent() const { return group ? static_cast<vcl::TWinControl*>(group) : sheet; }
  int Left() const { return group ? 8 : 8 + column * 250; }
  int Top() const { return group ? kGroupHeader + groupRow * kGroupRowHeight : 8 + row * 26; }
  // Where a field starts beside its caption, and how wide it is.
  int FieldLeft() const { return Left() + (group ? 125 : 115); }
  int FieldWidth(int wide) const { return group ? 100 : wide; }
  void BeginGroup(const char* caption, int rows, TPage& page) {
    group = new vcl::TGroupBox(form);
    group->SetParent(sheet);
    group->SetCaption(caption);
    group->SetBounds(8 + column * 250, 8 + row * 26 - 4, 240, kGroupHeader + rows * kGroupRowHeight + 4);
    form->RememberCaption(group, caption);
    page.Group = group;
    groupRow = 0;
  }
  void EndGroup() {
    const int bottom = group->Top() + group->Height();
    group = nullptr;
    row = (bottom - 8 + 25) / 26;
    if (row >= kRowsPerColumn) NextColumn();
  }
  vcl::TLabel* Caption(const char* text) {
    auto* l = new vcl::TLabel(form);
    l->SetParent(Parent());
    l->SetCaption(text);
    l->SetBounds(Left(), Top() + 3, 110, 13);
    form->RememberCaption(l, text);
    return l;
  }
  vcl::TEdit* Edit(const char* caption) {
    vcl::TLabel* label = Caption(caption);
    auto* e = new vcl::TEdit(form);
    label->SetFocusControl(e);
    e->SetParent(Parent());
    e->SetBounds(FieldLeft(), Top(), FieldWidth(110), 21);
    e->OnChange = [f = form](vcl::TObject* sender) { f->ControlChanged(sender); };
    Next();
    return e;
  }
  vcl::TComboBox* Combo(const char* caption, std::initializer_list<const char*> items) {
    vcl::TLabel* label = Caption(caption);
    auto* c = new vcl::TComboBox(form);
    label->SetFocusControl(c);
    c->SetParent(Parent());
    c->SetStyle(vcl::csDropDownList);
    c->SetBounds(FieldLeft(), Top(), FieldWidth(120), 21);
    for (const char* item : items) c->Items()->Add(item);
    c->OnChange = [f = form](vcl::TObject* sender) { f->ControlChanged(sender); };
    c->OnClick = [f = form](vcl::TObject* sender) { f->ControlChanged(sender); };
    Next();
    return c;
  }
  vcl::TCheckBox* Check(const char* caption) {
    auto* c = new vcl::TCheckBox(form);
    c->SetParent(Parent());
    c->SetCaption(caption);
    c->SetBounds(Left(), Top(), 200, 17);
    form->RememberCaption(c, caption);
    c->OnClick = [f = form](vcl::TObject* sender) { f->ControlChanged(sender); };
    Next();
    return c;
  }
  vcl::TTrackBar* Bar(int max, int frequency) {
    auto* t = new vcl::TTrackBar(form);
    t->SetParent(Parent());
    t->SetBounds(Left(), Top(), 230, 24);
    t->SetMax(max);
    t->SetFrequency(frequency);
    // Scaling the built layout moves and sizes the bar but leaves its thumb's length alone: the
    // thumb takes its 96-dpi length at the screen's dpi here, so that it grows with the bar.
    t->SetThumbLength(vcl::AtScreenDpi(10));
    t->OnChange = [f = form](vcl::TObject* sender) { f->ControlChanged(sender); };
    Next();
    return t;
  }
  vcl::TPanel* Colour(const char* caption, TPage* page) {
    vcl::TLabel* label = Caption(caption);
    auto* p = new TColourField(form);
    label->SetFocusControl(p);
    p->SetParent(Parent());
    p->SetBounds(FieldLeft(), Top(), 40, 21);
    p->OnClick = [f = form, page, p](vcl::TObject*) { f->ChooseColour(*page, p); };
    Next();
    return p;
  }
  // A label beside the field of the row just made (a unit, or "of" and the field after it).
  vcl::TLabel* Beside(const char* text, int left) {
    auto* l = new vcl::TLabel(form);
    l->SetParent(Parent());
    l->SetCaption(text);
    l->SetBounds(left, (group ? kGroupHeader + (groupRow - 1) * kGroupRowHeight : 8 + (row - 1) * 26) + 3, 40, 13);
    form->RememberCaption(l, text);
    return l;
  }
  void Sizes(TPage& page) {
    // The two sizes are read together: with one row left in the column, both start the next.
    if (!group && row == kRowsPerColumn - 1) NextColumn();
    page.OriginalSizeCaption = Caption("Original size:");
    page.OriginalSize = new vcl::TLabel(form);
    page.OriginalSize->SetParent(sheet);
    page.OriginalSize->SetCaption("---");
    page.OriginalSize->SetBounds(Left() + 115, Top() + 3, 120, 13);
    Next();
    page.CompressedSizeCaption = Caption("Compressed size:");
    page.CompressedSize = new vcl::TLabel(form);
    page.CompressedSize->SetParent(sheet);
    page.CompressedSize->SetCaption("---");
    page.CompressedSize->SetBounds(Left() + 115, Top() + 3, 120, 13);
    Next();
  }
};

void TfIOPreviews::BuildPages() {
  BuildJPEGPages();
  BuildTIFFPages();
  BuildGIFPages();
  BuildBMPPage();
  BuildPCXPage();
  BuildPNGPage();
  BuildTGAPage();
  BuildJPEG2000Page();
}

void TfIOPreviews::BuildJPEGPages() {
  {
    TPage& p = AddPage(pkJPEG, "JPEG", ieDialogPageJPEG, 3, false);
    TPageLayout l{this, p.Sheet};
    p.Quality = l.Edit("&Quality:");
    p.QualityBar = l.Bar(100, 20);
    l.Sizes(p);
    l.NextColumn();
    l.BeginGroup(" Advanced ", 5, p);
    p.DCTMethod = l.Combo("&DCT method:", {"ISLOW", "IFAST", "FLOAT"});
    p.Smoothing = l.Edit("&Smoothing factor:");
    p.Photometric = l.Combo("P&hotometric:", {"RGB", "GrayScale", "YCbCr", "CMYK", "YCbCrK"});
    p.OptimalHuffman = l.Check("&Optimal Huffman");
    p.Progressive = l.Check("P&rogressive");
    l.EndGroup();
  }
  {
    TPage& p = AddPage(pkJPEGSimple, "JPEG", ieDialogPageJPEG, 3, true);
    TPageLayout l{this, p.Sheet};
    p.Quality = l.Edit("&Quality:");
    p.QualityBar = l.Bar(100, 20);
    l.Sizes(p);
  }
}

void TfIOPreviews::BuildTIFFPages() {
  for (TPageKind kind : {pkTIFF, pkTIFFSimple}) {
    const bool simple = kind == pkTIFFSimple;
    TPage& p = AddPage(kind, "TIFF", ieDialogPageTIFF, 1, simple);
    TPageLayout l{this, p.Sheet};
    p.Compression = l.Combo("&Compression:", {});
    if (simple) {
      p.Colours = l.Combo("C&olors:", {"2", "16", "256", "16777216"});
    } else {
      p.ImageIndex = l.Edit("&Image index:");
      p.Photometric = l.Combo("P&hotometric:", {"WHITEISZERO/Gray", "BLACKISZERO/Gray", "RGB", "RGBPALETTE",
                                                "TRANSPMASK", "CMYK", "YCBCR", "CIELAB"});
      p.Colours = l.Combo("C&olors:", {"B/W", "16", "256", "65536", "16M"});
      l.Sizes(p);
      l.BeginGroup(" Scanned document info ", 6, p);
      p.HorizPosition = l.Edit("Hori&z. Position (inch):");
      p.VertPosition = l.Edit("&Vert. Position (inch):");
      p.Name = l.Edit("&Name:");
      p.Description = l.Edit("&Description:");
      p.PageName = l.Edit("Pa&ge name:");
      // "Page number: [  ] of [  ]" on one row.
      p.PageNumber = l.Edit("Page N&umber:");
      p.PageNumber->SetWidth(30);
      const int of = p.PageNumber->Left() + p.PageNumber->Width() + 6;
      vcl::TLabel* ofLabel = l.Beside("o&f", of);
      p.PageCount = new vcl::TEdit(this);
      ofLabel->SetFocusControl(p.PageCount);
      p.PageCount->SetParent(l.Parent());
      p.PageCount->SetBounds(of + 28, p.PageNumber->Top(), 30, 21);
      p.PageCount->OnChange = [this](vcl::TObject* sender) { ControlChanged(sender); };
      p.PageCount->SetParent(l.Parent());
      l.EndGroup();
      continue;
    }
    l.Sizes(p);
  }
}

void TfIOPreviews::BuildGIFPages() {
  for (TPageKind kind : {pkGIF, pkGIFSimple}) {
    const bool simple = kind == pkGIFSimple;
    TPage& p = AddPage(kind, "GIF", ieDialogPageGIF, 2, simple);
    TPageLayout l{this, p.Sheet};
    if (!simple) p.ImageIndex = l.Edit("&Image index:");
    p.Colours = l.Combo("&Colors:", {"B/W", "4", "8", "16", "32", "64", "128", "256"});
    if (!simple) {
      p.Transparent = l.Check("&Transparent:");
      p.TransparentColour = l.Colour("T&ransparent color:", &p);
      p.Interlaced = l.Check("I&nterlaced:");
      p.Background = l.Colour("&Background:", &p);
      l.BeginGroup(" Advanced ", 3, p);
      p.DelayTime = l.Edit("&Delay time:");
      p.DelayTime->SetWidth(50);
      // The delay's unit beside its edit.
      l.Beside("1/100 s", p.DelayTime->Left() + p.DelayTime->Width() + 6);
      p.HorizPosition = l.Edit("&Horiz. Position:");
      p.VertPosition = l.Edit("&Vert. Position:");
      l.EndGroup();
    }
    l.Sizes(p);
  }
}

void TfIOPreviews::BuildBMPPage() {
  TPage& p = AddPage(pkBMP, "BMP", ieDialogPageBMP, 5, false);
  TPageLayout l{this, p.Sheet};
  p.Compression = l.Combo("&Compression:", {"UNCOMPRESSED", "RLE"});
  p.Colours = l.Combo("C&olors:", {"B/W", "16", "256", "16M", "16M (32bit)"});
  l.Sizes(p);
}

void TfIOPreviews::BuildPCXPage() {
  TPage& p = AddPage(pkPCX, "PCX", ieDialogPagePCX, 4, false);
  TPageLayout l{this, p.Sheet};
  p.Compression = l.Combo("&Compression:", {"UNCOMPRESSED", "RLE"});
  p.Colours = l.Combo("C&olors:", {"B/W", "16", "256", "16M"});
  l.Sizes(p);
}

void TfIOPreviews::BuildPNGPage() {
  TPage& p = AddPage(pkPNG, "PNG", ieDialogPagePNG, 8, false);
  TPageLayout l{this, p.Sheet};
  p.Colours = l.Combo("C&olors:", {"B/W", "256", "16M"});
  p.Background = l.Colour("&Background:", &p);
  l.Sizes(p);
  l.NextColumn();
  l.BeginGroup(" Advanced ", 3, p);
  p.Filter = l.Combo("&Filter", {"None", "Sub", "Paeth"});
  p.Interlaced = l.Check("I&nterlaced:");
  p.Compression = l.Combo("Co&mpression", {"None", "1", "2", "3", "4", "5", "6", "7", "8", "Max"});
  l.EndGroup();
}

void TfIOPreviews::BuildTGAPage() {
  TPage& p = AddPage(pkTGA, "TGA", ieDialogPageTGA, 11, false);
  TPageLayout l{this, p.Sheet};
  p.Colours = l.Combo("C&olors:", {"B/W", "256", "16M"});
  p.Background = l.Colour("&Background:", &p);
  p.Compressed = l.Check("Compression:");
  p.Name = l.Edit("&Name:");
  p.Description = l.Edit("&Description:");
  l.Sizes(p);
}

void TfIOPreviews::BuildJPEG2000Page() {
  TPage& p = AddPage(pkJ2000, "JPEG2000", ieDialogPageJPEG2000, 14, false);
  TPageLayout l{this, p.Sheet};
  p.Quality = l.Edit("&Rate:");
  p.QualityBar = l.Bar(1000, 20);
  p.Photometric = l.Combo("P&hotometric:", {"GrayScale", "RGB", "YCbCr"});
  l.Sizes(p);
}

// ---- captions ----

void TfIOPreviews::RememberCaption(vcl::TControl* control, const std::string& text) {
  // The form's own captions and the words that stand for them in every language.
  struct TWord {
    uint8_t word;
    const char* text;
  };
  static const TWord kWords[] = {
      {1, "source"},  {2, "result"},  {4, "cancel"},  {3, "ok"},  {0, "preview"},  {5, "lock preview"},
      {120, "apply"}, {38, "quality"}, {39, "dct method"}, {40, "smoothing factor"}, {49, "photometric"},
      {42, "optimal huffman"}, {46, "progressive"}, {45, "advanced"}, {43, "original size"},
      {44, "compressed size"}, {123, "rate"}, {47, "compression"}, {48, "image index"},
      {50, "scanned document info"}, {51, "name"}, {52, "description"}, {53, "page name"},
      {54, "page number"}, {55, "of"}, {56, "horiz. position (inch)"}, {57, "vert. position (inch)"},
      {58, "colors"}, {59, "transparent"}, {60, "transparent color"}, {61, "interlaced"},
      {62, "background"}, {63, "horiz. position"}, {64, "vert. position"}, {65, "delay time"}, {66, "filter"},
  };
  std::string plain;
  for (char c : text)
    if (c != '&') plain += c;
  // A group's caption stands between two spaces.
  const bool spaced = plain.size() > 2 && plain.front() == ' ' && plain.back() == ' ';
  if (spaced) plain = plain.substr(1, plain.size() - 2);
  const bool colon = !plain.empty() && plain.back() == ':';
  if (colon) plain.pop_back();
  const std::string lower = vcl::LowerCase(plain);
  for (const TWord& word : kWords)
    if (lower == word.text) {
      captions_.push_back(TCaption{control, word.word, colon, spaced, vcl::Utf8ToUtf16(plain)});
      return;
    }
}

void TfIOPreviews::SetLanguage(TMsgLanguage language) {
  // A script the platform shapes (Farsi) is drawn only in glyphs of the font itself: such a
  // language's captions take the font and character set its record names, or they would show
  // as boxes. The dialog's font has no Japanese, Chinese or Korean glyphs either: those
  // languages ask for it in their code page's character set, so that the platform's font mapper
  // gives the captions a font that has them. The mapper's choice may lack the Latin letters,
  // digits and colons the same captions, the tabs and the fields show (boxes instead): then
  // the captions take a face that has them all.
  const TMsgLanguage shown = language == msSystem ? LanguageFromLocaleId(GetThreadLocale()) : language;
  if (shown >= 0 && shown < IELanguageCount) {
    const TIELanguageCharInfo& info = TIELANGUAGECHARINFO[shown];
    CHARSETINFO charset{};
    const bool doubleByte = IsTypedThroughAnInputMethod(info.CodePage);
    if (info.FontName[0] != '\0') {
      Font()->SetName(info.FontName);
      Font()->SetCharset(info.CharSet);
    } else if (doubleByte &&
               TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(info.CodePage)), &charset,
                                    TCI_SRCCODEPAGE)) {
      Font()->SetCharset(static_cast<uint8_t>(charset.ciCharset));
      const std::string face =
          FaceWithGlyphsFor(Font()->Name(), Font()->Height(), Font()->Charset(), CharactersShownIn(language));
      if (!face.empty()) Font()->SetName(face);
    }
  }
  // Wide all the way to the windows, so that every script shows as written.
  const std::u16string title = GetLanguageWord(37, language);
  if (!title.empty()) SetWideText(title);
  const std::u16string cancel = GetLanguageWord(4, language);
  if (!cancel.empty()) paletteCancelCaption_ = u"&" + cancel;
  // Every field label, check box and button has an access key in every language, none twice
  // among the captions one key press reaches: the form's own first, then each page's beside them.
  const bool bracketed = shown >= 0 && shown < IELanguageCount && IsTypedThroughAnInputMethod(TIELANGUAGECHARINFO[shown].CodePage);
  std::u16string takenOnForm;
  std::vector<std::pair<vcl::TWinControl*, std::u16string>> takenOnSheets;
  for (const bool onSheets : {false, true}) {
    for (const TCaption& caption : captions_) {
      vcl::TWinControl* sheet = SheetOf(caption.control);
      if ((sheet != nullptr) != onSheets) continue;
      // Without the library's words the dialog's own English ones show, with keys chosen alike.
      std::u16string text = GetLanguageWord(caption.word, language);
      if (text.empty()) text = caption.own;
      if (TakesAccessKey(caption.control)) {
        auto taken = std::find_if(takenOnSheets.begin(), takenOnSheets.end(), [sheet](const auto& s) { return s.first == sheet; });
        if (sheet && taken == takenOnSheets.end()) taken = takenOnSheets.insert(takenOnSheets.end(), {sheet, takenOnForm});
        text = WithAccessKey(text, GetLanguageWord(caption.word, msEnglish), bracketed, sheet ? taken->second : takenOnForm);
      }
      if (caption.colon) text += u":";
      if (caption.spaced) text = u" " + text + u" ";
      caption.control->SetWideText(text);
    }
  }
}

std::u16string TfIOPreviews::CharactersShownIn(TMsgLanguage language) const {
  // Printable ASCII: the tabs' format names, the sizes and what the fields hold.
  std::u16string text;
  for (char16_t c = u'!'; c <= u'~'; ++c) text += c;
  auto add = [&text](const std::u16string& word) {
    for (char16_t c : word)
      if (c > u'~' && text.find(c) == std::u16string::npos) text += c;
  };
  add(GetLanguageWord(37, language));
  add(GetLanguageWord(4, language));
  for (const TCaption& caption : captions_) add(GetLanguageWord(caption.word, language));
  return text;
}

void TfIOPreviews::ArrangeSimplified() {
  // The simplified dialog is shorter: the page control and the form take heights in
  // proportion to the screen's resolution, and the buttons sit below the pages.
  const int ppi = vcl::Screen->PixelsPerInch();
  pageControl_->SetHeight(static_cast<int>(ppi * 1.2708333333333333334));
  SetHeight(static_cast<int>(ppi * 3.75));
  const int below = pageControl_->Top() + pageControl_->Height();
  lockPreview_->SetTop(static_cast<int>(ppi * 3.1458333333333333333));
  // The gaps and the bar's height are pixels at 96 dpi, taken at the screen's as the rest is.
  const int gap = vcl::AtScreenDpi(2);
  for (vcl::TButton* button : {okButton_, cancelButton_, previewButton_, applyButton_}) button->SetTop(below + gap);
  // "Lock Preview" now starts the buttons' row on its left: Tab reaches it after the pages, just
  // before the first button, as it is read.
  int firstButton = okButton_->TabOrder();
  for (vcl::TButton* button : {cancelButton_, previewButton_, applyButton_}) firstButton = std::min(firstButton, button->TabOrder());
  // Moved later in the turns, it leaves its own turn, and the buttons' come one sooner.
  lockPreview_->SetTabOrder(lockPreview_->TabOrder() < firstButton ? firstButton - 1 : firstButton);
  progressBar_->SetTop(lockPreview_->Top() + lockPreview_->Height() + gap);
  progressBar_->SetHeight(vcl::AtScreenDpi(8));
}

// ---- the page set ----

bool TfIOPreviews::SetPages(int32_t pages) {
  pageSet_ = pages;
  if (pages & 2) {
    const TIEFileFormatInfo* info = params_ ? GetFileFormatInfo(params_->FileType) : nullptr;
    if (info) pageSet_ |= info->DialogPage;
  }
  return pageSet_ != 2 && pageSet_ != 0;
}

TfIOPreviews::TPage* TfIOPreviews::ActiveFormatPage() {
  vcl::TTabSheet* active = pageControl_->ActivePage();
  for (TPage& page : pages_)
    if (page.Sheet == active && active) return &page;
  return nullptr;
}

void TfIOPreviews::ArrangePages() {
  const TIEFileFormatInfo* info = params_ ? GetFileFormatInfo(params_->FileType) : nullptr;
  TPage* activePage = nullptr;
  for (TPage& page : pages_) {
    const bool hasSimplified = page.Bit == ieDialogPageJPEG || page.Bit == ieDialogPageTIFF || page.Bit == ieDialogPageGIF;
    const bool form = !hasSimplified || page.Simplified == simplified_;
    const bool shown = form && ((pageSet_ & 1) || (pageSet_ & page.Bit));
    page.Sheet->SetTabVisible(shown);
    if (shown && (!activePage || (info && info->DialogPage == page.Bit))) activePage = &page;
  }
  // Simplified pages hide what only experts change, with the captions of the fields, and
  // show their sizes beside what stays: their pages are too short for four rows.
  if (simplified_) {
    for (vcl::TControl* control :
         std::initializer_list<vcl::TControl*>{pages_[pkPNG].Background, pages_[pkPNG].Group, pages_[pkTGA].Background,
                                               pages_[pkTGA].Name, pages_[pkTGA].Description, pages_[pkJ2000].Photometric})
      control->SetVisible(false);
    for (TPage& page : pages_)
      if (page.Sheet->TabVisible()) MoveSizesBesideFields(page);
  }
  if (activePage) pageControl_->SetActivePage(activePage->Sheet);
}

void TfIOPreviews::MoveSizesBesideFields(TPage& page) {
  vcl::TTabSheet* sheet = page.Sheet;
  for (int i = 0; i < sheet->ControlCount(); ++i) {
    auto* label = dynamic_cast<vcl::TLabel*>(sheet->Controls(i));
    if (label && label->FocusControl() && !label->FocusControl()->Visible()) label->SetVisible(false);
  }
  // The second column's first two rows (rows are 26 pixels apart from 8; a caption sits 3 below
  // its row's top), which no simplified page uses.
  // Pixels at 96 dpi, taken at the screen's as the rest of the built layout is.
  const auto at = vcl::AtScreenDpi;
  const int left = at(8 + 250), top = at(8 + 3), row = at(26), height = at(13);
  page.OriginalSizeCaption->SetBounds(left, top, at(110), height);
  page.OriginalSize->SetBounds(left + at(115), top, at(120), height);
  page.CompressedSizeCaption->SetBounds(left, top + row, at(110), height);
  page.CompressedSize->SetBounds(left + at(115), top + row, at(120), height);
}

// ---- the working copy ----

void TfIOPreviews::LoadWorkingCopy() {
  if (params_) working_->Assign(*params_);
}

void TfIOPreviews::ShowWorkingCopy() {
  const TIOParamsVals& w = *working_;
  const bool lzw = WithLZW();
  const std::string original =
      source_ ? std::to_string(int64_t(source_->RowLen()) * source_->Height()) + " bytes" : std::string("---");
  for (TPage& page : pages_) {
    if (page.OriginalSize) page.OriginalSize->SetCaption(original);
    switch (page.Bit) {
      case ieDialogPageJPEG:
        page.Quality->SetText(std::to_string(w.JPEGQuality));
        page.QualityBar->SetPosition(w.JPEGQuality);
        if (page.DCTMethod) {
          page.DCTMethod->SetItemIndex(w.JPEGDCTMethod);
          page.Smoothing->SetText(std::to_string(w.JPEGSmoothing));
          page.Photometric->SetItemIndex(w.JPEGColorSpace);
          page.OptimalHuffman->SetChecked(w.JPEGOptimalHuffman);
          page.Progressive->SetChecked(w.JPEGProgressive);
        }
        break;
      case ieDialogPageTIFF: {
        page.Compression->Items()->Clear();
        for (const char* item : {"UNCOMPRESSED", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX"}) page.Compression->Items()->Add(item);
        if (lzw) page.Compression->Items()->Add("LZW");
        for (const char* item : {"JPEG", "PACKBITS", "ZIP"}) page.Compression->Items()->Add(item);
        page.Compression->SetItemIndex(TIFFCompressionToIndex(w.TIFFCompression, lzw));
        if (page.Simplified) {
          page.Colours->SetItemIndex(ColourIndex(kTIFFSimpleColours, w.SamplesPerPixel, w.BitsPerSample));
          break;
        }
        page.ImageIndex->SetText(std::to_string(w.TIFFImageIndex));
        page.Photometric->SetItemIndex(w.TIFFPhotometric);
        int32_t colours = ColourIndex(kTIFFColours, w.SamplesPerPixel, w.BitsPerSample);
        if (w.TIFFPhotometric >= 5) colours = 4;
        if (w.TIFFPhotometric <= 1) colours = w.BitsPerSample == 1 ? 0 : 2;
        page.Colours->SetItemIndex(colours);
        page.HorizPosition->SetText(std::to_string(w.TIFFHorizPosition));
        page.VertPosition->SetText(std::to_string(w.TIFFVertPosition));
        page.Name->SetText(w.TIFFDocumentName);
        page.Description->SetText(w.TIFFImageDescription);
        page.PageName->SetText(w.TIFFPageName);
        page.PageNumber->SetText(std::to_string(w.TIFFPageNumber));
        page.PageCount->SetText(std::to_string(w.TIFFPageCount));
        break;
      }
      case ieDialogPageGIF:
        page.Colours->SetItemIndex(std::clamp(w.BitsPerSample - 1, 0, 7));
        if (!page.Simplified) {
          page.ImageIndex->SetText(std::to_string(w.GIFImageIndex));
          page.Transparent->SetChecked(w.GIFHasTransparentColor);
          page.TransparentColour->SetColor(RGBTripleToColor(w.GIFTransparentColor));
          page.Interlaced->SetChecked(w.GIFInterlaced);
          page.Background->SetColor(RGBTripleToColor(w.GIFBackground));
          page.DelayTime->SetText(std::to_string(w.GIFDelayTime));
          page.HorizPosition->SetText(std::to_string(w.GIFLeft));
          page.VertPosition->SetText(std::to_string(w.GIFTop));
        }
        break;
      case ieDialogPageBMP:
        page.Compression->SetItemIndex(w.BMPCompression ? 1 : 0);
        page.Colours->SetItemIndex(ColourIndex(kBMPColours, w.SamplesPerPixel, w.BitsPerSample));
        break;
      case ieDialogPagePCX:
        page.Compression->SetItemIndex(w.PCXCompression ? 1 : 0);
        page.Colours->SetItemIndex(ColourIndex(kPCXColours, w.SamplesPerPixel, w.BitsPerSample));
        break;
      case ieDialogPagePNG:
        page.Colours->SetItemIndex(ColourIndex(kPNGColours, w.SamplesPerPixel, w.BitsPerSample));
        page.Background->SetColor(RGBTripleToColor(w.PNGBackground));
        page.Filter->SetItemIndex(std::min<int32_t>(w.PNGFilter, 2));
        page.Interlaced->SetChecked(w.PNGInterlaced);
        page.Compression->SetItemIndex(std::clamp(w.PNGCompression, 0, 9));
        break;
      case ieDialogPageTGA:
        page.Colours->SetItemIndex(ColourIndex(kPNGColours, w.SamplesPerPixel, w.BitsPerSample));
        page.Background->SetColor(RGBTripleToColor(w.TGABackground));
        page.Compressed->SetChecked(w.TGACompressed);
        page.Name->SetText(w.TGAImageName);
        page.Description->SetText(w.TGAComment);
        break;
      case ieDialogPageJPEG2000:
        page.Quality->SetText(std::to_string(static_cast<int32_t>(w.J2000Rate * 1000)));
        page.QualityBar->SetPosition(static_cast<int32_t>(w.J2000Rate * 1000));
        page.Photometric->SetItemIndex(std::min<int32_t>(w.J2000ColorSpace, 2));
        break;
    }
  }
}

void TfIOPreviews::ReadControls(TPage& page, vcl::TObject* sender) {
  TIOParamsVals& w = *working_;
  auto colours = [&](const std::vector<TColours>& list) {
    const int32_t index = page.Colours->ItemIndex();
    if (index < 0 || index >= static_cast<int32_t>(list.size())) return;
    w.SamplesPerPixel = list[index].samples;
    w.BitsPerSample = list[index].bits;
  };
  switch (page.Bit) {
    case ieDialogPageJPEG:
      // The edit and the track bar follow each other.
      if (sender == page.QualityBar) page.Quality->SetText(std::to_string(page.QualityBar->Position()));
      w.JPEGQuality = std::clamp(TextToInt(page.Quality, 50), 0, 100);
      if (sender != page.QualityBar) page.QualityBar->SetPosition(w.JPEGQuality);
      if (page.DCTMethod) {
        w.JPEGDCTMethod = static_cast<uint8_t>(std::max(page.DCTMethod->ItemIndex(), 0));
        w.JPEGSmoothing = TextToInt(page.Smoothing, 0);
        w.JPEGColorSpace = static_cast<uint8_t>(std::max(page.Photometric->ItemIndex(), 0));
        w.JPEGOptimalHuffman = page.OptimalHuffman->Checked();
        w.JPEGProgressive = page.Progressive->Checked();
      }
      break;
    case ieDialogPageTIFF: {
      const bool lzw = WithLZW();
      w.TIFFCompression = static_cast<uint8_t>(TIFFIndexToCompression(page.Compression->ItemIndex(), lzw));
      const bool ccitt = w.TIFFCompression >= 1 && w.TIFFCompression <= 4;
      if (page.Simplified) {
        // CCITT compressions are for black and white, JPEG for full colour.
        if (sender == page.Compression && ccitt) page.Colours->SetItemIndex(0);
        if (sender == page.Compression && w.TIFFCompression == 7) page.Colours->SetItemIndex(3);
        colours(kTIFFSimpleColours);
        if (ccitt && w.BitsPerSample > 1) w.TIFFCompression = 0;
        if (w.TIFFCompression == 7 && w.SamplesPerPixel == 1) w.TIFFCompression = 0;
        if (ccitt) w.TIFFPhotometric = 1;
        if (w.TIFFCompression == 7) w.TIFFPhotometric = 6;
        page.Compression->SetItemIndex(TIFFCompressionToIndex(w.TIFFCompression, lzw));
        break;
      }
      int32_t photometric = std::max(page.Photometric->ItemIndex(), 0);
      int32_t colourIndex = std::max(page.Colours->ItemIndex(), 0);
      if (sender == page.Photometric) {
        if (photometric <= 1 && colourIndex > 0) colourIndex = 2;
        if (photometric == 2 || photometric >= 5) colourIndex = 4;
        if (photometric == 3) colourIndex = 2;
      } else if (sender == page.Colours) {
        if (colourIndex == 0) photometric = std::min(photometric, 1);
        if (colourIndex == 1) photometric = 3;
        if (colourIndex == 2) photometric = photometric == 2 ? 3 : std::min(photometric, 3);
      }
      page.Photometric->SetItemIndex(photometric);
      page.Colours->SetItemIndex(colourIndex);
      w.TIFFPhotometric = static_cast<uint8_t>(photometric);
      colours(kTIFFColours);
      // CMYK is always four samples of eight bits.
      if (photometric == 5) {
        w.SamplesPerPixel = 4;
        w.BitsPerSample = 8;
      }
      w.TIFFImageIndex = TextToInt(page.ImageIndex, 0);
      w.TIFFHorizPosition = TextToInt(page.HorizPosition, 0);
      w.TIFFVertPosition = TextToInt(page.VertPosition, 0);
      w.TIFFDocumentName = page.Name->Text();
      w.TIFFImageDescription = page.Description->Text();
      w.TIFFPageName = page.PageName->Text();
      w.TIFFPageNumber = TextToInt(page.PageNumber, 0);
      w.TIFFPageCount = TextToInt(page.PageCount, 0);
      break;
    }
    case ieDialogPageGIF:
      w.BitsPerSample = std::max(page.Colours->ItemIndex(), 0) + 1;
      w.SamplesPerPixel = 1;
      if (!page.Simplified) {
        w.GIFImageIndex = TextToInt(page.ImageIndex, 0);
        w.GIFHasTransparentColor = page.Transparent->Checked();
        w.GIFInterlaced = page.Interlaced->Checked();
        w.GIFDelayTime = TextToInt(page.DelayTime, 0);
        w.GIFLeft = TextToInt(page.HorizPosition, 0);
        w.GIFTop = TextToInt(page.VertPosition, 0);
      }
      break;
    case ieDialogPageBMP:
      w.BMPCompression = static_cast<uint8_t>(std::max(page.Compression->ItemIndex(), 0));
      colours(kBMPColours);
      break;
    case ieDialogPagePCX:
      w.PCXCompression = static_cast<uint8_t>(std::max(page.Compression->ItemIndex(), 0));
      colours(kPCXColours);
      break;
    case ieDialogPagePNG:
      colours(kPNGColours);
      w.PNGFilter = static_cast<uint8_t>(std::max(page.Filter->ItemIndex(), 0));
      w.PNGInterlaced = page.Interlaced->Checked();
      w.PNGCompression = std::max(page.Compression->ItemIndex(), 0);
      break;
    case ieDialogPageTGA:
      colours(kPNGColours);
      w.TGACompressed = page.Compressed->Checked();
      w.TGAImageName = page.Name->Text();
      w.TGAComment = page.Description->Text();
      break;
    case ieDialogPageJPEG2000: {
      if (sender == page.QualityBar) page.Quality->SetText(std::to_string(page.QualityBar->Position()));
      const int32_t rate = std::clamp(TextToInt(page.Quality, 1000), 0, 1000);
      if (sender != page.QualityBar) page.QualityBar->SetPosition(rate);
      w.J2000Rate = rate / 1000.0;
      const int32_t space = std::max(page.Photometric->ItemIndex(), 0);
      w.J2000ColorSpace = static_cast<uint8_t>(space);
      w.SamplesPerPixel = space == 0 ? 1 : 3;
      w.BitsPerSample = 8;
      break;
    }
  }
}

void TfIOPreviews::WriteOptions(const TPage& page, TIOParamsVals& target) {
  const TIOParamsVals& w = *working_;
  target.FileType = page.FileType;
  switch (page.Bit) {
    case ieDialogPageJPEG:
      target.JPEGQuality = w.JPEGQuality;
      target.JPEGColorSpace = w.JPEGColorSpace;
      target.JPEGDCTMethod = w.JPEGDCTMethod;
      target.JPEGOptimalHuffman = w.JPEGOptimalHuffman;
      target.JPEGSmoothing = w.JPEGSmoothing;
      target.JPEGProgressive = w.JPEGProgressive;
      break;
    case ieDialogPageTIFF:
      target.TIFFCompression = w.TIFFCompression;
      target.SetImageIndex(w.TIFFImageIndex);
      target.TIFFPhotometric = w.TIFFPhotometric;
      target.TIFFHorizPosition = w.TIFFHorizPosition;
      target.TIFFVertPosition = w.TIFFVertPosition;
      target.TIFFDocumentName = w.TIFFDocumentName;
      target.TIFFImageDescription = w.TIFFImageDescription;
      target.TIFFPageName = w.TIFFPageName;
      target.TIFFPageNumber = w.TIFFPageNumber;
      target.TIFFPageCount = w.TIFFPageCount;
      target.SamplesPerPixel = w.SamplesPerPixel;
      target.BitsPerSample = w.BitsPerSample;
      break;
    case ieDialogPageGIF:
      target.SetImageIndex(w.GIFImageIndex);
      target.GIFLeft = w.GIFLeft;
      target.GIFTop = w.GIFTop;
      target.GIFDelayTime = w.GIFDelayTime;
      target.GIFHasTransparentColor = w.GIFHasTransparentColor;
      target.GIFTransparentColor = w.GIFTransparentColor;
      target.GIFInterlaced = w.GIFInterlaced;
      target.GIFBackground = w.GIFBackground;
      target.BitsPerSample = w.BitsPerSample;
      target.SamplesPerPixel = 1;
      break;
    case ieDialogPageBMP:
    case ieDialogPagePCX:
      if (page.Bit == ieDialogPageBMP)
        target.BMPCompression = w.BMPCompression;
      else
        target.PCXCompression = w.PCXCompression;
      target.SamplesPerPixel = w.SamplesPerPixel;
      target.BitsPerSample = w.BitsPerSample;
      break;
    case ieDialogPagePNG:
      target.SamplesPerPixel = w.SamplesPerPixel;
      target.BitsPerSample = w.BitsPerSample;
      target.PNGBackground = w.PNGBackground;
      target.PNGBackgroundStored = w.PNGBackgroundStored;
      target.PNGInterlaced = w.PNGInterlaced;
      target.PNGFilter = w.PNGFilter;
      target.PNGCompression = w.PNGCompression;
      break;
    case ieDialogPageTGA:
      target.SamplesPerPixel = w.SamplesPerPixel;
      target.BitsPerSample = w.BitsPerSample;
      target.TGABackground = w.TGABackground;
      target.TGACompressed = w.TGACompressed;
      target.TGAImageName = w.TGAImageName;
      target.TGAComment = w.TGAComment;
      break;
    case ieDialogPageJPEG2000:
      target.SamplesPerPixel = w.SamplesPerPixel;
      target.BitsPerSample = 8;
      target.J2000ColorSpace = w.J2000ColorSpace;
      target.J2000Rate = w.J2000Rate;
      break;
  }
}

// ---- events ----

void TfIOPreviews::DoShow() {
  vcl::TForm::DoShow();
  if (activated_) return;
  ready_ = false;
  lockPreview_->SetChecked(lockPreviewDefault_);
  previewButton_->SetEnabled(!lockPreview_->Checked());
  if (simplified_) ArrangeSimplified();
  ArrangePages();
  FitWords();
  FitToWorkArea();
  LoadWorkingCopy();
  ShowWorkingCopy();
  // The whole source picture in its view; the result follows its zoom.
  image1_->SetZoom(image1_->GetFitZoom());
  ready_ = true;
  activated_ = true;
  RunPreview();
}

void TfIOPreviews::ControlChanged(vcl::TObject* sender) {
  if (!ready_) return;
  TPage* page = ActiveFormatPage();
  if (!page) return;
  // Controls set by the reading below report again: read once.
  ready_ = false;
  try {
    ReadControls(*page, sender);
  } catch (...) {
    ready_ = true;
    throw;
  }
  ready_ = true;
  if (lockPreview_->Checked()) RunPreview();
  applyButton_->SetEnabled(true);
}

void TfIOPreviews::ChooseColour(TPage& page, vcl::TPanel* panel) {
  if (!ready_) return;
  // The result's palette when it has one (all of its entries, and no more), else any colour.
  TIOParamsVals& result = image2_->GetIO()->Params();
  if (page.Bit == ieDialogPageGIF && result.ColorMapCount == 0) {
    RunPreview();
    WaitForPreviews();
  }
  vcl::TColor chosen = panel->Color();
  bool picked = false;
  if (result.ColorMapCount > 0 && static_cast<size_t>(result.ColorMapCount) <= result.ColorMap.size()) {
    TImagePaletteDialog dialog(this);
    // The language's word needs the face and character set the language gave this form (the
    // dialog's own font has no glyphs for East Asian or Farsi words); its size stays the dialog's.
    dialog.Font()->SetName(Font()->Name());
    dialog.Font()->SetCharset(Font()->Charset());
    dialog.CancelButton()->SetWideText(paletteCancelCaption_);
    dialog.SetPalette(result.ColorMap.data(), result.ColorMapCount);
    picked = dialog.Execute();
    if (picked) chosen = dialog.ChosenColor();
  } else {
    colorDialog_->SetColor(panel->Color());
    picked = colorDialog_->Execute();
    if (picked) chosen = colorDialog_->Color();
  }
  if (!picked) return;
  panel->SetColor(chosen);
  TRGB colour{};
  ColorToRGBTriple(chosen, colour);
  TIOParamsVals& w = *working_;
  if (panel == page.TransparentColour) w.GIFTransparentColor = colour;
  if (page.Bit == ieDialogPageGIF && panel == page.Background) w.GIFBackground = colour;
  if (page.Bit == ieDialogPagePNG) {
    w.PNGBackground = colour;
    w.PNGBackgroundStored = true;  // chosen by the user, so written even when black
  }
  if (page.Bit == ieDialogPageTGA) w.TGABackground = colour;
  applyButton_->SetEnabled(true);
}

void TfIOPreviews::OKClick(vcl::TObject*) {
  if (TPage* page = ActiveFormatPage())
    if (params_) WriteOptions(*page, *params_);
}

void TfIOPreviews::ApplyClick(vcl::TObject*) {
  if (TPage* page = ActiveFormatPage())
    if (params_) WriteOptions(*page, *params_);
  applyButton_->SetEnabled(false);
}

void TfIOPreviews::LockPreviewClick(vcl::TObject*) {
  previewButton_->SetEnabled(!lockPreview_->Checked());
  if (ready_ && lockPreview_->Checked()) RunPreview();
}

void TfIOPreviews::PageChanging(vcl::TObject*, bool&) { ready_ = false; }

void TfIOPreviews::PageChanged(vcl::TObject*) {
  if (!activated_) return;
  LoadWorkingCopy();
  ShowWorkingCopy();
  ready_ = true;
  if (lockPreview_->Checked()) RunPreview();
  applyButton_->SetEnabled(false);
}

// ---- previews ----

void TfIOPreviews::SyncResultView() {
  image2_->SetZoom(image1_->Zoom());
  image2_->SetViewXY(image1_->ViewX(), image1_->ViewY());
}

void TfIOPreviews::ShowResultFromSource() {
  image2_->GetIEBitmap()->Assign(source_);
  image2_->Update();
}

void TfIOPreviews::RunPreview() {
  TPage* page = ActiveFormatPage();
  if (!activated_ || !page || !source_ || source_->IsEmpty()) return;
  if (running_) {
    // Superseded: what runs now would show options that are no longer the form's.
    running_->Cancel();
    previewPending_ = true;
    return;
  }
  StartPreview();
}

void TfIOPreviews::StartPreview() {
  previewPending_ = false;
  TPage* page = ActiveFormatPage();
  if (!activated_ || !page || !source_ || source_->IsEmpty()) return;
  TImageIO* sourceIO = image1_->GetIO();
  sourceIO->SetBilevelConversion(bilevel_);
  image2_->GetIO()->SetBilevelConversion(bilevel_);
  // The options of the page as the source's writer takes them.
  WriteOptions(*page, sourceIO->Params());
  auto job = std::make_shared<TPreviewJob>(source_, sourceIO->Params(), page->FileType, bilevel_);
  job->OnEncoding = OnPreviewEncoding;
  running_ = job;
  std::shared_ptr<TPreviewFormLink> link = link_;
  job->Start(
      job,
      [link](std::shared_ptr<TPreviewJob> ended) {
        if (link->Form) link->Form->PreviewEnded(std::move(ended));
      },
      [link](int32_t percent) {
        if (link->Form && link->Form->progressBar_) link->Form->progressBar_->SetPosition(percent);
      });
}

void TfIOPreviews::PreviewEnded(std::shared_ptr<TPreviewJob> job) {
  if (job != running_) return;
  running_.reset();
  if (!job->Cancelled() && !previewPending_) ShowPreview(job);
  progressBar_->SetPosition(0);
  if (previewPending_) StartPreview();
}

void TfIOPreviews::WaitForPreviews() {
  while (PreviewBusy()) vcl::CheckSynchronize(100);
}

void TfIOPreviews::ShowPreview(const std::shared_ptr<TPreviewJob>& job) {
  // The size belongs to the format written: the pages of other formats keep theirs (or "---"),
  // and the full and the simplified page of this one both show it.
  const std::string size = job->Saved() ? std::to_string(job->EncodedSize()) + " bytes" : std::string("---");
  for (TPage& each : pages_)
    if (each.CompressedSize && each.FileType == job->FileType()) each.CompressedSize->SetCaption(size);
  TPage* page = ActiveFormatPage();
  if (job->Loaded()) {
    // The result is the picture read back from the file, exactly as it would be, shown where
    // the worker read it: a copy into the view's own bitmap held the dialog for most of a
    // second on a picture of 24 million pixels, and the view draws only what its zoom shows.
    image2_->AttachExternalBitmap(job->Result());
    image2_->GetIO()->Params().Assign(job->ResultParams());
    shown_ = job;
  } else if (page) {
    ShowProcessedResult(*page);
  }
  SyncResultView();
}

void TfIOPreviews::ReleaseShownResult() {
  if (!shown_) return;
  if (image2_) image2_->AttachExternalBitmap(nullptr);
  shown_.reset();
}

void TfIOPreviews::ShowProcessedResult(const TPage& page) {
  // No writer for the options (or no reader for the data): the processing shows what the
  // colours would become.
  try {
    ReleaseShownResult();
    ShowResultFromSource();
    TIOParamsVals& resultParams = image2_->GetIO()->Params();
    resultParams.Assign(image1_->GetIO()->Params());
    TIOParamsVals& w = *working_;
    const int32_t colours = ColourCount(w.SamplesPerPixel, w.BitsPerSample);
    TImageProc* proc = image2_->GetProc();
    if (page.Bit == ieDialogPageTIFF && w.TIFFPhotometric <= 1 && w.BitsPerSample == 8 && w.SamplesPerPixel == 1) {
      proc->ConvertToGray();
    } else if (colours <= 256) {
      std::vector<TRGB> palette(static_cast<size_t>(colours));
      proc->ConvertToPalette(colours, palette, bilevel_ == 1);
      resultParams.ColorMap = palette;
      resultParams.ColorMapCount = colours;
    }
  } catch (const vcl::Exception&) {
    SetCaption(kResultFailed);
  }
}

// ---- the I/O object's entry ----

namespace {

bool ShowPreviewsDialog(TImageIO& io, TIEBitmap* bitmap, int32_t pages) {
  std::unique_ptr<TfIOPreviews> form(new TfIOPreviews(nullptr));
  form->SetParams(&io.Params());
  form->SetSimplified(io.SimplifiedParamsDialogs());
  form->SetLockPreviewDefault(io.PreviewsParams() & ioppDefaultLockPreview);
  form->ApplyButton()->SetVisible(io.PreviewsParams() & ioppApplyButton);
  form->SetBilevelConversion(io.BilevelConversion());
  // The font first: a language may need a font of its own for its captions.
  form->Font()->Assign(io.PreviewFont());
  form->SetLanguage(io.MsgLanguage());
  form->SetSource(bitmap);
  if (!form->SetPages(pages)) return false;
  // The handler may free the I/O object (with the form that owns it), or the dialog it was
  // handed: no dialog is shown for an object that is gone, and one freed is not freed again.
  // It may also change the object's picture (another picture, a resample, its layer removed):
  // the dialog holds that picture, or a copy of it, and is not shown over one that changed or
  // went.
  const std::shared_ptr<const bool> dialogAlive = form->AliveFlag();
  TIEBitmap* target = io.IEBitmap();
  const uint64_t storage = target ? target->StorageChanges() : 0;
  const vcl::TLiving living = vcl::FireEventWatching(io.OnIOPreview, {io.AliveFlag(), dialogAlive}, &io, form.get());
  if (!living.Lives(1)) form.release();
  if (!living) return false;
  // The old target is read only while the object still holds it: a removed layer took it along.
  if (io.IEBitmap() != target || (target && target->StorageChanges() != storage)) return false;
  // A dialog released by the handler goes inside its own modal loop, as a cancel.
  const bool accepted = form->ShowModal() == vcl::mrOk;
  if (!*dialogAlive) form.release();
  return accepted;
}

}  // namespace

void RegisterPreviewsDialog() { IEPreviewsDialog = ShowPreviewsDialog; }

}  // namespace imaging

/*
 * Draws caption text in a skin section's colours. WriteSectionText uses a section chosen by index,
 * falling back to the default manager. WriteSkinDataText takes the font, section and glow from a
 * control's skin link, may borrow the parent's section, and clips to the rectangle. Enabled text
 * normally goes through DrawShadowedTextOf, which lays one-pixel-offset copies under the main
 * text.
 */
#include "skin/engine/paint/section_text.h"

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/common_data.h"
#include "skin/engine/paint/glowing_text.h"
#include "skin/engine/paint/text_routines.h"
#include "skin/engine/skin_manager.h"

namespace skin {

namespace {

// Controls that draw their caption over their parent: windowless ones, check boxes (code
// 32), radio buttons and group boxes.
bool DrawsOverParent(const TsCommonData* link) {
  return dynamic_cast<vcl::TGraphicControl*>(link->LinkedControl) || link->ControlCode == 32 ||
         link->ControlCode == ccRadioButton || link->ControlCode == ccGroupBox;
}

// Restores the DC's state however drawing ends.
struct TSavedDC {
  HDC dc;
  int saved;
  explicit TSavedDC(HDC d) : dc(d), saved(SaveDC(d)) {}
  ~TSavedDC() { RestoreDC(dc, saved); }
};

// Narrow and wide texts take the same steps; only the DrawText call at the bottom differs.
template <class Char>
void DrawShadowedTextOf(vcl::TCanvas* canvas, const Char* text, const int32_t (&colours)[5], uint32_t format,
                        uint32_t mainFormat, const vcl::TRect& rect) {
  // colours[0] is the main colour and colours[1..4] are the copies shifted left, up, right and
  // down, in that order; a value of -1 leaves that copy out. The copies use `format` and are drawn
  // first, so the main text, drawn with mainFormat, lies on top.
  static const POINT shifts[4] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    if (colours[i + 1] == -1) continue;
    canvas->Font()->SetColor(colours[i + 1]);
    vcl::TRect shifted = rect;
    OffsetRect(&shifted, shifts[i].x, shifts[i].y);
    DrawCanvasText(canvas, text, shifted, format);
  }
  canvas->Font()->SetColor(colours[0]);
  DrawCanvasText(canvas, text, rect, mainFormat);
}

template <class Char>
void WriteSectionTextOf(vcl::TCanvas* canvas, const Char* text, bool enabled, TsSkinManager* manager, bool hot,
                        int32_t sectionIndex, uint32_t format, const vcl::TRect& rect) {
  // A null manager means the default one. The brush is made clear before the null-text check, so
  // even a null text leaves the brush clear.
  if (!manager) manager = DefaultManager;
  if (!canvas || !manager || !manager->IsSectionIndexValid(sectionIndex)) return;
  canvas->Brush()->SetStyle(vcl::bsClear);
  if (!text) return;
  const TsGeneralData& section = manager->Sections[sectionIndex];
  if (enabled) {
    DrawShadowedTextOf(canvas, text, hot ? section.HotFontColor : section.FontColor, format, format, rect);
  } else {
    // Disabled text gets no shadows, only one colour mixed from the section's main font colour and
    // its Color.
    canvas->Font()->SetColor(BlendColors(section.FontColor[0], section.Color, 0.4));
    DrawCanvasText(canvas, text, rect, format);
  }
}

template <class Char>
void WriteSkinDataTextOf(vcl::TCanvas* canvas, const Char* text, bool enabled, bool hot, TsCommonData* link,
                         uint32_t format, const vcl::TRect& rect) {
  if (!canvas || !link) return;
  TsSkinManager* manager = link->GetSkinManager();
  if (!manager) return;
  vcl::TControl* control = link->LinkedControl;
  if (control) {
    // The control's font is copied here, so the CustomFont branch below draws in that font's own
    // colour.
    canvas->Font()->Assign(control->Font());
    if (hot && link->SkinSection() == "WEBBUTTON")
      canvas->Font()->SetStyle(vcl::TFontStyles(canvas->Font()->Style()).Include(vcl::fsUnderline));
  }
  const TSavedDC saved(canvas->Handle());
  // This clip is undone when `saved` leaves scope. It still bounds the DT_NOCLIP calls below,
  // because DT_NOCLIP only stops DrawText from clipping to the rectangle by itself.
  IntersectClipRect(saved.dc, rect.left, rect.top, rect.right, rect.bottom);
  if (!text) return;

  int32_t index = link->SectionIndex;
  // A control drawn over its parent with the parent's font switches to the parent's section when
  // its own Transparency (or HotTransparency when hot) is 1 or more.
  if (control && DrawsOverParent(link) && control->ParentFont() && control->Parent() &&
      manager->IsSectionIndexValid(index)) {
    const TsGeneralData& own = manager->Sections[index];
    if ((hot ? own.HotTransparency : own.Transparency) >= 1) index = GetParentFontSkinIndex(control, index, manager);
  }
  canvas->Brush()->SetStyle(vcl::bsClear);
  // Without a valid section, the text is drawn once in whatever colour the font already has.
  if (!manager->IsSectionIndexValid(index)) {
    DrawCanvasText(canvas, text, rect, format);
    return;
  }
  const TsGeneralData& section = manager->Sections[index];
  const int32_t glowSize = hot ? section.HotGlowSize : section.GlowSize;
  // The glow goes into the link's cache bitmap, not the canvas. Because its mask cache is local,
  // the mask is drawn and blurred again on every call.
  if (link->CacheBitmap && glowSize != 0) {
    std::unique_ptr<vcl::TBitmap> glowCache;
    DrawGlowingText(link->CacheBitmap.get(), text, rect, glowCache, hot ? section.HotGlowColor : section.GlowColor,
                    glowSize, goAll, format);
  }
  if (!enabled) {
    // Here the mix is with the manager's global colour rather than the section's own Color.
    canvas->Font()->SetColor(BlendColors(section.FontColor[0], manager->GetGlobalColor(), 0.4));
    DrawCanvasText(canvas, text, rect, format);
  } else if (link->CustomFont()) {
    DrawCanvasText(canvas, text, rect, format | DT_NOCLIP);
  } else {
    // The shadow copies keep `format`, so DrawText still clips them to their shifted rectangles;
    // only the main text gets DT_NOCLIP.
    DrawShadowedTextOf(canvas, text, hot ? section.HotFontColor : section.FontColor, format, format | DT_NOCLIP, rect);
  }
}

}  // namespace

void DrawShadowedText(vcl::TCanvas* canvas, const char* text, const int32_t (&colours)[5], uint32_t format,
                      uint32_t mainFormat, const vcl::TRect& rect) {
  DrawShadowedTextOf(canvas, text, colours, format, mainFormat, rect);
}

void DrawShadowedText(vcl::TCanvas* canvas, const std::u16string& text, const int32_t (&colours)[5], uint32_t format,
                      uint32_t mainFormat, const vcl::TRect& rect) {
  DrawShadowedTextOf(canvas, text.c_str(), colours, format, mainFormat, rect);
}

// Only the PChar forms can pass a null text, which draws nothing; the string forms always pass a
// valid pointer.
void WriteSectionTextPChar(vcl::TCanvas* canvas, const char* text, bool enabled, TsSkinManager* manager, bool hot,
                           int32_t sectionIndex, uint32_t format, const vcl::TRect& rect) {
  WriteSectionTextOf(canvas, text, enabled, manager, hot, sectionIndex, format, rect);
}

void WriteSectionText(vcl::TCanvas* canvas, const std::string& text, bool enabled, TsSkinManager* manager, bool hot,
                      int32_t sectionIndex, uint32_t format, const vcl::TRect& rect) {
  WriteSectionTextOf(canvas, text.c_str(), enabled, manager, hot, sectionIndex, format, rect);
}

void WriteSectionText(vcl::TCanvas* canvas, const std::u16string& text, bool enabled, TsSkinManager* manager, bool hot,
                      int32_t sectionIndex, uint32_t format, const vcl::TRect& rect) {
  WriteSectionTextOf(canvas, text.c_str(), enabled, manager, hot, sectionIndex, format, rect);
}

void WriteSkinDataTextPChar(vcl::TCanvas* canvas, const char* text, bool enabled, bool hot, TsCommonData* link,
                            uint32_t format, const vcl::TRect& rect) {
  WriteSkinDataTextOf(canvas, text, enabled, hot, link, format, rect);
}

void WriteSkinDataText(vcl::TCanvas* canvas, const std::string& text, bool enabled, bool hot, TsCommonData* link,
                       uint32_t format, const vcl::TRect& rect) {
  WriteSkinDataTextOf(canvas, text.c_str(), enabled, hot, link, format, rect);
}

void WriteSkinDataText(vcl::TCanvas* canvas, const std::u16string& text, bool enabled, bool hot, TsCommonData* link,
                       uint32_t format, const vcl::TRect& rect) {
  WriteSkinDataTextOf(canvas, text.c_str(), enabled, hot, link, format, rect);
}

}  // namespace skin

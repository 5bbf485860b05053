// Look-ups in the loaded skin: sections by name, masks and patterns with inheritance along
// PARENTCLASS, mask margins, global colours and the common indexes.
#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>
#include <vector>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/builtin_shadows.h"
#include "skin/engine/chain_inheritance.h"
#include "skin/engine/png/png_drawing.h"
#include "skin/engine/skin_manager.h"
#include "vcl/runtime/sysutils.h"

namespace skin {

// In 64 bits, with divisors below 1 and rectangles turned inside out giving no frame: values
// that a model built by hand holds can then never fault the division or size a frame below 0.
int32_t MaskFrameWidth(const TsMaskData& mask) {
  const int64_t width = int64_t(mask.ImageRect.right) - mask.ImageRect.left;
  if (mask.ImageCount < 1 || width <= 0) return 0;
  return int32_t(width / mask.ImageCount);
}

int32_t MaskFrameHeight(const TsMaskData& mask) {
  const int64_t height = int64_t(mask.ImageRect.bottom) - mask.ImageRect.top;
  if (mask.MaskType < 0 || height <= 0) return 0;
  return int32_t(height / (int32_t(mask.MaskType) + 1));
}

namespace {

// Searches `match` from the section at `index` up its PARENTCLASS chain; `findSection` gives a
// parent's index. Names compare exactly, and a chain that comes back to a section already
// searched ends with -1.
template <class FindSection, class Match>
int SearchWithInheritance(const TsSkinManager& m, int index, std::string section, FindSection findSection,
                          Match match) {
  std::set<int> visited;
  while (index >= 0 && !section.empty() && m.IsSectionIndexValid(index) && visited.insert(index).second) {
    int found = match(section);
    if (found >= 0) return found;
    const std::string& parent = m.Sections[size_t(index)].ParentClass;
    if (parent.empty() || parent == section) return -1;
    index = findSection(parent);
    section = parent;
  }
  return -1;
}

}  // namespace

// The loaded skin indexed by name: each look-up costs the same however many sections and masks
// the skin has, and an inherited look-up walks its PARENTCLASS chain once, its answer kept for
// every later paint. The first of equal names wins, as in a search from the start. Made on the
// first look-up after a load (or after the arrays were changed by hand, which changes their
// sizes or places).
class TModelLookup {
 public:
  explicit TModelLookup(const TsSkinManager& m) : m_(m), signature_(Signature(m)) {
    for (size_t i = 0; i < m.Sections.size(); ++i) sections_.emplace(m.Sections[i].SectionName, int(i));
    for (size_t i = 0; i < m.Masks.size(); ++i) {
      masks_.emplace(Key(m.Masks[i].SectionName, m.Masks[i].PropertyName), int(i));
      if (m.Masks[i].ImgType == itisaTexture)
        textures_.emplace(Key(m.Masks[i].SectionName, m.Masks[i].PropertyName), int(i));
    }
    for (size_t i = 0; i < m.Patterns.size(); ++i)
      patterns_.emplace(Key(m.Patterns[i].SectionName, m.Patterns[i].PropertyName), int(i));
  }
  bool Describes(const TsSkinManager& m) const { return &m == &m_ && Signature(m) == signature_; }
  int Section(const std::string& name) const { return Find(sections_, name); }
  int Mask(const std::string& section, const std::string& property) const {
    return section.empty() ? -1 : Find(masks_, Key(section, property));
  }
  int MaskInherited(int index, const std::string& section, const std::string& property) const {
    return SearchWithInheritance(
        m_, index, section, [&](const std::string& name) { return Section(name); },
        [&](const std::string& name) { return Find(masks_, Key(name, property)); });
  }
  int TextureInherited(int index, const std::string& section, const std::string& property) const {
    return SearchWithInheritance(
        m_, index, section, [&](const std::string& name) { return Section(name); },
        [&](const std::string& name) { return Find(textures_, Key(name, property)); });
  }
  int PatternInherited(int index, const std::string& section, const std::string& property) const {
    return SearchWithInheritance(
        m_, index, section, [&](const std::string& name) { return Section(name); },
        [&](const std::string& name) { return Find(patterns_, Key(name, property)); });
  }
  // The answer of an inherited look-up (kind 'm' masks, 't' textures, 'p' patterns), searched
  // once.
  int Remembered(char kind, int index, const std::string& section, const std::string& property) {
    std::string key = kind + std::to_string(index) + '\0' + Key(section, property);
    auto found = remembered_.find(key);
    if (found != remembered_.end()) return found->second;
    const int answer = kind == 'm'   ? MaskInherited(index, section, property)
                       : kind == 't' ? TextureInherited(index, section, property)
                                     : PatternInherited(index, section, property);
    remembered_.emplace(std::move(key), answer);
    return answer;
  }

 private:
  using TSignature = std::array<const void*, 6>;
  static TSignature Signature(const TsSkinManager& m) {
    return {m.Sections.data(), reinterpret_cast<const void*>(m.Sections.size()),
            m.Masks.data(),    reinterpret_cast<const void*>(m.Masks.size()),
            m.Patterns.data(), reinterpret_cast<const void*>(m.Patterns.size())};
  }
  static std::string Key(const std::string& section, const std::string& property) {
    return section + '\0' + property;
  }
  static int Find(const std::unordered_map<std::string, int>& map, const std::string& key) {
    auto found = map.find(key);
    return found == map.end() ? -1 : found->second;
  }
  const TsSkinManager& m_;
  const TSignature signature_;
  std::unordered_map<std::string, int> sections_, masks_, textures_, patterns_;
  std::unordered_map<std::string, int> remembered_;
};

TModelLookup& TsSkinManager::Lookup() const {
  if (!lookup_ || !lookup_->Describes(*this)) lookup_ = std::make_shared<TModelLookup>(*this);
  return *lookup_;
}

int TsSkinManager::FindSectionIndex(const std::string& name) const { return Lookup().Section(name); }

int TsSkinManager::FindMaskIndexByName(const std::string& section, const std::string& property) const {
  return Lookup().Mask(section, property);
}

int TsSkinManager::FindMaskIndex(int sectionIndex, const std::string& section, const std::string& property) const {
  if (!IsSectionIndexValid(sectionIndex) || section.empty()) return -1;
  return Lookup().Remembered('m', sectionIndex, section, property);
}

int TsSkinManager::FindTextureMaskIndex(int sectionIndex, const std::string& section,
                                        const std::string& property) const {
  if (!IsSectionIndexValid(sectionIndex) || section.empty()) return -1;
  return Lookup().Remembered('t', sectionIndex, section, property);
}

int TsSkinManager::FindPatternIndex(int sectionIndex, const std::string& section, const std::string& property) const {
  if (!IsSectionIndexValid(sectionIndex) || section.empty()) return -1;
  return Lookup().Remembered('p', sectionIndex, section, property);
}

void TsSkinManager::MaskFrameSize(int maskIndex, int32_t& width, int32_t& height) const {
  width = height = 0;
  if (!IsMaskIndexValid(maskIndex)) return;
  const TsMaskData& m = Masks[size_t(maskIndex)];
  width = MaskFrameWidth(m);
  height = MaskFrameHeight(m);
}

namespace {

// A margin the mask does not give is its border width, else one whole frame; a rectangle
// turned inside out has no frame, not a negative one.
int32_t Margin(int16_t own, const TsMaskData& m, int32_t frame) {
  return own > 0 ? own : m.BorderWidth > 0 ? m.BorderWidth : std::max(frame, 0);
}

// Side margins count a frame count of 0 as one frame: the left margin turns such a mask into
// a one-frame mask, and every later question about either side sees that frame.
int32_t SideFrame(const TsMaskData& m) {
  return m.ImageCount == 0 ? m.ImageRect.right - m.ImageRect.left : MaskFrameWidth(m);
}

}  // namespace

int32_t TsSkinManager::MaskMarginLeft(int maskIndex) const {
  if (!IsMaskIndexValid(maskIndex)) return 0;
  const TsMaskData& m = Masks[size_t(maskIndex)];
  return Margin(m.WL, m, SideFrame(m));
}

int32_t TsSkinManager::MaskMarginTop(int maskIndex) const {
  if (!IsMaskIndexValid(maskIndex)) return 0;
  const TsMaskData& m = Masks[size_t(maskIndex)];
  return Margin(m.WT, m, MaskFrameHeight(m));
}

int32_t TsSkinManager::MaskMarginRight(int maskIndex) const {
  if (!IsMaskIndexValid(maskIndex)) return 0;
  const TsMaskData& m = Masks[size_t(maskIndex)];
  return Margin(m.WR, m, SideFrame(m));
}

int32_t TsSkinManager::MaskMarginBottom(int maskIndex) const {
  if (!IsMaskIndexValid(maskIndex)) return 0;
  const TsMaskData& m = Masks[size_t(maskIndex)];
  return Margin(m.WB, m, MaskFrameHeight(m));
}

vcl::TColor TsSkinManager::GetGlobalColor() const {
  int i = CommonIndexes.GlobalInfoIndex;
  return IsSectionIndexValid(i) ? vcl::ColorToRGB(Sections[size_t(i)].Color) : vcl::ColorToRGB(vcl::clBtnFace);
}

vcl::TColor TsSkinManager::GetGlobalFontColor() const {
  int i = CommonIndexes.GlobalInfoIndex;
  return IsSectionIndexValid(i) ? vcl::ColorToRGB(Sections[size_t(i)].FontColor[0]) : SkinKeyColor;
}

vcl::TColor TsSkinManager::GetGlobalHotColor() const {
  int i = CommonIndexes.GlobalInfoIndex;
  return IsSectionIndexValid(i) ? vcl::ColorToRGB(Sections[size_t(i)].HotColor) : vcl::ColorToRGB(vcl::clWindow);
}

vcl::TColor TsSkinManager::GetEditHotFontColor() const {
  int i = FindSectionIndex("EDIT");
  return i >= 0 ? vcl::ColorToRGB(Sections[size_t(i)].HotFontColor[0]) : SkinKeyColor;
}

namespace {
bool Usable(int32_t c) { return c != -1 && c != SkinKeyColor && c != 0xFFFFFF; }
}  // namespace

vcl::TColor TsSkinManager::GetMenuHighlightColor() const {
  int i = FindSectionIndex("MENUITEM");
  if (i >= 0 && Usable(Sections[size_t(i)].HotColor)) return vcl::ColorToRGB(Sections[size_t(i)].HotColor);
  return vcl::clHighlight;
}

vcl::TColor TsSkinManager::GetMenuHighlightTextColor() const {
  int i = FindSectionIndex("MENUITEM");
  if (i >= 0) {
    const TsGeneralData& g = Sections[size_t(i)];
    if (Usable(g.HotFontColor[0]) && g.HotFontColor[0] != 0 && Usable(g.HotColor))
      return vcl::ColorToRGB(g.HotFontColor[0]);
  }
  return vcl::clHighlightText;
}

void TsSkinManager::ResolveCommonIndexes() {
  TacCommonIndexes& c = CommonIndexes;
  // The look-ups below go through the index: same answers, in time that does not grow with
  // the length of a PARENTCLASS chain times the size of the skin. A new load made a new model:
  // its index is made afresh.
  lookup_.reset();
  const TModelLookup& lookup = Lookup();
  auto mask = [&](int section, const char* sectionName, const char* property) {
    return int16_t(lookup.MaskInherited(section, sectionName, property));
  };
  auto FindSectionIndex = [&](const std::string& name) { return lookup.Section(name); };
  auto FindMaskIndexByName = [&](const std::string& section, const std::string& property) {
    return lookup.Mask(section, property);
  };
  auto FindTextureMaskIndex = [&](int section, const std::string& name, const std::string& property) {
    return lookup.TextureInherited(section, name, property);
  };
  c.GlobalInfoIndex = int16_t(FindSectionIndex("GLOBALINFO"));
  static const char* const checks[9] = {"BOXCHECKED",   "BOXUNCHECKED",   "BOXGRAYED",
                                        "RADIOCHECKED", "RADIOUNCHECKED", "RADIOGRAYED",
                                        "SMALLCHECKED", "SMALLUNCHECKED", "SMALLGRAYED"};
  for (int i = 0; i < 9; ++i) c.CheckGlyphMasks[size_t(i)] = mask(c.GlobalInfoIndex, "GLOBALINFO", checks[i]);
  c.ExBorderMask = mask(c.GlobalInfoIndex, "GLOBALINFO", "EXBORDER");

  c.ComboBtnSection = FindSectionIndex("COMBOBTN");
  c.ComboBtnBorderMask = FindMaskIndexByName("COMBOBTN", "BORDERSMASK");
  c.ComboBtnPattern = FindTextureMaskIndex(c.ComboBtnSection, "COMBOBTN", "PATTERN");
  c.ComboBtnHotPattern = FindTextureMaskIndex(c.ComboBtnSection, "COMBOBTN", "HOTPATTERN");
  c.ComboGlyphMask = FindMaskIndexByName("COMBOBOX", "GLYPHMASK");

  static const char* const tabs[4] = {"TABTOP", "TABBOTTOM", "TABLEFT", "TABRIGHT"};
  static const char* const buttons[4] = {"SCROLLBTNTOP", "SCROLLBTNBOTTOM", "SCROLLBTNLEFT", "SCROLLBTNRIGHT"};
  static const char* const sliders[2] = {"SCROLLSLIDERV", "SCROLLSLIDERH"};
  static const char* const bars[4] = {"SCROLLBAR1H", "SCROLLBAR1V", "SCROLLBAR2H", "SCROLLBAR2V"};
  for (size_t i = 0; i < 4; ++i) {
    c.TabSections[i] = int16_t(FindSectionIndex(tabs[i]));
    c.TabBorderMasks[i] = mask(c.TabSections[i], tabs[i], "BORDERSMASK");
    c.ScrollBtnSections[i] = int16_t(FindSectionIndex(buttons[i]));
    c.ScrollBtnBorderMasks[i] = mask(c.ScrollBtnSections[i], buttons[i], "BORDERSMASK");
    // A missing section leaves no stale index of an earlier skin behind.
    c.ScrollBtnGlyphMasks[i] = mask(c.ScrollBtnSections[i], buttons[i], "GLYPHMASK");
    c.ScrollBtnPatterns[i] = mask(c.ScrollBtnSections[i], buttons[i], "PATTERN");
    c.ScrollBtnHotPatterns[i] = mask(c.ScrollBtnSections[i], buttons[i], "HOTPATTERN");
    c.ScrollBarSections[i] = int16_t(FindSectionIndex(bars[i]));
    c.ScrollBarBorderMasks[i] = mask(c.ScrollBarSections[i], bars[i], "BORDERSMASK");
    c.ScrollBarPatterns[i] = mask(c.ScrollBarSections[i], bars[i], "PATTERN");
    c.ScrollBarHotPatterns[i] = mask(c.ScrollBarSections[i], bars[i], "HOTPATTERN");
  }
  for (size_t i = 0; i < 2; ++i) {
    c.SliderSections[i] = int16_t(FindSectionIndex(sliders[i]));
    c.SliderBorderMasks[i] = mask(c.SliderSections[i], sliders[i], "BORDERSMASK");
    c.SliderGlyphMasks[i] = mask(c.SliderSections[i], sliders[i], "GLYPHMASK");
  }
  c.SliderPatterns[0] = mask(c.SliderSections[1], "SCROLLSLIDERH", "PATTERN");
  c.SliderPatterns[1] = mask(c.SliderSections[1], "SCROLLSLIDERH", "HOTPATTERN");
  c.SliderPatterns[2] = mask(c.SliderSections[0], "SCROLLSLIDERV", "PATTERN");
  c.SliderPatterns[3] = mask(c.SliderSections[0], "SCROLLSLIDERV", "HOTPATTERN");
  ResolveSectionBorders();
  PrepareShadowImages();
}

void TsSkinManager::ResolveSectionBorders() {
  // Every section's border and corner masks at once, each section from its parent's.
  static const char* const properties[5] = {"BORDERSMASK", "IMGTOPLEFT", "IMGTOPRIGHT", "IMGBTMLEFT", "IMGBTMRIGHT"};
  const TModelLookup& lookup = Lookup();
  std::vector<int> parent(Sections.size(), -1);
  std::vector<std::vector<int>> own(Sections.size(), std::vector<int>(5, -1));
  for (size_t i = 0; i < Sections.size(); ++i) {
    const TsGeneralData& g = Sections[i];
    if (g.SectionName.empty()) continue;
    if (!g.ParentClass.empty() && g.ParentClass != g.SectionName) parent[i] = lookup.Section(g.ParentClass);
    for (size_t p = 0; p < 5; ++p) own[i][p] = lookup.Mask(g.SectionName, properties[p]);
  }
  const auto masks = InheritAlongChains<int>(parent, own, -1);
  for (size_t i = 0; i < Sections.size(); ++i) {
    TsGeneralData& g = Sections[i];
    if (g.SectionName == "GLOBALINFO") continue;
    g.BorderIndex = masks[i][0];
    g.CornerTopLeft = masks[i][1];
    g.CornerTopRight = masks[i][2];
    g.CornerBottomLeft = masks[i][3];
    g.CornerBottomRight = masks[i][4];
  }
}

void TsSkinManager::PrepareShadowImages() {
  if (!active_ || !GetExtendedBorders()) {
    ShadowMargins = {0, 0, 0, 0};
    return;
  }
  ShadowActive.reset();
  ShadowInactive.reset();
  const int index = CommonIndexes.ExBorderMask;
  if (IsMaskIndexValid(index) && Masks[size_t(index)].Image) {
    const TsMaskData& mask = Masks[size_t(index)];
    const int32_t offset = skinData_->FormOffset;
    if (skinData_->BorderMode != 0)
      ShadowMargins = {offset, offset, offset, offset};
    else
      ShadowMargins = {mask.WL - offset, mask.WT - offset, mask.WR - offset, mask.WB - offset};
    for (int32_t& margin : ShadowMargins) margin = std::max(margin, 0);
    const int32_t w = MaskFrameWidth(mask), h = MaskFrameHeight(mask);
    auto frame = [&](int32_t column) {
      auto image = CreateBmp32(w, h);
      BitBlt(image->Canvas()->Handle(), 0, 0, w, h, mask.Image->Canvas()->Handle(), column * w, 0, SRCCOPY);
      return image;
    };
    ShadowInactive = frame(0);
    ShadowActive = frame(mask.ImageCount > 1 ? 1 : 0);
  } else {
    ShadowMargins = kBuiltInShadowMargins;
    if (DesktopComposes())
      for (int32_t& margin : ShadowMargins) ++margin;
    ShadowActive = MakeBuiltInShadow(true, skinData_->FormOffset);
    ShadowInactive = MakeBuiltInShadow(false, skinData_->FormOffset);
  }
  png::ClearWhiteTransparent(ShadowActive.get());
  png::ClearWhiteTransparent(ShadowInactive.get());
}

}  // namespace skin

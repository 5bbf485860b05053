// Choosing a skin's source and reading it into the model: the packed file, the skin folder or
// a stored skin (its container, or the older stored collections).
#include <algorithm>
#include <cstdlib>

#include "skin/engine/skin_convertor.h"
#include "skin/engine/skin_images.h"
#include "skin/engine/skin_ini.h"
#include "skin/engine/section_values.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_value_checks.h"
#include "skin/engine/zlib_stream.h"
#include "vcl/runtime/sysutils.h"

namespace skin {

namespace {

// The whole stream, read from its start; an empty stream gives an empty string without a read.
std::string ReadText(vcl::TStream* stream) {
  std::string text(size_t(stream->Size()), '\0');
  stream->SetPosition(0);
  if (!text.empty()) stream->ReadBuffer(text.data(), int32_t(text.size()));
  return text;
}

// The number at 1-based positions [pos, pos + len) of a mask value; EConvertError when the
// value is too short or the text is no number.
int32_t Digits(const std::string& value, size_t pos, size_t len) {
  // A value shorter than `pos` gives an empty part, which StrToInt refuses. For example,
  // Digits("@0012...", 2, 4) takes "0012", which gives 12.
  std::string part = pos - 1 < value.size() ? value.substr(pos - 1, len) : std::string();
  return vcl::StrToInt(part);
}

// Separator runs make no empty words: "img (1,2,3,4) (3,1)" split on " ()" gives "img", "1,2,3,4"
// and "3,1".
std::vector<std::string> Split(const std::string& text, const char* separators) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(separators, pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) words.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

// Margins of a mask that gave none: one third of a frame on each side. Frame
// counts below 1 and mask types below 0 count as 1 and 0, so no value divides by zero.
void ComputeMargins(TsMaskData& m) {
  // A 300 x 60 rect with 3 frames and mask type 1 gets WL = WR = 300 / 9 = 33 and WT = WB = 60 / 6
  // = 10.
  int32_t count = std::max<int32_t>(m.ImageCount, 1);
  int32_t type = std::max<int32_t>(m.MaskType, 0);
  m.WL = m.WR = int16_t((m.ImageRect.right - m.ImageRect.left) / (count * 3));
  m.WT = m.WB = int16_t((m.ImageRect.bottom - m.ImageRect.top) / ((type + 1) * 3));
}

void MarginsFromBorderWidth(TsMaskData& m) {
  // This applies only when all four margins are zero; a BorderWidth then sets all four margins
  // alike, and without one they are computed.
  if (m.WL == 0 && m.WT == 0 && m.WR == 0 && m.WB == 0) {
    if (m.BorderWidth != 0)
      m.WL = m.WT = m.WR = m.WB = m.BorderWidth;
    else
      ComputeMargins(m);
  }
}

void ReadRect(TsMaskData& m, const std::string& v) {
  // Four 4-digit fields starting at 1-based positions 2, 7, 12 and 17, with one character of any
  // kind skipped between them.
  m.ImageRect = {Digits(v, 2, 4), Digits(v, 7, 4), Digits(v, 12, 4), Digits(v, 17, 4)};
}

// The legacy "name (l, t, r, b) (count, type, border, stretch)" form.
bool ReadLegacyMask(TsMaskData& m, const std::string& value) {
  std::vector<std::string> words = Split(value, " ()");
  // Needs the name, the rect group and the parameter group, in that order.
  if (words.size() < 3) return false;
  std::vector<std::string> rect = Split(words[1], " ,");
  std::vector<std::string> params = Split(words[2], " ,");
  if (rect.size() < 4 || params.size() < 2) return false;
  m.ImageRect = {vcl::StrToInt(rect[0]), vcl::StrToInt(rect[1]), vcl::StrToInt(rect[2]), vcl::StrToInt(rect[3])};
  auto checked = [&](int32_t value) { return SkinInt16(value, m.SectionName, m.PropertyName); };
  // The frame count is raised to at least 1 and the mask type to at least 0 before SkinInt16 sees
  // them. When omitted, the border is 0 and the stretch mode is 1.
  m.ImageCount = checked(std::max(vcl::StrToInt(params[0]), 1));
  m.MaskType = checked(std::max(vcl::StrToInt(params[1]), 0));
  m.BorderWidth = checked(params.size() > 2 ? std::max(vcl::StrToInt(params[2]), 0) : 0);
  m.StretchMode = checked(params.size() > 3 ? vcl::StrToInt(params[3]) : 1);
  // Checked before the margins are filled in, as the other mask forms are.
  CheckSkinMask(m);
  MarginsFromBorderWidth(m);
  return true;
}

}  // namespace

namespace {

// What is wrong with a packed skin file, in words.
std::string PackedSkinDamage(const std::exception& e) {
  // Container damage describes itself; a zlib error is worded as damaged compressed data; anything
  // else gives its own what().
  if (auto* container = dynamic_cast<const ESkinContainerDamaged*>(&e)) return container->Damage();
  if (dynamic_cast<const zlibex::EZLibError*>(&e)) return std::string("an entry's compressed data is damaged (") + e.what() + ")";
  return e.what();
}

}  // namespace

std::string TsSkinManager::PackedSkinPath() const {
  std::string packed = skinDirectory_;
  // The separator is added only when missing: a directory "C:\Skins" with skin "Blue" gives
  // "C:\Skins\Blue.asz".
  if (packed.empty() || packed.back() != '\\') packed += '\\';
  return packed + skinName_ + ".asz";
}

bool TsSkinManager::HasFolderSkin() const {
  // An empty skin name never counts as a folder skin.
  return !skinName_.empty() && vcl::FileExists(GetFullSkinDirectory() + skinName_ + "\\Options.dat");
}

bool TsSkinManager::HasFolderOrStoredSkin() const { return HasFolderSkin() || internalSkins_->IndexOf(skinName_) >= 0; }

std::string TsSkinManager::FolderOrStoredSkinSource() const {
  if (HasFolderSkin()) return "The skin folder \"" + GetFullSkinDirectory() + skinName_ + "\"";
  // Names the skin that LoadFolderOrStoredSkin will read: the named stored skin, or else the first
  // one stored; with none stored, the name itself.
  return "The skin \"" + (internalSkins_->IndexOf(skinName_) >= 0 || internalSkins_->Count() == 0
                              ? skinName_
                              : internalSkins_->Items(0)->Name()) +
         "\" stored in the program";
}

bool TsSkinManager::LoadCurrentSkin(bool fullLoad) {
  // The current model is copied or moved aside here, and the catch below puts it back, so a failed
  // load leaves the previous skin as it was.
  struct TSnapshot {
    TsSkinData data;
    TsGeneralDataArray sections;
    TsMaskArray masks;
    TsPatternArray patterns;
    std::unique_ptr<vcl::TBitmap> master;
    bool fromContainer, loaded, active;
    TacCommonIndexes indexes;
  } old{*skinData_, std::move(Sections), std::move(Masks), std::move(Patterns), std::move(masterBitmap_),
        ImagesFromContainer, modelLoaded_, active_, CommonIndexes};
  // The budget lives for this call only; loadBudget_ points at it while a source is read.
  std::unique_ptr<TSkinLoadBudget> budget;
  // An empty model to read a source into.
  const auto startModel = [&] {
    *skinData_ = old.data;
    masterBitmap_ = std::make_unique<vcl::TBitmap>();
    Sections.clear();
    Masks.clear();
    Patterns.clear();
    // A new skin is inactive until command 1 has gone out; a reload keeps its state, since only
    // the refresh follows it.
    if (fullLoad) skinData_->Active = false;
    budget = std::make_unique<TSkinLoadBudget>();
    loadBudget_ = budget.get();
  };
  GlobalSkinChanging = true;
  // Declared after `budget`, so it is destroyed first on every exit, including a throw, and clears
  // loadBudget_ before the budget it points at is freed.
  struct TBudgetEnd {
    TSkinLoadBudget*& slot;
    ~TBudgetEnd() { slot = nullptr; }
  } budgetEnd{loadBudget_};
  // Cleared so that only this load's not-found notice can reach lastLoadError_.
  skinNotFound_.clear();
  // The words that name the source being read, for a refusal.
  std::string source;
  try {
    startModel();
    const std::string packed = PackedSkinPath();
    std::string standInNote;
    // A packed file of the skin's name is tried before the folder or the stored skins.
    ImagesFromContainer = vcl::FileExists(packed);
    if (ImagesFromContainer) {
      source = "The skin file \"" + packed + "\"";
      try {
        LoadPackedSkin();
      } catch (const ESkinTooLarge&) {
        // A sound file past a ceiling is no damage: its message says what is too large.
        throw;
      } catch (const std::exception& e) {
        std::string damage = source + " cannot be read: " + PackedSkinDamage(e);
        // With nothing to stand in, the damage itself is the error, and the catch below adds no
        // source to it.
        if (!HasFolderOrStoredSkin()) {
          source.clear();  // the damage names it already
          throw vcl::Exception(damage + ".");
        }
        // The skin of that name in its folder or in the program stands in for the damaged file;
        // the user is told which file is damaged and how.
        standInNote = damage + ". The skin \"" + skinName_ + "\" is taken from " +
                      (HasFolderSkin() ? "its folder" : "the program") + " instead.";
        source = FolderOrStoredSkinSource();
        // The model is emptied again, dropping whatever the damaged file had partly read.
        startModel();
        // Notices queued while the damaged file was read are dropped.
        pendingNotice_.clear();
        LoadFolderOrStoredSkin();
      }
    } else {
      source = FolderOrStoredSkinSource();
      LoadFolderOrStoredSkin();
    }
    if (active_) {
      // modelLoaded_ and the common indexes change only for an active skin.
      modelLoaded_ = true;
      ResolveCommonIndexes();
    }
    if (!standInNote.empty())
      pendingNotice_ = pendingNotice_.empty() ? standInNote : standInNote + "\r\n\r\n" + pendingNotice_;
    lastLoadError_ = standInNote.empty() ? skinNotFound_ : standInNote;
    GlobalSkinChanging = false;
    return true;
  } catch (const std::exception& e) {
    // The skin cannot be read: the previous one (or none) stays, with its broadcast state.
    lastLoadError_ = source.empty() ? std::string(e.what()) : source + " cannot be used: " + e.what();
    pendingNotice_.clear();
    *skinData_ = old.data;
    Sections = std::move(old.sections);
    Masks = std::move(old.masks);
    Patterns = std::move(old.patterns);
    masterBitmap_ = std::move(old.master);
    ImagesFromContainer = old.fromContainer;
    modelLoaded_ = old.loaded;
    active_ = old.active;
    CommonIndexes = old.indexes;
    GlobalSkinChanging = false;
    return false;
  }
}

void TsSkinManager::LoadPackedSkin() {
  std::unique_ptr<TacSkinConvertor> container;
  TacSkinConvertor::LoadFromFile(PackedSkinPath(), container);
  // The file went away between the test and the read: no container, no skin.
  if (!container) throw ESkinContainerDamaged("it went away while it was read");
  // Options are held to their ceiling before their text is read.
  CheckSkinOptionsSize(container->OptionsStream->Size());
  TacSkinIni ini(ReadText(container->OptionsStream.get()));
  // The packed skin's images come from the container; only the common sections, which are read
  // with no container, look in this directory.
  skinData_->SkinFolder = GetFullSkinDirectory();
  LoadFromIni(ini, container.get());
}

void TsSkinManager::LoadFolderOrStoredSkin() {
  std::string folder = GetFullSkinDirectory() + skinName_ + "\\";
  std::string options = folder + "Options.dat";
  if (HasFolderSkin()) {
    ImagesFromContainer = false;
    // Options are read through the budget, so their bytes count toward the file ceiling and the 64
    // KiB limit is checked before the file is read.
    TacSkinIni ini(ReadText(&loadBudget_->ReadFile(options, MaxSkinOptionsBytes, SkinOptionsTooLargeMessage())));
    skinData_->SkinFolder = folder;
    LoadFromIni(ini, nullptr);
    return;
  }
  // A stored skin has no folder, so the file names in the common sections are used as they stand.
  skinData_->SkinFolder.clear();
  int index = internalSkins_->IndexOf(skinName_);
  // The not-found notice is given only when a name was asked for.
  if (index < 0 && !skinName_.empty())
    skinNotFound_ = "Skin \"" + skinName_ + "\" was not found in " + GetFullSkinDirectory();
  if (index < 0) {
    // With no stored skins, the skin becomes inactive and the model stays empty.
    if (internalSkins_->Count() == 0) {
      active_ = false;
      return;
    }
    index = 0;
    // The choice falls back to the first stored skin, under that skin's own name.
    skinName_ = internalSkins_->Items(0)->Name();
  }
  TsStoredSkin* item = internalSkins_->Items(index);
  // A stored skin with packed bytes is read like a packed file; any other is read from its older
  // collections.
  if (item->PackedData()->Size() > 0) {
    ImagesFromContainer = true;
    TacSkinConvertor container;
    container.SetPackedStream(item->PackedData(), false);
    container.Parse();
    CheckSkinOptionsSize(container.OptionsStream->Size());
    TacSkinIni ini(ReadText(container.OptionsStream.get()));
    LoadFromIni(ini, &container);
  } else {
    ImagesFromContainer = false;
    LoadFromStoredCollections(item);
  }
}

void TsSkinManager::LoadFromIni(const TacSkinIni& ini, TacSkinConvertor* container) {
  // The common sections are parsed anew from their text on each load.
  const TacSkinIni common(commonSections_->Text());
  // Masks and patterns come first; LoadSections then resolves borders and applies the hue and
  // saturation.
  LoadMasks(ini, common, container);
  LoadPatterns(ini, common, container);
  LoadSections(ini, common);
}

void TsSkinManager::LoadMasks(const TacSkinIni& ini, const TacSkinIni& common, TacSkinConvertor* container) {
  const std::string& folder = skinData_->SkinFolder;
  std::string masterName = ini.ReadString("GLOBALINFO", "MASTERBITMAP", "");
  if (!masterName.empty())
    if (auto master = LoadSkinImage(masterName, container, folder, false, *loadBudget_)) masterBitmap_->Assign(master.get());
  // Made 24-bit with the key colour even when no master was named or none loaded.
  masterBitmap_->SetPixelFormat(vcl::pf24bit);
  masterBitmap_->SetTransparentColor(SkinKeyColor);

  auto addOwnImageMask = [&](TsMaskData m, std::shared_ptr<vcl::TBitmap> image) {
    // A mask with its own picture uses the whole picture as its rect.
    m.ImageRect = {0, 0, image->Width(), image->Height()};
    m.Image = std::move(image);
    m.Manager = this;
    Masks.push_back(std::move(m));
  };
  for (const TacSkinIni::TSection& section : ini.Sections()) {
    const bool global = vcl::SameText(section.Name, "GLOBALINFO");
    for (const TacSkinIni::TKey& key : section.Keys) {
      // Skipped here because the master was loaded above.
      if (global && vcl::SameText(key.Name, "MASTERBITMAP")) continue;
      const std::string& v = key.Value;
      if (v.empty()) continue;
      TsMaskData m;
      m.SectionName = section.Name;
      m.PropertyName = key.Name;
      m.Manager = this;
      // The first character picks the form: '@' a glyph, '^' a border, '~' a texture, '!' a
      // picture file of its own, a '#' anywhere a legacy mask, and otherwise a .BMP name.
      if (v[0] == '@') {
        // "@0000,0000,0100,0020,3,1" gives rect (0, 0, 100, 20), frame count 3 at position 22 and
        // mask type 1 at position 24.
        ReadRect(m, v);
        m.ImageCount = int16_t(Digits(v, 22, 1));
        m.MaskType = int16_t(Digits(v, 24, 1));
        CheckSkinMask(m);
        m.ImgType = itisaGlyph;
        Masks.push_back(std::move(m));
      } else if (v[0] == '^') {
        ReadRect(m, v);
        // Four 4-digit margins at positions 22, 27, 32 and 37, then one digit each at 42, 44, 46
        // and 48.
        m.WL = int16_t(Digits(v, 22, 4));
        m.WT = int16_t(Digits(v, 27, 4));
        m.WR = int16_t(Digits(v, 32, 4));
        m.WB = int16_t(Digits(v, 37, 4));
        m.ImageCount = int16_t(Digits(v, 42, 1));
        m.MaskType = int16_t(Digits(v, 44, 1));
        m.StretchMode = int16_t(Digits(v, 46, 1));
        m.BorderWidth = int16_t(Digits(v, 48, 1));
        CheckSkinMask(m);
        m.ImgType = itisaBorder;
        // A border whose four margins are zero takes them from BorderWidth, or has them computed.
        MarginsFromBorderWidth(m);
        Masks.push_back(std::move(m));
      } else if (v[0] == '~') {
        ReadRect(m, v);
        m.ImageCount = 1;
        m.StretchMode = int16_t(Digits(v, 22, 2));
        // The stretch mode takes two digits at 22–23; the mask type is read at 25 only when the
        // value is longer than 24 characters, and is 0 otherwise.
        m.MaskType = int16_t(v.size() > 24 ? Digits(v, 25, 1) : 0);
        CheckSkinMask(m);
        m.ImgType = itisaTexture;
        Masks.push_back(std::move(m));
      } else if (v[0] == '!') {
        // Empty words are dropped, so the leading '!' leaves the file name in words[0]. The test
        // for .BMP and .PNG is case-sensitive here, so only capitalised extensions pass.
        std::vector<std::string> words = Split(v, "!");
        if (words.size() < 4) continue;
        if (words[0].find(".BMP") == std::string::npos && words[0].find(".PNG") == std::string::npos) continue;
        auto checked = [&](const std::string& word) {
          return SkinInt16(vcl::StrToInt(word), m.SectionName, m.PropertyName);
        };
        m.ImageCount = checked(words[1]);
        m.MaskType = checked(words[2]);
        // The image type is clamped to 0–4.
        m.ImgType = TacImgType(std::clamp(vcl::StrToInt(words[3]), 0, 4));
        m.StretchMode = 4;
        // Checked before the picture is loaded, so a bad value raises without decoding anything.
        CheckSkinMask(m);
        auto image = LoadSkinImage(words[0], container, folder, true, *loadBudget_);
        if (!image) continue;
        // A BMP is made 24-bit unless it is a texture; a PNG keeps the format it was loaded in.
        if (words[0].find(".BMP") != std::string::npos && m.ImgType != itisaTexture)
          image->SetPixelFormat(vcl::pf24bit);
        m.ImageRect = {0, 0, image->Width(), image->Height()};
        // Margins are taken only when all four are given (8 words); otherwise they are computed.
        if (words.size() >= 8) {
          m.WL = checked(words[4]);
          m.WT = checked(words[5]);
          m.WR = checked(words[6]);
          m.WB = checked(words[7]);
        } else {
          ComputeMargins(m);
        }
        addOwnImageMask(std::move(m), std::move(image));
      } else if (v.find('#') != std::string::npos && v != "#") {
        // The legacy and plain-BMP forms store their names upper-cased.
        m.SectionName = vcl::UpperCase(m.SectionName);
        m.PropertyName = vcl::UpperCase(m.PropertyName);
        if (ReadLegacyMask(m, v)) Masks.push_back(std::move(m));
      } else if (vcl::UpperCase(v).find(".BMP") != std::string::npos) {
        // The upper-cased name is used both for the container lookup and for the file path.
        auto image = LoadSkinImage(vcl::UpperCase(v), container, folder, false, *loadBudget_);
        if (!image) continue;
        image->SetPixelFormat(vcl::pf24bit);
        m.SectionName = vcl::UpperCase(m.SectionName);
        m.PropertyName = vcl::UpperCase(m.PropertyName);
        // A plain BMP is read as 3 frames of mask type 1: a 300 x 60 picture gets WL = WR = 33 and
        // WT = WB = 10.
        m.ImageCount = 3;
        m.MaskType = 1;
        m.ImageRect = {0, 0, image->Width(), image->Height()};
        ComputeMargins(m);
        addOwnImageMask(std::move(m), std::move(image));
      }
    }
  }
  // Common sections take their pictures from files only (no container), and their GLOBALINFO is
  // skipped.
  for (const TacSkinIni::TSection& section : common.Sections()) {
    if (vcl::SameText(section.Name, "GLOBALINFO")) continue;
    for (const TacSkinIni::TKey& key : section.Keys) {
      TsMaskData m;
      m.SectionName = vcl::UpperCase(section.Name);
      m.PropertyName = vcl::UpperCase(key.Name);
      m.Manager = this;
      // Legacy values are read only when a master bitmap was loaded; otherwise only a .BMP name
      // makes a mask, and a lone "#" makes none.
      if (masterBitmap_->Empty() || key.Value.find('#') == std::string::npos) {
        if (vcl::UpperCase(key.Value).find(".BMP") == std::string::npos) continue;
        // Unlike the skin's own plain BMPs, this picture keeps the pixel format it was loaded in.
        auto image = LoadSkinImage(vcl::UpperCase(key.Value), nullptr, folder, false, *loadBudget_);
        if (!image) continue;
        m.ImageCount = 3;
        m.MaskType = 1;
        m.ImageRect = {0, 0, image->Width(), image->Height()};
        ComputeMargins(m);
        addOwnImageMask(std::move(m), std::move(image));
      } else if (key.Value != "#") {
        if (ReadLegacyMask(m, key.Value)) Masks.push_back(std::move(m));
      }
    }
  }

}

void TsSkinManager::LoadPatterns(const TacSkinIni& ini, const TacSkinIni& common, TacSkinConvertor* container) {
  const std::string& folder = skinData_->SkinFolder;
  // Matches the extension anywhere in the upper-cased value.
  auto isJpeg = [](const std::string& upper) {
    return upper.find(".JPG") != std::string::npos || upper.find(".JPEG") != std::string::npos;
  };
  for (const TacSkinIni::TSection& section : ini.Sections()) {
    for (const TacSkinIni::TKey& key : section.Keys) {
      std::string upper = vcl::UpperCase(key.Value);
      if (!isJpeg(upper)) continue;
      auto jpeg = LoadSkinJpeg(upper, container, folder, *loadBudget_);
      if (!jpeg) continue;
      // 300 x 300 = 90,000 pixels is kept as a pattern; 299 x 300 becomes a mask.
      if (int64_t(jpeg->Width()) * jpeg->Height() >= 90000) {
        Patterns.push_back({jpeg, vcl::UpperCase(section.Name), vcl::UpperCase(key.Name)});
      } else {
        // Small textures are cheaper to paint as masks.
        TsMaskData m;
        m.Image = std::make_shared<vcl::TBitmap>();
        // The mask gets a bitmap of its own, so the decoded JPEG that other keys share is left
        // unchanged.
        m.Image->Assign(jpeg.get());
        m.ImgType = itisaTexture;
        m.ImageCount = 1;
        m.SectionName = vcl::UpperCase(section.Name);
        m.PropertyName = vcl::UpperCase(key.Name);
        m.Manager = this;
        Masks.push_back(std::move(m));
      }
    }
  }
  // Common patterns stay patterns whatever their size, and are looked up by the value in its own
  // case.
  for (const TacSkinIni::TSection& section : common.Sections())
    for (const TacSkinIni::TKey& key : section.Keys) {
      std::string upper = vcl::UpperCase(key.Value);
      if (!isJpeg(upper)) continue;
      if (auto jpeg = LoadSkinJpeg(key.Value, nullptr, folder, *loadBudget_))
        Patterns.push_back({jpeg, vcl::UpperCase(section.Name), vcl::UpperCase(key.Name)});
    }

}

void TsSkinManager::LoadSections(const TacSkinIni& ini, const TacSkinIni& common) {
  TsSkinData& d = *skinData_;
  {
    // A copy of the global settings with '.' as the separator, so a version such as "7.5" reads
    // alike under any locale; text that does not parse gives 0.
    vcl::TFormatSettings settings = vcl::FormatSettings;
    settings.DecimalSeparator = '.';
    long double version = 0;
    d.Version = vcl::TextToFloat(ini.ReadString("GLOBALINFO", "VERSION", "0"), version, settings) ? double(version) : 0;
  }
  auto int16 = [&](const char* key, int32_t def) {
    return SkinInt16(ini.ReadInteger("GLOBALINFO", key, def), "GLOBALINFO", key);
  };
  // Reads the text and converts it with StrToInt, which raises EConvertError on text that is no
  // number.
  auto converted = [&](const char* key, const char* def) {
    return SkinInt16(vcl::StrToInt(ini.ReadString("GLOBALINFO", key, def)), "GLOBALINFO", key);
  };
  d.Author = ini.ReadString("GLOBALINFO", "AUTHOR", "");
  d.Description = ini.ReadString("GLOBALINFO", "DESCRIPTION", "");
  d.BorderWidth = int16("BORDERWIDTH", 4);
  d.TitleHeight = int16("TITLEHEIGHT", 30);
  d.MaxHeight = int16("MAXHEIGHT", 0);
  // A MaxHeight of 0 takes the title height (30 by default).
  if (d.MaxHeight == 0) d.MaxHeight = d.TitleHeight;
  d.FormOffset = int16("FORMOFFSET", 8);
  // An offset past kMaxSkinFormOffset in either direction is reported.
  if (std::abs(d.FormOffset) > kMaxSkinFormOffset) SkinValueOutOfRange("GLOBALINFO", "FORMOFFSET");
  d.CenterOffset = int16("CENTEROFFSET", 0);
  d.BorderMode = int16("BORDERMODE", 0);
  d.Shadow1Color = ini.ReadInteger("GLOBALINFO", "SHADOW1COLOR", 0);
  d.Shadow1Offset = converted("SHADOW1OFFSET", "0");
  d.Shadow1Blur = converted("SHADOW1BLUR", "-1");
  d.Shadow1Transparency = converted("SHADOW1TRANSPARENCY", "0");
  d.BiSpace = int16("BISPACE", 0);
  d.BiVAlign = int16("BIVALIGN", 0);
  d.BiRight = int16("BIRIGHT", 0);
  d.BiLeft = int16("BILEFT", 0);
  d.BorderColor = ini.ReadInteger("GLOBALINFO", "BORDERCOLOR", 0);
  d.BiKeepHue = int16("BIKEEPHUE", 0);
  d.CloseGlow = converted("BICONCLOSEGLOW", "0");
  d.CloseGlowMargin = converted("BICONCLOSEGLOWMARGIN", "0");
  d.MaxGlow = converted("BICONMAXGLOW", "0");
  d.MaxGlowMargin = converted("BICONMAXGLOWMARGIN", "0");
  d.MinGlow = converted("BICONMINGLOW", "0");
  d.MinGlowMargin = converted("BICONMINGLOWMARGIN", "0");

  CheckSkinVersion();

  // The skin's own sections are read first, so they hold the lowest indices.
  Sections.clear();
  ReadIniSections(ini, Sections);
  // The extra sections the skin does not have yet; what they do not write comes from the skin
  // section their PARENTCLASS names, as that section was loaded.
  const size_t skinSections = Sections.size();
  for (size_t i = 0; i < common.Sections().size(); ++i) {
    const TacSkinIni::TSection& section = common.Sections()[i];
    // A common section is added only when the skin lacks a section of that name.
    if (FindSectionIndex(section.Name) >= 0) continue;
    // A section with no PARENTCLASS looks up the name "-1".
    std::string parentName = vcl::UpperCase(common.ReadString(section.Name, "PARENTCLASS", "-1"));
    const int parent = ini.SectionIndex(parentName);
    // The parent is sought only among the skin's own sections, never among common sections added
    // in this loop.
    const TsGeneralData* parentRecord =
        parent >= 0 && size_t(parent) < skinSections ? &Sections[size_t(parent)] : nullptr;
    TsGeneralData g = ReadCommonSection(common, int(i), parentRecord);
    g.ParentClass = std::move(parentName);
    Sections.push_back(std::move(g));
  }

  ResolveSectionBorders();
  ApplyHueOffset(hueOffset_);
  ApplySaturation(saturation_);
}

void TsSkinManager::LoadFromStoredCollections(TsStoredSkin* item) {
  masterBitmap_->Assign(item->MasterBitmap());
  masterBitmap_->SetPixelFormat(vcl::pf24bit);
  masterBitmap_->SetTransparentColor(SkinKeyColor);
  TsSkinImages* images = item->Images();
  for (int i = 0; i < images->Count(); ++i) {
    TsSkinImage* s = images->Items(i);
    TsMaskData m;
    // A named, non-empty picture becomes the mask's own image; otherwise the stored rect is used.
    if (!s->Name.empty() && !s->Image()->Empty()) {
      m.Image = std::make_shared<vcl::TBitmap>();
      m.Image->Assign(s->Image());
      m.Image->SetPixelFormat(vcl::pf24bit);
      m.ImageRect = {0, 0, m.Image->Width(), m.Image->Height()};
    } else {
      m.ImageRect = {s->Left, s->Top, s->Right, s->Bottom};
    }
    m.PropertyName = vcl::UpperCase(s->PropertyName);
    m.SectionName = vcl::UpperCase(s->SectionName);
    auto checked = [&](int32_t value) { return SkinInt16(value, m.SectionName, m.PropertyName); };
    m.ImageCount = checked(s->ImageCount);
    m.MaskType = checked(s->MaskType);
    // A frame count of 0 becomes 3 frames of mask type 1, as a plain BMP is read.
    if (m.ImageCount == 0) {
      m.MaskType = 1;
      m.ImageCount = 3;
    }
    m.BorderWidth = checked(s->BorderWidth);
    m.StretchMode = checked(s->StretchMode);
    // The image type is capped at 4, with no lower bound applied.
    m.ImgType = TacImgType(std::min<int>(s->ImgType, 4));
    m.WL = checked(s->WL);
    m.WT = checked(s->WT);
    m.WR = checked(s->WR);
    m.WB = checked(s->WB);
    CheckSkinMask(m);
    // The margin fallback runs only when all four margins sum to zero.
    if (m.WL + m.WT + m.WR + m.WB == 0) MarginsFromBorderWidth(m);
    m.Manager = this;
    Masks.push_back(std::move(m));
  }
  TsSkinPatterns* patterns = item->Patterns();
  for (int i = 0; i < patterns->Count(); ++i) {
    TsSkinPattern* s = patterns->Items(i);
    vcl::TJPEGImage* source = s->Image();
    // An empty pattern borrows the first non-empty picture of another pattern with the same Name.
    if (source->Empty())
      for (int j = 0; j < patterns->Count(); ++j)
        if (j != i && patterns->Items(j)->Name == s->Name && !patterns->Items(j)->Image()->Empty()) {
          source = patterns->Items(j)->Image();
          break;
        }
    auto jpeg = std::make_shared<vcl::TJPEGImage>();
    // With no picture found, the pattern is still added, holding an empty JPEG.
    if (!source->Empty()) jpeg->Assign(source);
    Patterns.push_back({jpeg, vcl::UpperCase(s->SectionName), vcl::UpperCase(s->PropertyName)});
  }

  TsSkinData& d = *skinData_;
  d.Version = item->Version;
  d.Author = item->Author;
  d.Description = item->Description;
  d.Shadow1Color = item->Shadow1Color;
  d.Shadow1Offset = SkinInt16(item->Shadow1Offset, "GLOBALINFO", "SHADOW1OFFSET");
  d.Shadow1Blur = SkinInt16(item->Shadow1Blur, "GLOBALINFO", "SHADOW1BLUR");
  d.Shadow1Transparency = SkinInt16(item->Shadow1Transparency, "GLOBALINFO", "SHADOW1TRANSPARENCY");
  d.BorderColor = item->BorderColor;

  auto fontColours = [](const std::string& text, int32_t (&colours)[5]) {
    std::vector<std::string> words = Split(text, " ");
    static const int32_t defaults[5] = {0, -1, -1, -1, -1};
    // Exactly five words are used as given; any other count takes the defaults, so "1 2 3" gives
    // {0, -1, -1, -1, -1}.
    for (int i = 0; i < 5; ++i) colours[i] = words.size() == 5 ? vcl::StrToInt(words[size_t(i)]) : defaults[i];
  };
  TsSkinGenerals* generals = item->GeneralData();
  for (int i = 0; i < generals->Count(); ++i) {
    TsSkinGeneral* s = generals->Items(i);
    TsGeneralData g;
    g.SectionName = s->SectionName;
    g.ParentClass = s->ParentClass;
    g.Color = s->Color;
    g.ReservedBoolean = s->ReservedBoolean;
    g.GiveOwnFont = s->GiveOwnFont;
    g.GlowCount = s->GlowCount;
    g.GlowMargin = s->GlowMargin;
    g.Transparency = s->Transparency;
    g.GradientPercent = s->GradientPercent;
    g.ImagePercent = s->ImagePercent;
    g.GradientData = s->GradientData;
    ParseGradientData(g.GradientData, g.GradientArray);
    g.ShowFocus = s->ShowFocus;
    g.FadingEnabled = s->FadingEnabled;
    g.FadingIterations = s->FadingIterations;
    g.HotColor = s->HotColor;
    g.HotTransparency = s->HotTransparency;
    g.HotGradientPercent = s->HotGradientPercent;
    g.HotGradientData = s->HotGradientData;
    ParseGradientData(g.HotGradientData, g.HotGradientArray);
    g.HotImagePercent = s->HotImagePercent;
    g.HotGlowColor = s->HotGlowColor;
    g.HotGlowSize = uint8_t(s->HotGlowSize);
    g.GlowColor = s->GlowColor;
    g.GlowSize = uint8_t(s->GlowSize);
    fontColours(s->HotFontColor, g.HotFontColor);
    fontColours(s->FontColor, g.FontColor);
    Sections.push_back(std::move(g));
  }
  // The same closing steps as LoadSections: borders, then hue, then saturation.
  ResolveSectionBorders();
  ApplyHueOffset(hueOffset_);
  ApplySaturation(saturation_);
}

}  // namespace skin

// The names of the skins a manager can load: its stored skins, then the folder and packed
// skins of its skin directory. Each is listed by the name that reaches it through the code page
// (the platform's short name where the code page lacks a letter of it), or by its own name in any
// script, and chosen by either.
#include <algorithm>

#include "skin/engine/skin_manager.h"
#include "skin/engine/stored_skins.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace skin {

namespace {

// One skin: the name that reaches it through the code page, and its own name.
struct TListedSkin {
  std::string reaching;
  std::u16string own;
};

// The part of a file name before its first dot.
template <typename TText>
TText BeforeFirstDot(const TText& name) {
  return name.substr(0, name.find(static_cast<typename TText::value_type>('.')));
}

// Stored skins first, in collection order, then the directory's in the platform's order.
std::vector<TListedSkin> ListedSkins(const TsSkinManager& manager, int kind) {
  std::vector<TListedSkin> skins;
  TsStoredSkins* stored = manager.InternalSkins();
  for (int i = 0; i < stored->Count(); ++i) {
    const std::string name = stored->Items(i)->Name();
    skins.push_back({name, vcl::AnsiToUtf16(name)});
  }
  const std::string dir = manager.GetFullSkinDirectory();
  if (!vcl::DirectoryExists(dir)) return skins;
  vcl::TSearchRec rec;
  if (vcl::FindFirst(dir + "*", vcl::faAnyFile, rec) != 0) return skins;
  do {
    if (rec.Name.empty() || rec.Name[0] == '.') continue;
    if ((rec.Attr & vcl::faDirectory) != 0) {
      if ((kind == 0 || kind == 2) && vcl::FileExists(dir + rec.Name + "\\Options.dat"))
        skins.push_back({rec.Name, rec.WideName});
    } else if ((kind == 1 || kind == 2) && vcl::ExtractFileExt(rec.WideName) == u".asz") {
      // A short name has its extension in capitals, and reaches the file all the same.
      skins.push_back({BeforeFirstDot(rec.Name), BeforeFirstDot(rec.WideName)});
    }
  } while (vcl::FindNext(rec) == 0);
  vcl::FindClose(rec);
  return skins;
}

}  // namespace

std::string TsSkinManager::ListSkinNames(vcl::TStrings* list, int kind) const {
  list->Clear();
  std::vector<std::string> names;
  for (const TListedSkin& skin : ListedSkins(*this, kind)) names.push_back(skin.reaching);
  const std::string first = names.empty() ? std::string() : names.front();
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return vcl::CompareText(a, b) < 0;
  });
  for (const std::string& name : names) list->Add(name);
  return first;
}

std::u16string TsSkinManager::ListSkinNames(std::vector<std::u16string>& names, int kind) const {
  names.clear();
  for (const TListedSkin& skin : ListedSkins(*this, kind)) names.push_back(skin.own);
  const std::u16string first = names.empty() ? std::u16string() : names.front();
  std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, reinterpret_cast<LPCWSTR>(a.c_str()), int(a.size()),
                          reinterpret_cast<LPCWSTR>(b.c_str()), int(b.size())) == CSTR_LESS_THAN;
  });
  return first;
}

void TsSkinManager::ChooseSkin(const std::u16string& ownName) {
  for (const TListedSkin& skin : ListedSkins(*this, 2))
    if (skin.own == ownName) {
      ChooseSkin(skin.reaching);
      return;
    }
  // Not there (gone since it was listed): the choice names it, with "?" for the letters the code
  // page lacks rather than a look-alike that could name another skin.
  ChooseSkin(vcl::Utf16ToAnsiWithoutLookAlikes(ownName));
}

std::u16string TsSkinManager::WideSkinName() const {
  for (const TListedSkin& skin : ListedSkins(*this, 2))
    if (skin.reaching == skinName_) return skin.own;
  return vcl::AnsiToUtf16(skinName_);
}

}  // namespace skin

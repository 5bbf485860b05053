#include "vcl/stdctrls/file_list_script_fonts.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vcl {

namespace {

constexpr UINT_PTR kScriptFontsWatchId = 0x5346;  // "SF"

bool IsRightToLeftLetter(WCHAR c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Whether the font selected into the device context has a glyph for every character.
bool HasEveryGlyph(HDC dc, const std::u16string& text) {
  std::vector<WORD> glyphs(text.size());
  if (GetGlyphIndicesW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), glyphs.data(),
                       GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
    return false;
  return std::none_of(glyphs.begin(), glyphs.end(), [](WORD g) { return g == 0xFFFF; });
}

int CALLBACK CollectFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM faces) {
  // Scalable faces only; "@" names the vertical forms of an East Asian face.
  if ((type & TRUETYPE_FONTTYPE) && font->lfFaceName[0] != u'@')
    reinterpret_cast<std::vector<std::u16string>*>(faces)->emplace_back(
        reinterpret_cast<const char16_t*>(font->lfFaceName));
  return 1;
}

// What the watch of one list's parent keeps: the list, the installed faces (in name order, so
// that the same face is taken every time) and the fonts made from them.
struct TScriptFonts {
  HWND list = nullptr;
  std::vector<std::u16string> faces;
  std::map<std::u16string, HFONT> fonts;

  ~TScriptFonts() {
    for (auto& [face, font] : fonts) DeleteObject(font);
  }

  // A font of the face in the size and style of the one selected into the device context.
  HFONT FontOfFace(HDC dc, const std::u16string& face) {
    auto it = fonts.find(face);
    if (it != fonts.end()) return it->second;
    LOGFONTW log{};
    GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof log, &log);
    const size_t length = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.begin(), length, reinterpret_cast<char16_t*>(log.lfFaceName));
    log.lfFaceName[length] = 0;
    log.lfCharSet = DEFAULT_CHARSET;
    return fonts.emplace(face, CreateFontIndirectW(&log)).first->second;
  }

  // The font to draw the name in, or none where the list's own has its right-to-left letters.
  HFONT FontFor(HDC dc, const std::u16string& name) {
    if (std::none_of(name.begin(), name.end(), [](char16_t c) { return IsRightToLeftLetter(c); })) return nullptr;
    if (HasEveryGlyph(dc, name)) return nullptr;
    if (faces.empty()) {
      LOGFONTW all{};
      all.lfCharSet = DEFAULT_CHARSET;
      EnumFontFamiliesExW(dc, &all, CollectFace, reinterpret_cast<LPARAM>(&faces), 0);
      std::sort(faces.begin(), faces.end());
      faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    }
    const HGDIOBJ listFont = GetCurrentObject(dc, OBJ_FONT);
    HFONT found = nullptr;
    for (const std::u16string& face : faces) {
      HFONT font = FontOfFace(dc, face);
      SelectObject(dc, font);
      const bool hasAll = HasEveryGlyph(dc, name);
      SelectObject(dc, listFont);
      if (hasAll) {
        found = font;
        break;
      }
    }
    return found;
  }
};

std::u16string ItemText(HWND list, int item) {
  WCHAR text[MAX_PATH + 1] = {};
  LVITEMW entry{};
  entry.iSubItem = 0;
  entry.pszText = text;
  entry.cchTextMax = MAX_PATH;
  SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(item), LPARAM(&entry));
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

LRESULT CALLBACK ParentWatch(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
  auto* state = reinterpret_cast<TScriptFonts*>(data);
  if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(wnd, ParentWatch, id);
    delete state;
    return DefSubclassProc(wnd, msg, wParam, lParam);
  }
  if (msg != WM_NOTIFY) return DefSubclassProc(wnd, msg, wParam, lParam);
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header || header->hwndFrom != state->list || header->code != static_cast<UINT>(NM_CUSTOMDRAW))
    return DefSubclassProc(wnd, msg, wParam, lParam);
  const LRESULT answer = DefSubclassProc(wnd, msg, wParam, lParam);
  try {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return answer | CDRF_NOTIFYITEMDRAW;
    if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && !(answer & CDRF_SKIPDEFAULT)) {
      if (HFONT font = state->FontFor(draw->nmcd.hdc, ItemText(state->list, static_cast<int>(draw->nmcd.dwItemSpec)))) {
        SelectObject(draw->nmcd.hdc, font);
        return answer | CDRF_NEWFONT;
      }
    }
  } catch (...) {
    // Drawn as the list draws it.
  }
  return answer;
}

// Watches the parent of a list. A list met for the first time may have been drawn already (the
// dialog draws a new folder's list before its change is through): it is drawn again.
void WatchListParent(HWND list) {
  HWND parent = GetParent(list);
  if (!parent) return;
  DWORD_PTR data = 0;
  if (GetWindowSubclass(parent, ParentWatch, kScriptFontsWatchId, &data)) {
    auto* state = reinterpret_cast<TScriptFonts*>(data);
    if (state->list == list) return;
    state->list = list;
  } else {
    auto* state = new TScriptFonts;
    state->list = list;
    if (!SetWindowSubclass(parent, ParentWatch, kScriptFontsWatchId, reinterpret_cast<DWORD_PTR>(state))) {
      delete state;
      return;
    }
  }
  InvalidateRect(list, nullptr, TRUE);
}

BOOL CALLBACK WatchEveryFileList(HWND wnd, LPARAM) {
  char className[16] = {};
  GetClassNameA(wnd, className, sizeof className);
  if (lstrcmpiA(className, "SysListView32") == 0) WatchListParent(wnd);
  return TRUE;
}

UINT FollowListsMessage() {
  static const UINT message = RegisterWindowMessageA("Mergeon file list script fonts");
  return message;
}

// The dialog's watch: follows its lists when asked (by a message posted at a change of folder,
// handled once the change is through).
LRESULT CALLBACK DialogWatch(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(wnd, DialogWatch, id);
  } else if (msg == FollowListsMessage()) {
    EnumChildWindows(wnd, WatchEveryFileList, 0);
    return 0;
  }
  return DefSubclassProc(wnd, msg, wParam, lParam);
}

}  // namespace

void DrawFileListNamesInTheirScripts(HWND dialog) {
  if (!dialog) return;
  DWORD_PTR unused = 0;
  if (!GetWindowSubclass(dialog, DialogWatch, kScriptFontsWatchId, &unused))
    SetWindowSubclass(dialog, DialogWatch, kScriptFontsWatchId, 0);
  PostMessageW(dialog, FollowListsMessage(), 0, 0);
}

}  // namespace vcl

#include "tests/support/session_gdi_objects.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <set>

#include "vcl/graphics/kept_dib_sections.h"
#include "vcl/runtime/proc_address.h"
#include "vcl/runtime/win.h"

// After the platform's own headers.
#include <winternl.h>

namespace session {

namespace {

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) out += *text < 128 ? char(*text) : '?';
  return out;
}

std::string Colour(COLORREF c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

std::string DescribeBitmap(HGDIOBJ object) {
  DIBSECTION dib{};
  const int size = GetObjectW(object, sizeof dib, &dib);
  if (size <= 0) return "bitmap (unreadable)";
  const BITMAP& bm = dib.dsBm;
  std::string what = "bitmap " + std::to_string(bm.bmWidth) + "x" + std::to_string(bm.bmHeight) + " " +
                     std::to_string(bm.bmBitsPixel) + " bpp";
  if (size == int(sizeof dib)) what += dib.dsBmih.biHeight < 0 ? " DIB section top-down" : " DIB section";
  return what;
}

std::string DescribeFont(HGDIOBJ object) {
  LOGFONTW font{};
  if (GetObjectW(object, sizeof font, &font) <= 0) return "font (unreadable)";
  return "font " + Narrow(font.lfFaceName) + " " + std::to_string(font.lfHeight) + " weight " +
         std::to_string(font.lfWeight) + (font.lfItalic ? " italic" : "") + (font.lfUnderline ? " underline" : "") +
         (font.lfEscapement ? " turned " + std::to_string(font.lfEscapement) : "");
}

std::string DescribeBrush(HGDIOBJ object) {
  LOGBRUSH brush{};
  if (GetObjectW(object, sizeof brush, &brush) <= 0) return "brush (unreadable)";
  switch (brush.lbStyle) {
    case BS_SOLID: return "brush solid " + Colour(brush.lbColor);
    case BS_NULL: return "brush hollow";
    case BS_HATCHED: return "brush hatch " + std::to_string(brush.lbHatch) + " " + Colour(brush.lbColor);
    case BS_PATTERN: return "brush pattern";
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT: return "brush DIB pattern";
    default: return "brush style " + std::to_string(brush.lbStyle);
  }
}

std::string DescribePen(HGDIOBJ object, bool extended) {
  if (extended) {
    EXTLOGPEN pen{};
    if (GetObjectW(object, sizeof pen, &pen) <= 0) return "extended pen (unreadable)";
    return "extended pen style " + std::to_string(pen.elpPenStyle) + " width " + std::to_string(pen.elpWidth) + " " +
           Colour(pen.elpColor);
  }
  LOGPEN pen{};
  if (GetObjectW(object, sizeof pen, &pen) <= 0) return "pen (unreadable)";
  return "pen style " + std::to_string(pen.lopnStyle) + " width " + std::to_string(pen.lopnWidth.x) + " " +
         Colour(pen.lopnColor);
}

std::string DescribeRegion(HGDIOBJ object) {
  RECT box{};
  const int kind = GetRgnBox(static_cast<HRGN>(object), &box);
  return std::string("region ") + (kind == COMPLEXREGION ? "complex " : kind == NULLREGION ? "empty " : "") +
         std::to_string(box.right - box.left) + "x" + std::to_string(box.bottom - box.top);
}

// A memory context is told by the bitmap in it: the one it was made with (1 x 1) while it draws
// into nothing.
std::string DescribeMemoryContext(HGDIOBJ object) {
  HGDIOBJ bitmap = GetCurrentObject(static_cast<HDC>(object), OBJ_BITMAP);
  return "memory context holding " + (bitmap ? DescribeBitmap(bitmap) : std::string("nothing"));
}

std::string Describe(HGDIOBJ object, int32_t tableType) {
  switch (GetObjectType(object)) {
    case OBJ_BITMAP: return DescribeBitmap(object);
    case OBJ_FONT: return DescribeFont(object);
    case OBJ_BRUSH: return DescribeBrush(object);
    case OBJ_PEN: return DescribePen(object, false);
    case OBJ_EXTPEN: return DescribePen(object, true);
    case OBJ_REGION: return DescribeRegion(object);
    case OBJ_DC: return "context";
    case OBJ_MEMDC: return DescribeMemoryContext(object);
    case OBJ_PAL: return "palette of " + std::to_string(GetPaletteEntries(static_cast<HPALETTE>(object), 0, 0, nullptr));
    case OBJ_ENHMETAFILE: return "enhanced metafile";
    case OBJ_METAFILE: return "metafile";
    default: return "type " + std::to_string(tableType);
  }
}

// The shapes of the bitmaps of the theme the platform draws with, each with how many images
// have it: the platform loads a theme's image on its first use and keeps it while the theme is
// on. Read once from the theme's file.
using TShapeCounts = std::map<std::tuple<int, int, int>, int>;

BOOL CALLBACK AddThemeImage(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR shapes) {
  HRSRC found = FindResourceW(module, name, type);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const auto* header = loaded ? static_cast<const BITMAPINFOHEADER*>(LockResource(loaded)) : nullptr;
  if (header && SizeofResource(module, found) >= sizeof(BITMAPINFOHEADER))
    ++(*reinterpret_cast<TShapeCounts*>(shapes))[{int(header->biWidth), std::abs(int(header->biHeight)),
                                                  int(header->biBitCount)}];
  return TRUE;
}

const TShapeCounts& ThemeImageShapes() {
  static const TShapeCounts shapes = [] {
    TShapeCounts counts;
    HMODULE uxtheme = LoadLibraryW(L"uxtheme.dll");
    using TGetName = HRESULT(WINAPI*)(LPWSTR, int, LPWSTR, int, LPWSTR, int);
    auto getName = uxtheme ? vcl::GetProcAddressAs<TGetName>(uxtheme, "GetCurrentThemeName") : nullptr;
    wchar_t file[MAX_PATH] = {};
    if (getName && getName(file, MAX_PATH, nullptr, 0, nullptr, 0) == S_OK && file[0])
      if (HMODULE theme = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        EnumResourceNamesW(theme, MAKEINTRESOURCEW(2), AddThemeImage, reinterpret_cast<LONG_PTR>(&counts));
        FreeLibrary(theme);
      }
    return counts;
  }();
  return shapes;
}

// How many of the platform's system colours are this colour (several share white or black,
// and the platform keeps a pen and a brush for each system colour, not each colour).
int SystemColours(COLORREF colour) {
  int count = 0;
  for (int index = 0; index <= COLOR_MENUBAR; ++index)
    if (GetSysColor(index) == colour) ++count;
  return count;
}

// What the platform keeps for the process on first use, within its own bound, told by what the
// object is: a pen and a brush of each system colour (made when something is first drawn in
// that colour; as many of a colour as system colours have it), and the images of the theme (as
// many of a shape as the theme has). `taken`
// counts what was already given to the platform, so that a second object of the same kind is
// not.
bool PlatformCached(HGDIOBJ object, std::map<std::string, int>& taken) {
  std::string key;
  int bound = 1;
  switch (GetObjectType(object)) {
    case OBJ_PEN: {
      LOGPEN pen{};
      if (GetObjectW(object, sizeof pen, &pen) > 0 && pen.lopnStyle == PS_SOLID && pen.lopnWidth.x <= 1) {
        key = "pen " + Colour(pen.lopnColor);
        bound = SystemColours(pen.lopnColor);
      }
      break;
    }
    case OBJ_BRUSH: {
      LOGBRUSH brush{};
      if (GetObjectW(object, sizeof brush, &brush) > 0 && brush.lbStyle == BS_SOLID) {
        key = "brush " + Colour(brush.lbColor);
        bound = SystemColours(brush.lbColor);
      }
      break;
    }
    case OBJ_BITMAP: {
      DIBSECTION dib{};
      if (GetObjectW(object, sizeof dib, &dib) == int(sizeof dib)) {
        const auto shape = ThemeImageShapes().find({dib.dsBm.bmWidth, dib.dsBm.bmHeight, dib.dsBm.bmBitsPixel});
        if (shape != ThemeImageShapes().end()) {
          key = "image " + std::to_string(dib.dsBm.bmWidth) + "x" + std::to_string(dib.dsBm.bmHeight) + " " +
                std::to_string(dib.dsBm.bmBitsPixel);
          bound = shape->second;
        }
      }
      break;
    }
    default: break;
  }
  return !key.empty() && taken[key]++ < bound;
}

}  // namespace

const TGdiHandleEntry* GdiHandleTable() {
  return static_cast<const TGdiHandleEntry*>(NtCurrentTeb()->Peb->GdiSharedHandleTable);
}

std::vector<TGdiObject> LiveGdiObjects() {
  std::vector<TGdiObject> objects;
  const TGdiHandleEntry* table = GdiHandleTable();
  if (!table) return objects;
  std::map<std::string, int> platformTaken;
  std::set<uint32_t> kept;
  for (const vcl::TKeptDibSection& section : vcl::KeptDibSectionList())
    kept.insert(uint32_t(reinterpret_cast<uintptr_t>(section.handle)));
  for (uint32_t i = 0; i < kGdiHandleEntries; ++i) {
    if (table[i].type == 0) continue;
    TGdiObject o;
    o.handle = i | (uint32_t(table[i].unique) << 16);
    o.type = table[i].type;
    const auto object = reinterpret_cast<HGDIOBJ>(uintptr_t(o.handle));
    o.what = Describe(object, o.type);
    if (kept.count(o.handle))
      o.what = "kept " + o.what;
    else if (PlatformCached(object, platformTaken))
      o.what = "the platform's " + o.what;
    objects.push_back(std::move(o));
  }
  return objects;
}

int32_t PlatformCachedGdiObjects() {
  int32_t count = 0;
  const TGdiHandleEntry* table = GdiHandleTable();
  if (!table) return 0;
  std::map<std::string, int> taken;
  for (uint32_t i = 0; i < kGdiHandleEntries; ++i)
    if (table[i].type != 0 && PlatformCached(reinterpret_cast<HGDIOBJ>(uintptr_t(i | (uint32_t(table[i].unique) << 16))), taken))
      ++count;
  return count;
}

std::string GdiObjectsDifference(const std::vector<TGdiObject>& first, const std::vector<TGdiObject>& now) {
  std::map<std::string, int32_t> counts;
  for (const TGdiObject& o : first)
    if (!o.what.starts_with("kept ")) --counts[o.what];
  for (const TGdiObject& o : now)
    if (!o.what.starts_with("kept ")) ++counts[o.what];
  std::vector<std::pair<int32_t, std::string>> sorted;
  for (const auto& [what, count] : counts)
    if (count != 0) sorted.push_back({count, what});
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string text;
  for (const auto& [count, what] : sorted)
    text += std::string(text.empty() ? "" : "; ") + (count > 0 ? "+" : "") + std::to_string(count) + " " + what;
  return text;
}

void TGdiObjectBirths::Note(const std::string& where) {
  const TGdiHandleEntry* table = GdiHandleTable();
  if (!table) return;
  // Objects gone since the last note are forgotten: a handle the platform gives again later is a
  // new object.
  std::map<uint32_t, std::string> births;
  for (uint32_t i = 0; i < kGdiHandleEntries; ++i)
    if (table[i].type != 0) {
      const uint32_t handle = i | (uint32_t(table[i].unique) << 16);
      const auto known = birth_.find(handle);
      births.insert({handle, known == birth_.end() ? where : known->second});
    }
  birth_ = std::move(births);
}

std::string TGdiObjectBirths::NewSince(const std::vector<TGdiObject>& first, const std::vector<TGdiObject>& now) const {
  std::set<uint32_t> had;
  for (const TGdiObject& o : first) had.insert(o.handle);
  std::map<std::string, int32_t> counts;
  for (const TGdiObject& o : now) {
    if (had.count(o.handle) || o.what.starts_with("kept ")) continue;
    const auto birth = birth_.find(o.handle);
    ++counts[o.what + " made at " + (birth == birth_.end() ? std::string("a place not noted") : birth->second)];
  }
  std::string text;
  for (const auto& [what, count] : counts) text += std::to_string(count) + " x " + what + "\n";
  return text;
}

}  // namespace session

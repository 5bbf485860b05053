#include "tests/support/session_gdi_objects.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "vcl/graphics/kept_dib_sections.h"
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

}  // namespace

const TGdiHandleEntry* GdiHandleTable() {
  return static_cast<const TGdiHandleEntry*>(NtCurrentTeb()->Peb->GdiSharedHandleTable);
}

std::vector<TGdiObject> LiveGdiObjects() {
  std::vector<TGdiObject> objects;
  const TGdiHandleEntry* table = GdiHandleTable();
  if (!table) return objects;
  std::set<uint32_t> kept;
  for (const vcl::TKeptDibSection& section : vcl::KeptDibSectionList())
    kept.insert(uint32_t(reinterpret_cast<uintptr_t>(section.handle)));
  for (uint32_t i = 0; i < kGdiHandleEntries; ++i) {
    if (table[i].type == 0) continue;
    TGdiObject o;
    o.handle = i | (uint32_t(table[i].unique) << 16);
    o.type = table[i].type;
    o.what = Describe(reinterpret_cast<HGDIOBJ>(uintptr_t(o.handle)), o.type);
    if (kept.count(o.handle)) o.what = "kept " + o.what;
    objects.push_back(std::move(o));
  }
  return objects;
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

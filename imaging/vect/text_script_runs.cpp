/*
 * Maps the system code page to UTF-16 and flags which of its bytes belong to scripts that need
 * shaping or reordering, then uses the platform's script functions (Uniscribe) to lay out, shape,
 * measure and draw such text. The code-page table is built once, on the first call to any of the
 * three lookup functions, and is shared by all of them. For layout, ScriptRunsOfLine splits a line
 * into runs of one script item and one format part, and VisualRunOrder puts those runs in display
 * order. ShapeRun turns one run into glyphs, advances, offsets and per-character widths, and
 * DrawShapedRun draws that result. ShapedCharWidths shapes each item of a text on its own and
 * gathers the widths per character.
 */
#include "imaging/vect/text_script_runs.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace imaging {

namespace {

// The code page's 256 characters as UTF-16, and which of them need shaping or reordering; made
// once, since the code page stays for the process.
struct TCodePageScripts {
  std::array<WCHAR, 256> wide{};
  std::array<bool, 256> complex{};
  bool any = false;

  TCodePageScripts() {
    CPINFO info{};
    // Characters are flagged only for a single-byte code page: in a multibyte one, a lone byte is
    // not a whole character, so every flag stays false.
    const bool singleByte = GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 1;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      WCHAR w = 0;
      // A byte the conversion refuses keeps its own value as the UTF-16 unit, so byte 0xE9 becomes
      // U+00E9.
      if (MultiByteToWideChar(CP_ACP, 0, &c, 1, &w, 1) != 1) w = static_cast<WCHAR>(b);
      wide[b] = w;
      // Bytes below 0x80 are never flagged, so ASCII always takes the plain path even where the
      // script test would accept it.
      complex[b] = singleByte && b >= 0x80 && ScriptIsComplex(&w, 1, SIC_COMPLEX) == S_OK;
      any = any || complex[b];
    }
  }
};

const TCodePageScripts& CodePageScripts() {
  // A function-local static is built on the first call and then shared; C++11 makes its one-time
  // construction thread-safe.
  static const TCodePageScripts scripts;
  return scripts;
}

// A left-to-right paragraph, as the platform's text output lays out a string it is not told
// to read from the right.
std::vector<SCRIPT_ITEM> ItemsOf(const std::u16string& text) {
  // The first guess is one item per character plus two. Passing one less than the buffer's size to
  // ScriptItemize keeps a slot for the closing item it writes past the count.
  std::vector<SCRIPT_ITEM> items(text.size() + 2);
  // Zeroed control and state ask for a left-to-right paragraph at level 0 with no overrides.
  SCRIPT_CONTROL control{};
  SCRIPT_STATE state{};
  int count = 0;
  const auto* chars = reinterpret_cast<const WCHAR*>(text.data());
  // On E_OUTOFMEMORY the buffer doubles and itemizing starts over, until the items fit.
  while (ScriptItemize(chars, static_cast<int>(text.size()), static_cast<int>(items.size()) - 1, &control, &state,
                       items.data(), &count) == E_OUTOFMEMORY)
    items.resize(items.size() * 2);
  // A failed call leaves count at 0, or below it; the text then becomes a single item with a
  // zeroed analysis.
  if (count <= 0) {
    // Not itemized: one left-to-right item, drawn as plain text.
    items.assign(2, SCRIPT_ITEM{});
    items[1].iCharPos = static_cast<int>(text.size());
    count = 1;
  }
  // The extra item is a sentinel: item k spans items[k].iCharPos up to items[k+1].iCharPos, and
  // the last item ends at the text's size.
  items.resize(static_cast<size_t>(count) + 1);  // the last one marks the end
  items[static_cast<size_t>(count)].iCharPos = static_cast<int>(text.size());
  return items;
}

// Each character's share of the advances: a cluster (the characters whose first glyph is one)
// owns the glyphs from its first up to the next cluster's, split evenly among its characters.
std::vector<int> CharWidthsOfClusters(const std::vector<WORD>& clusters, const std::vector<int>& advances) {
  std::vector<int> widths(clusters.size(), 0);
  // Each character's cluster value is the index of its cluster's first glyph. The sorted distinct
  // values give the clusters in glyph order, even for right-to-left text, where the values fall as
  // characters advance.
  std::vector<WORD> starts(clusters);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  for (size_t c = 0; c < starts.size(); ++c) {
    // Example: clusters {0,0,1,3} with advances {10,5,7,8} give starts {0,1,3}. Cluster 0 owns
    // glyph 0 (width 10), cluster 1 owns glyphs 1–2 (width 12), and cluster 3 owns glyph 3 (width
    // 8).
    const size_t from = starts[c], to = c + 1 < starts.size() ? starts[c + 1] : advances.size();
    int clusterWidth = 0;
    for (size_t g = from; g < to && g < advances.size(); ++g) clusterWidth += advances[g];
    std::vector<size_t> members;
    for (size_t i = 0; i < clusters.size(); ++i)
      if (clusters[i] == starts[c]) members.push_back(i);
    // The first characters take what an even split leaves over.
    const int share = clusterWidth / int(members.size()), left = clusterWidth % int(members.size());
    for (size_t k = 0; k < members.size(); ++k) widths[members[k]] = share + (int(k) < left ? 1 : 0);
  }
  return widths;
}

}  // namespace

// The cast to uint8_t makes a negative char index 128–255 rather than falling below the table.
WCHAR WideOfCodePageChar(char c) { return CodePageScripts().wide[static_cast<uint8_t>(c)]; }
bool CodePageHasComplexScripts() { return CodePageScripts().any; }
bool IsComplexCodePageChar(char c) { return CodePageScripts().complex[static_cast<uint8_t>(c)]; }

// partOf is indexed by character position and must cover every character of the line. Example: one
// item spanning 0–5 with partOf {0,0,1,1,1} yields the runs [0,2) and [2,5), and both keep the
// item's analysis.
std::vector<TScriptRun> ScriptRunsOfLine(const std::u16string& line, const std::vector<int32_t>& partOf) {
  std::vector<TScriptRun> runs;
  const std::vector<SCRIPT_ITEM> items = ItemsOf(line);
  for (size_t k = 0; k + 1 < items.size(); ++k) {
    const int32_t end = items[k + 1].iCharPos;
    int32_t from = items[k].iCharPos;
    while (from < end) {
      int32_t to = from + 1;
      while (to < end && partOf[static_cast<size_t>(to)] == partOf[static_cast<size_t>(from)]) ++to;
      TScriptRun run;
      run.from = from, run.to = to;
      run.analysis = items[k].a;
      // The run's bidi level comes from the item: an odd level means right to left.
      run.level = items[k].a.s.uBidiLevel;
      runs.push_back(run);
      from = to;
    }
  }
  return runs;
}

// Starts from the identity order and keeps it when there are no runs or ScriptLayout fails.
// Example: levels {0,1,1} give the order {0,2,1}, so the two right-to-left runs show reversed.
std::vector<int32_t> VisualRunOrder(const std::vector<TScriptRun>& runs) {
  std::vector<BYTE> levels(runs.size());
  for (size_t k = 0; k < runs.size(); ++k) levels[k] = static_cast<BYTE>(runs[k].level);
  std::vector<int> visualToLogical(runs.size());
  std::vector<int32_t> order(runs.size());
  std::iota(order.begin(), order.end(), 0);
  if (!runs.empty() &&
      ScriptLayout(static_cast<int>(runs.size()), levels.data(), visualToLogical.data(), nullptr) == S_OK)
    std::copy(visualToLogical.begin(), visualToLogical.end(), order.begin());
  return order;
}

TShapedRun ShapeRun(HDC dc, const WCHAR* text, int32_t length, const SCRIPT_ANALYSIS& analysis) {
  TShapedRun run;
  run.analysis = analysis;
  // charWidths gets the run's length up front, so every failure path still returns one zero per
  // character.
  run.charWidths.assign(static_cast<size_t>(std::max(0, length)), 0);
  if (length <= 0) return run;
  // The cache lives only for this call and is freed after placing, whether shaping succeeds or
  // not.
  SCRIPT_CACHE cache = nullptr;
  std::vector<WORD> clusters(static_cast<size_t>(length));
  std::vector<SCRIPT_VISATTR> attributes;
  int glyphCount = 0;
  HRESULT result = E_OUTOFMEMORY;
  // Starts with room for 1.5 glyphs per character plus 16, and doubles it on each E_OUTOFMEMORY
  // while it stays below 2^24. For length 10 the tries are 31, 62, 124 and so on.
  for (size_t room = static_cast<size_t>(length) * 3 / 2 + 16; result == E_OUTOFMEMORY && room < (1u << 24);
       room *= 2) {
    run.glyphs.resize(room);
    attributes.resize(room);
    result = ScriptShape(dc, &cache, text, length, static_cast<int>(room), &run.analysis, run.glyphs.data(),
                         clusters.data(), attributes.data(), &glyphCount);
    // A font without the script's glyphs: drawn with its missing glyph, as the platform does.
    if (result == USP_E_SCRIPT_NOT_IN_FONT) {
      run.analysis.eScript = SCRIPT_UNDEFINED;
      // Resetting the result to E_OUTOFMEMORY makes the loop try again, with doubled room, now
      // shaping without the script's rules.
      result = E_OUTOFMEMORY;
    }
  }
  if (result == S_OK && glyphCount > 0) {
    run.glyphs.resize(static_cast<size_t>(glyphCount));
    attributes.resize(static_cast<size_t>(glyphCount));
    run.advances.resize(static_cast<size_t>(glyphCount));
    run.offsets.resize(static_cast<size_t>(glyphCount));
    ABC abc{};
    // ScriptPlace fills each glyph's advance and offset in the same font and cache that shaped the
    // run.
    if (ScriptPlace(dc, &cache, run.glyphs.data(), glyphCount, attributes.data(), &run.analysis, run.advances.data(),
                    run.offsets.data(), &abc) == S_OK) {
      run.charWidths = CharWidthsOfClusters(clusters, run.advances);
      // The run's width is the sum of its glyph advances, which also equals the sum of charWidths.
      run.width = std::accumulate(run.advances.begin(), run.advances.end(), 0);
      run.shaped = true;
    }
  }
  ScriptFreeCache(&cache);
  // On any failure the glyph arrays are emptied and the widths are zeroed, so DrawShapedRun draws
  // nothing for this run.
  if (!run.shaped) {
    run.glyphs.clear(), run.advances.clear(), run.offsets.clear();
    std::fill(run.charWidths.begin(), run.charWidths.end(), 0);
  }
  return run;
}

std::vector<int> ShapedCharWidths(HDC dc, const std::u16string& text) {
  std::vector<int> widths(text.size(), 0);
  const std::vector<SCRIPT_ITEM> items = ItemsOf(text);
  const auto* chars = reinterpret_cast<const WCHAR*>(text.data());
  for (size_t k = 0; k + 1 < items.size(); ++k) {
    const int32_t from = items[k].iCharPos, to = items[k + 1].iCharPos;
    // Each item is shaped with its own analysis, so shaping never crosses an item boundary.
    const TShapedRun run = ShapeRun(dc, chars + from, to - from, items[k].a);
    // The run's widths are exactly to − from long and land on the item's own characters; an item
    // that fails to shape stays at zero.
    std::copy(run.charWidths.begin(), run.charWidths.end(), widths.begin() + from);
  }
  return widths;
}

void DrawShapedRun(HDC dc, int32_t x, int32_t y, const RECT& clip, const TShapedRun& run) {
  if (!run.shaped || run.glyphs.empty()) return;
  // The cache of the selected font tells the platform the glyphs are the font's glyph indices.
  SCRIPT_CACHE cache = nullptr;
  SCRIPT_FONTPROPERTIES properties{};
  properties.cBytes = sizeof properties;
  ScriptGetFontProperties(dc, &cache, &properties);
  // The analysis is the one shaping ended with, which may have fallen back to SCRIPT_UNDEFINED,
  // and ETO_CLIPPED keeps the drawing inside clip.
  ScriptTextOut(dc, &cache, x, y, ETO_CLIPPED, &clip, &run.analysis, nullptr, 0, run.glyphs.data(),
                static_cast<int>(run.glyphs.size()), run.advances.data(), nullptr, run.offsets.data());
  ScriptFreeCache(&cache);
}

}  // namespace imaging

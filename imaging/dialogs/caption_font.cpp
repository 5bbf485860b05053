/*
 * Finds a face that can draw every character of a caption text when the requested face cannot.
 * FaceWithGlyphsFor first tests the requested face on a memory device context. If that fails, it
 * tests the faces listed for the requested character set, then those listed for the default set,
 * each face once and in the platform's order. It returns the first face that covers the text, or
 * empty. CoversText creates, selects, queries and deletes a font for each test, and FacesOf
 * gathers the face names through CollectFace.
 */
#include "imaging/dialogs/caption_font.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vcl/runtime/win.h"

namespace imaging {

namespace {

// Whether the font the platform realises for the request has a glyph of its own for every
// character of the text.
bool CoversText(HDC dc, const std::string& face, int32_t height, uint8_t charset, const std::u16string& text) {
  LOGFONTA request{};
  request.lfHeight = height;
  request.lfCharSet = charset;
  // The request is zero-filled and at most LF_FACESIZE - 1 characters are copied, so the name
  // stays terminated and a longer name is cut short.
  std::strncpy(request.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectA(&request);
  if (!font) return false;
  HGDIOBJ old = SelectObject(dc, font);
  std::vector<WORD> glyphs(text.size());
  // With GGI_MARK_NONEXISTING_GLYPHS, each character without a glyph gets index 0xFFFF, which the
  // return below looks for.
  const DWORD found = GetGlyphIndicesW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()),
                                       glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
  // The old object goes back into the context before the font is deleted, so the font is not
  // deleted while still selected.
  SelectObject(dc, old);
  DeleteObject(font);
  return found != GDI_ERROR && std::find(glyphs.begin(), glyphs.end(), WORD{0xFFFF}) == glyphs.end();
}

int CALLBACK CollectFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM faces) {
  auto& list = *reinterpret_cast<std::vector<std::string>*>(faces);
  const std::string name = font->lfFaceName;
  // A face of vertical writing ('@') turns its glyphs on their side.
  if (!name.empty() && name[0] != '@' && std::find(list.begin(), list.end(), name) == list.end())
    list.push_back(name);
  // Returning nonzero keeps the enumeration going through all faces.
  return 1;
}

// The faces the platform lists for a character set, each once.
std::vector<std::string> FacesOf(HDC dc, uint8_t charset) {
  LOGFONTA filter{};
  filter.lfCharSet = charset;
  std::vector<std::string> faces;
  EnumFontFamiliesExA(dc, &filter, CollectFace, reinterpret_cast<LPARAM>(&faces), 0);
  return faces;
}

}  // namespace

std::string FaceWithGlyphsFor(const std::string& face, int32_t height, uint8_t charset, const std::u16string& text) {
  if (text.empty()) return {};
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return {};
  std::string chosen;
  if (!CoversText(dc, face, height, charset, text)) {
    std::vector<std::string> tried;
    // The default set lists faces of every set; each candidate is still tested in the requested
    // `charset`, and `tried` skips faces already tested in the first pass.
    for (uint8_t listed : {charset, static_cast<uint8_t>(DEFAULT_CHARSET)}) {
      for (const std::string& candidate : FacesOf(dc, listed)) {
        if (candidate == face || std::find(tried.begin(), tried.end(), candidate) != tried.end()) continue;
        tried.push_back(candidate);
        if (CoversText(dc, candidate, height, charset, text)) {
          chosen = candidate;
          break;
        }
      }
      if (!chosen.empty()) break;
    }
  }
  DeleteDC(dc);
  return chosen;
}

}  // namespace imaging

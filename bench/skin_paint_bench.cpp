// Painting speed of the skin painters: a 1920 x 1080 form background (a tiled texture with
// the section colour laid over it at half strength) and 200 nine-part buttons (corners copied,
// edges and centre stretched from the border mask), from a small skin made here. The peer is
// the platform doing the same copies itself: BitBlt tiles and AlphaBlend of the colour for the
// background, a solid fill and nine StretchBlt copies (halftone) per button. The ratio is the
// platform's time over ours: 1.0 or more means we are no slower.
//
// Then one 1600 x 1200 paint of a section made of one-pixel pieces (a 1 x 1 texture, plain and
// with a mask half, and a border mask whose edges and centre are one pixel, through block transfers and through a
// mask half) beside the same paint from a full-size picture of it, which is laid once: a
// small piece should cost no more than the picture it stands for.
//
// Then the same 1600 x 1200 paint from pieces a skin may hold that are hard on a tiler: a
// 1 x 1 texture picture of 1, 4 and 8 bits beside the same at 24 bits, a 1 x 65,536 and a
// 1 x 8,388,608 texture picture (as tall as the pixel ceiling admits), a border mask whose
// edges are 1 x 65,534, and a 2 x 2 and a 2 x 1 texture piece of which the picture holds one
// pixel (the piece past two edges of its picture, or one), beside the full-size picture. The page faults a paint takes show the
// scratch it maps afresh.
//
// All rows take turns (bench/interleaved_runs.h), each the median of kPaintRounds rounds, with
// the processor time beside the wall clock; the tables compare the process's processor time.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/skin_paint_bench.exe [ROW-NAME-PART]
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/interleaved_runs.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/section_textures.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/paint/section_background.h"
#include "skin/engine/skin_manager.h"
#include "vcl/runtime/win.h"

using namespace skin;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kButtons = 200, kColumns = 20;
constexpr int kButtonWidth = 88, kButtonHeight = 30;
constexpr int kTexture = 32, kFrame = 24, kMargin = 6;
constexpr vcl::TColor kFormColour = 0x00D8C8B8, kButtonColour = 0x00E0E0E0;
constexpr int kPaintRounds = 5;

vcl::TRect ButtonRect(int i) {
  const int x = 8 + (i % kColumns) * (kButtonWidth + 8), y = 40 + (i / kColumns) * (kButtonHeight + 60);
  return vcl::TRect{x, y, x + kButtonWidth, y + kButtonHeight};
}

// The test skin: FORM with a tiled 32 x 32 texture at half strength, BUTTON with a 24 x 24
// border mask whose edges and centre stretch.
struct BenchSkin {
  std::unique_ptr<TsSkinManager> manager{vcl::New<TsSkinManager>(nullptr)};

  BenchSkin() {
    vcl::TBitmap* master = manager->MasterBitmap();
    master->SetPixelFormat(vcl::pf24bit);
    master->SetSize(kTexture + kFrame, kTexture);
    uint32_t noise = 0x9E3779B9u;
    for (int y = 0; y < kTexture; ++y) {
      auto* row = static_cast<uint8_t*>(master->ScanLine(y));
      for (int x = 0; x < kTexture + kFrame; ++x)
        for (int c = 0; c < 3; ++c) row[3 * x + c] = uint8_t(96 + (bench::Noise(noise) & 127));
    }
    TsMaskData texture, border;
    texture.Manager = border.Manager = manager.get();
    texture.ImageRect = {0, 0, kTexture, kTexture};
    texture.ImageCount = 1;
    border.ImageRect = {kTexture, 0, kTexture + kFrame, kFrame};
    border.ImageCount = 1;
    border.WL = border.WT = border.WR = border.WB = kMargin;
    border.StretchMode = 1 | 4;  // stretched edges and centre, the centre the mask's own
    manager->Masks = {texture, border};
    TsGeneralData form, button;
    form.SectionName = "FORM";
    form.Color = kFormColour;
    form.ImagePercent = 50;
    button.SectionName = "BUTTON";
    button.Color = kButtonColour;
    button.BorderIndex = 1;
    manager->Sections = {form, button};
  }
};

BenchSkin& TheSkin() {
  static BenchSkin skin;
  return skin;
}

// The form's background and its buttons painted by the skin painters.
struct OursRow {
  std::unique_ptr<vcl::TBitmap> form = CreateBmp24(kWidth, kHeight);
  void Run() {
    BenchSkin& skin = TheSkin();
    const TsBackgroundInfo nothingBehind{nullptr, 0, 0, 0xFF00FF, false};
    TsBackgroundInfo formBehind;
    formBehind.Bitmap = form.get();
    formBehind.Ready = true;
    PaintSectionBg(0, "FORM", nothingBehind, NoCustomColor, -1, 0, skin.manager.get(), form.get(), {0, 0},
                   vcl::TRect{0, 0, kWidth, kHeight}, false);
    for (int i = 0; i < kButtons; ++i) {
      const vcl::TRect r = ButtonRect(i);
      PaintSectionItem(1, "BUTTON", formBehind, -1, -1, skin.manager.get(), form.get(), {0, 0}, r, 0, true);
    }
    GdiFlush();
  }
};

// The same copies by the platform.
struct PlatformRow {
  std::unique_ptr<vcl::TBitmap> form = CreateBmp24(kWidth, kHeight);
  // The colour layer as a one-pixel 32-bit picture blended over everything at half strength.
  std::unique_ptr<vcl::TBitmap> colour = CreateBmp32(1, 1);
  HBRUSH buttonBrush = CreateSolidBrush(kButtonColour);
  PlatformRow() {
    auto* pixel = static_cast<uint8_t*>(colour->ScanLine(0));
    pixel[0] = 0xB8, pixel[1] = 0xC8, pixel[2] = 0xD8, pixel[3] = 0;
    HDC dc = form->Canvas()->Handle();
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
  }
  ~PlatformRow() { DeleteObject(buttonBrush); }
  void Run() {
    HDC dc = form->Canvas()->Handle();
    HDC source = TheSkin().manager->MasterBitmap()->Canvas()->Handle();
    HDC colourDC = colour->Canvas()->Handle();
    const BLENDFUNCTION half{AC_SRC_OVER, 0, 127, 0};
    for (int x = 0; x < kWidth; x += kTexture)
      for (int y = 0; y < kHeight; y += kTexture)
        BitBlt(dc, x, y, std::min(kTexture, kWidth - x), std::min(kTexture, kHeight - y), source, 0, 0, SRCCOPY);
    AlphaBlend(dc, 0, 0, kWidth, kHeight, colourDC, 0, 0, 1, 1, half);
    for (int i = 0; i < kButtons; ++i) {
      const vcl::TRect r = ButtonRect(i);
      FillRect(dc, &r, buttonBrush);
      const int sx = kTexture, m = kMargin, mid = kFrame - 2 * m;
      const int w = r.right - r.left, h = r.bottom - r.top;
      const int xs[3] = {r.left, r.left + m, r.right - m}, ws[3] = {m, w - 2 * m, m};
      const int ys[3] = {r.top, r.top + m, r.bottom - m}, hs[3] = {m, h - 2 * m, m};
      const int sxs[3] = {sx, sx + m, sx + kFrame - m}, sws[3] = {m, mid, m};
      const int sys[3] = {0, m, kFrame - m}, shs[3] = {m, mid, m};
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
          StretchBlt(dc, xs[a], ys[b], ws[a], hs[b], source, sxs[a], sys[b], sws[a], shs[b], SRCCOPY);
    }
    GdiFlush();
  }
};

// ---- One-pixel pieces against a full-size picture ----------------------------------------

constexpr int kPieceWidth = 1600, kPieceHeight = 1200;

// A manager whose master image holds the texture: 1 x 1, or the whole target's size.
struct PieceSkin {
  std::unique_ptr<TsSkinManager> manager{vcl::New<TsSkinManager>(nullptr)};
  TsMaskData texture;

  explicit PieceSkin(bool fullSize) {
    const int w = fullSize ? kPieceWidth : 1, h = fullSize ? kPieceHeight : 1;
    vcl::TBitmap* master = manager->MasterBitmap();
    master->SetPixelFormat(vcl::pf24bit);
    master->SetSize(w, h);
    for (int y = 0; y < h; ++y) std::fill_n(static_cast<uint8_t*>(master->ScanLine(y)), w * 3, uint8_t(0x80));
    texture.Manager = manager.get();
    texture.ImageRect = {0, 0, w, h};
    texture.ImageCount = 1;
  }
};

struct TextureRow {
  PieceSkin skin;
  std::unique_ptr<vcl::TBitmap> target = CreateBmp24(kPieceWidth, kPieceHeight);
  explicit TextureRow(bool fullSize) : skin(fullSize) {}
  void Run() {
    vcl::TRect rect{0, 0, kPieceWidth, kPieceHeight};
    PaintTexture(target->Canvas(), rect, nullptr, tdTile, skin.texture);
    GdiFlush();
  }
};

// A texture with a mask half, from the master image: 1 x 1 over its 1 x 1 mask, or the target's
// size; laid over the whole target.
struct MaskedTextureRow {
  std::unique_ptr<TsSkinManager> manager{vcl::New<TsSkinManager>(nullptr)};
  TsMaskData mask;
  std::unique_ptr<vcl::TBitmap> target = CreateBmp24(kPieceWidth, kPieceHeight);
  explicit MaskedTextureRow(bool fullSize) {
    const int w = fullSize ? kPieceWidth : 1, h = fullSize ? kPieceHeight : 1;
    vcl::TBitmap* master = manager->MasterBitmap();
    master->SetPixelFormat(vcl::pf24bit);
    master->SetSize(w, 2 * h);
    for (int y = 0; y < 2 * h; ++y)
      std::fill_n(static_cast<uint8_t*>(master->ScanLine(y)), w * 3, uint8_t(y < h ? 0x80 : 0x20));
    mask.Manager = manager.get();
    mask.ImageRect = {0, 0, w, 2 * h};
    mask.ImageCount = 1;
    mask.MaskType = 1;
  }
  void Run() {
    const TsBackgroundInfo behind{nullptr, 0, 0, 0xC0C0C0, false};
    vcl::TRect rect{0, 0, kPieceWidth, kPieceHeight};
    PaintMaskedTexture(target.get(), rect, behind, tdTile, mask);
  }
};

// A border mask of one frame: 3 x 3 with margins of 1 (every edge and the centre one pixel),
// or the target's size with margins that leave nothing to tile. With a mask half the pixels
// go through it rather than by block transfers.
struct BorderRow {
  std::unique_ptr<TsSkinManager> manager{vcl::New<TsSkinManager>(nullptr)};
  TsMaskData mask;
  std::unique_ptr<vcl::TBitmap> target = CreateBmp24(kPieceWidth, kPieceHeight);
  BorderRow(bool fullSize, bool maskHalf) {
    const int w = fullSize ? kPieceWidth : 3, h = fullSize ? kPieceHeight : 3;
    mask.Image = CreateBmp24(w, maskHalf ? 2 * h : h);
    for (int y = 0; y < mask.Image->Height(); ++y)
      std::fill_n(static_cast<uint8_t*>(mask.Image->ScanLine(y)), w * 3, uint8_t(y < h ? 0x80 : 0x20));
    mask.ImageRect = {0, 0, w, maskHalf ? 2 * h : h};
    mask.ImageCount = 1;
    mask.MaskType = maskHalf ? 1 : 0;
    mask.StretchMode = 4;
    mask.WL = mask.WT = mask.WR = mask.WB = 1;
    if (fullSize) mask.WR = int16_t(w - 2), mask.WB = int16_t(h - 2);
    mask.Manager = manager.get();
  }
  void Run() {
    PaintSlicedMask(target.get(), {0, 0, kPieceWidth, kPieceHeight}, true, EmptyBackgroundInfo, mask, 0, false);
    GdiFlush();
  }
};

// A texture picture of its own (a pattern's bitmap): `width` x `height` at `format`, tiled
// over the whole target through the texture painter.
struct PictureTextureRow {
  std::unique_ptr<vcl::TBitmap> picture = std::make_unique<vcl::TBitmap>();
  std::unique_ptr<vcl::TBitmap> target = CreateBmp24(kPieceWidth, kPieceHeight);
  TsMaskData none;
  PictureTextureRow(vcl::TPixelFormat format, int width, int height) {
    picture->SetPixelFormat(format);
    picture->SetSize(width, height);
    picture->Canvas()->Brush()->SetColor(0x00808080);
    picture->Canvas()->FillRect(vcl::TRect{0, 0, width, height});
  }
  void Run() {
    vcl::TRect rect{0, 0, kPieceWidth, kPieceHeight};
    try {
      PaintTexture(target->Canvas(), rect, picture.get(), tdTile, none);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the paint raised: %s\n", e.what());
    }
    GdiFlush();
  }
};

// A texture whose piece lies past its picture's edges: the master image is 1 x 1 and the
// piece 2 x 2 (past the right and bottom edges) or 2 x 1 (past the right edge), tiled over the
// whole target. Only the part inside the picture is laid, the rest of each tile keeping what
// the target had.
struct PastEdgesRow {
  std::unique_ptr<TsSkinManager> manager{vcl::New<TsSkinManager>(nullptr)};
  TsMaskData texture;
  std::unique_ptr<vcl::TBitmap> target = CreateBmp24(kPieceWidth, kPieceHeight);
  PastEdgesRow(int w, int h) {
    vcl::TBitmap* master = manager->MasterBitmap();
    master->SetPixelFormat(vcl::pf24bit);
    master->SetSize(1, 1);
    std::fill_n(static_cast<uint8_t*>(master->ScanLine(0)), 3, uint8_t(0x80));
    texture.Manager = manager.get();
    texture.ImageRect = {0, 0, w, h};
    texture.ImageCount = 1;
  }
  void Run() {
    vcl::TRect rect{0, 0, kPieceWidth, kPieceHeight};
    PaintTexture(target->Canvas(), rect, nullptr, tdTile, texture);
    GdiFlush();
  }
};

}  // namespace

int main(int argc, char** argv) {
  TheSkin();
  bench::TInterleavedRuns runs;
  if (argc > 1) runs.SetFilter(argv[1]);
  OursRow ours;
  PlatformRow platform;
  runs.Add("Ours", [&ours] { ours.Run(); });
  runs.Add("Platform", [&platform] { platform.Run(); });
  TextureRow tinyTexture(false), fullTexture(true);
  BorderRow tinyBorder(false, false), fullBorder(true, false), tinyMaskedBorder(false, true), fullMaskedBorder(true, true);
  MaskedTextureRow tinyMaskedTexture(false), fullMaskedTexture(true);
  runs.Add("TinyTexture", [&] { tinyTexture.Run(); });
  runs.Add("FullTexture", [&] { fullTexture.Run(); });
  runs.Add("TinyBorder", [&] { tinyBorder.Run(); });
  runs.Add("FullBorder", [&] { fullBorder.Run(); });
  runs.Add("TinyMaskedTexture", [&] { tinyMaskedTexture.Run(); });
  runs.Add("FullMaskedTexture", [&] { fullMaskedTexture.Run(); });
  runs.Add("TinyMaskedBorder", [&] { tinyMaskedBorder.Run(); });
  runs.Add("FullMaskedBorder", [&] { fullMaskedBorder.Run(); });
  struct DepthCase {
    const char* name;
    vcl::TPixelFormat format;
    int width, height;
  };
  const DepthCase depthCases[] = {
      {"Texture1Bit", vcl::pf1bit, 1, 1},   {"Texture4Bit", vcl::pf4bit, 1, 1},
      {"Texture8Bit", vcl::pf8bit, 1, 1},   {"Texture24Bit", vcl::pf24bit, 1, 1},
      {"Tall65536", vcl::pf24bit, 1, 65536}, {"Tall8388608", vcl::pf24bit, 1, 8388608},
  };
  std::vector<std::unique_ptr<PictureTextureRow>> pictureRows;
  for (const DepthCase& c : depthCases) {
    pictureRows.push_back(std::make_unique<PictureTextureRow>(c.format, c.width, c.height));
    runs.Add(c.name, [row = pictureRows.back().get()] { row->Run(); });
  }
  BorderRow tallBorder(false, false);
  tallBorder.mask.Image = CreateBmp24(3, 65536);
  tallBorder.mask.ImageRect = {0, 0, 3, 65536};
  runs.Add("TallBorder", [&] { tallBorder.Run(); });
  PastEdgesRow pastTwoEdges(2, 2), pastOneEdge(2, 1);
  runs.Add("PastTwoEdges", [&] { pastTwoEdges.Run(); });
  runs.Add("PastOneEdge", [&] { pastOneEdge.Run(); });
  runs.Run(kPaintRounds);
  runs.Print();

  // Paints per second of the process's processor time.
  auto rate = [&](const std::string& name) {
    const double ms = runs.Medians(name).processCpuMs;
    return ms > 0 ? 1000 / ms : 0.0;
  };
  std::printf("\n1600 x 1200 from one-pixel pieces and from a full-size picture; paints per second of processor time\n");
  std::printf("%-14s %10s %10s %10s\n", "", "tiny", "full", "ratio");
  for (const char* kind : {"Texture", "MaskedTexture", "Border", "MaskedBorder"}) {
    const double tiny = rate(std::string("Tiny") + kind), full = rate(std::string("Full") + kind);
    if (tiny > 0 && full > 0) std::printf("%-14s %10.1f %10.1f %10.2f\n", kind, tiny, full, tiny / full);
  }
  std::printf("\n1600 x 1200 from pieces hard on a tiler; paints per second of processor time, and the full-size "
              "picture's\n");
  for (const char* kind : {"Texture1Bit", "Texture4Bit", "Texture8Bit", "Texture24Bit", "Tall65536", "Tall8388608",
                           "TallBorder", "PastTwoEdges", "PastOneEdge"})
    if (rate(kind) > 0)
      std::printf("%-14s %10.1f %10.1f %10.0f faults\n", kind, rate(kind), rate("FullTexture"),
                  runs.Medians(kind).pageFaults);
  const double mine = rate("Ours"), theirs = rate("Platform");
  if (mine > 0 && theirs > 0) {
    std::printf("\n1920 x 1080 form background and %d nine-part buttons; frames per second of processor time\n", kButtons);
    std::printf("%10s %10s %10s\n", "ours", "platform", "ratio");
    std::printf("%10.1f %10.1f %10.2f\n", mine, theirs, mine / theirs);
  }
  return 0;
}

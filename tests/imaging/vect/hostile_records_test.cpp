// Records with values no editing gesture makes (as a damaged file may give them) are drawn,
// hit-tested and dragged without faults.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/vect/image_vect.h"
#include "imaging/vect/text_control.h"
#include "imaging/vect/vect_stream_format.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "tests/support/fuzz_driver.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace vect_test;

namespace {

using HostileRecords = VectWindow;

// The view emptied of objects, and its template made plain for a case to set its own fields on:
// a thin black solid pen, no brush, no picture.
TIEVectorObject PlainRecordOnEmptyView(TImageVect* view) {
  // The view is emptied first, so the object a case adds is the only one drawn and each probe sees
  // only that object's pixels.
  view->RemoveAllObjects();
  TIEVectorObject r = view->Template();
  // With a black pen and a clear brush, an outline reads back as black and an unfilled inside
  // stays white. Cases that want a fill set the brush themselves. BitmapIndex -1 leaves the object
  // without a picture.
  r.PenColor = 0, r.PenWidth = 1, r.PenStyle = vcl::psSolid, r.BrushStyle = vcl::bsClear, r.BitmapIndex = -1;
  return r;
}

// Each case goes through every path an object takes: it is drawn to a bitmap with antialiasing,
// painted on the view while selected, hit-tested, grip-tested and dragged. Any error the fixture
// collects fails that case by name.
TEST_F(HostileRecords, AreDrawnAndHitTestedSafely) {
  MakeView();
  // The NaN is captured by value into the lambdas that need it, for arc angles and curve
  // coordinates.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<const char*, std::function<void(TIEVectorObject&)>>> cases = {
      {"unknown kind", [](TIEVectorObject& r) { r.Kind = 250; }},
      {"negative pen", [](TIEVectorObject& r) { r.Kind = vkBox, r.PenWidth = -20; }},
      {"huge pen", [](TIEVectorObject& r) { r.Kind = vkLine, r.PenWidth = 100000; }},
      {"huge corners", [](TIEVectorObject& r) {
         // The span here is 2000000000 - (-2000000000) = 4,000,000,000, which is past the
         // 2,147,483,647 an int32_t can hold.
         r.Kind = vkEllipse, r.X1 = -2000000000, r.Y1 = -2000000000, r.X2 = 2000000000, r.Y2 = 2000000000;
       }},
      {"arc angles not numbers", [nan](TIEVectorObject& r) { r.Kind = vkArc, r.ArcStart = nan, r.ArcEnd = nan; }},
      {"bitmap index past the table", [](TIEVectorObject& r) { r.Kind = vkBitmap, r.BitmapIndex = 99; }},
      {"curve not numbers", [nan](TIEVectorObject& r) {
         // Only two curve points are given, and each has one coordinate that is not a number.
         r.Kind = vkText, r.Text = "abc", r.CurvePoints = {{nan, 0}, {1, nan}};
       }},
      {"curve of one point", [](TIEVectorObject& r) { r.Kind = vkText, r.Text = "abc", r.CurvePoints = {{0.5, 0.5}}; }},
      {"text without font", [](TIEVectorObject& r) { r.Kind = vkText, r.Text = "abc", r.Font.reset(); }},
      {"polyline without base", [](TIEVectorObject& r) {
         // BaseRect has left == right and top == bottom, so the base the points are measured in
         // has zero width and zero height.
         r.Kind = vkPolyline, r.Points = {{5, 5}, {9, 9}}, r.BaseRect = RECT{3, 3, 3, 3};
       }},
      {"polyline without points", [](TIEVectorObject& r) { r.Kind = vkPolyline, r.Closed = 1; }},
      {"angle without points", [](TIEVectorObject& r) {
         r.Kind = vkAngle;
         // All three angle points carry the undefined marker in both coordinates.
         for (POINT& p : r.AnglePoints) p = POINT{kUndefinedAnglePoint, kUndefinedAnglePoint};
       }},
      {"huge shapes", [](TIEVectorObject& r) {
         // 1 << 30 is 1,073,741,824, and the arrow length is set to its negative.
         r.Kind = vkLineLabel, r.StartShape = 2, r.EndShape = 9, r.ShapeWidth = 1 << 30, r.ShapeLength = -(1 << 30);
       }},
      {"memo margins past the box", [](TIEVectorObject& r) {
         // The box is 70 pixels wide (10 to 80), so a left margin of 400 alone reaches past it.
         // The right margin is negative.
         r.Kind = vkMemo, r.Text = "abc", r.Margins[0] = 400, r.Margins[2] = -300;
       }},
      {"extended without object", [](TIEVectorObject& r) { r.Kind = vkExtended; }},
  };
  // Each case starts again from the view's template rather than the plain record, so fields such
  // as the font are present unless the case removes them.
  for (const auto& [name, setup] : cases) {
    view->RemoveAllObjects();
    TIEVectorObject r = view->Template();
    // A 70 x 50 box contains the point (40, 40) used by FindObjectAt and by the drag. (10, 10) is
    // its top-left corner, where GripAtPoint looks.
    r.X1 = 10, r.Y1 = 10, r.X2 = 80, r.Y2 = 60;
    setup(r);
    const int32_t hobj = view->AddNewObject(r);
    // Kind and BitmapIndex are written straight into the stored record after adding. The record
    // then holds the case's values exactly, the way a record read from a stream would.
    view->GetObjectRecord(hobj)->Kind = r.Kind;
    view->GetObjectRecord(hobj)->BitmapIndex = r.BitmapIndex;  // as read, not as attached
    // Selecting the object means the repaint also draws its grips, and the drag acts on it.
    view->SelObject(hobj);
    auto bitmap = WhiteBitmap(100, 80);
    view->DrawObjectsToBitmap(bitmap.get(), true);
    view->Update();
    view->Repaint();
    double distance = 0;
    // Only the absence of a fault is checked, so the result and the distance are not inspected.
    view->FindObjectAt(40, 40, false, distance);
    int32_t grip = 0;
    view->GripAtPoint(10, 10, grip);
    // The drag runs through the object-selection mouse mode. Setting the mode back to 0 afterwards
    // leaves the next case starting with no mouse mode.
    view->SetMouseInteractVt(vmSelectObjects);
    Drag(40, 40, 50, 45);
    view->SetMouseInteractVt(0);
    // errors is cleared after each case so that one case's error does not fail the cases after it.
    EXPECT_TRUE(errors.empty()) << name << ": " << (errors.empty() ? "" : errors.front());
    errors.clear();
  }
}

// Objects reaching millions of pixels past the picture, as a caller may make them: the
// platform ended the process on an ellipse 2,000,000 pixels across and took a minute over an
// angle with a point at 2^28. Each is drawn in every way the view draws, and what of it falls
// on the picture is where its geometry puts it.
TEST_F(HostileRecords, ObjectsFarPastThePictureDrawWhatShows) {
  // Probe colours are written as red, green, blue, the way PixelAt reads them. Record colours are
  // platform colours, so a brush of 0x0000FF reads back as kRed.
  constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0, kRed = 0xFF0000;
  // kFar is 2,000,000 and kVeryFar is 268,435,456.
  constexpr int32_t kFar = 2000000, kVeryFar = 1 << 28;
  constexpr double kPi = std::numbers::pi;
  struct Probe {
    int32_t x, y;
    uint32_t colour;
  };
  struct FarCase {
    const char* name;
    std::function<void(TIEVectorObject&)> setup;
    std::vector<Probe> probes;
  };
  // The helper sets the kind and both corners in one call, which keeps the cases short.
  auto corners = [](TIEVectorObject& r, uint8_t kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    r.Kind = kind, r.X1 = x1, r.Y1 = y1, r.X2 = x2, r.Y2 = y2;
  };
  const std::vector<FarCase> cases = {
      {"filled circle whose left edge crosses the picture",
       [&](TIEVectorObject& r) {
         // This circle has radius kFar and centre (100 + kFar, 75), so its leftmost point is (100,
         // 75). At y = 20 the edge moves right by only about 55² / (2 × 2,000,000) ≈ 0.0008 pixel.
         // That keeps it between the probes at x = 95 and x = 105.
         corners(r, vkEllipse, 100, 75 - kFar, 100 + 2 * kFar, 75 + kFar);
         r.BrushStyle = vcl::bsSolid, r.BrushColor = 0x0000FF;
       },
       {{95, 75, kWhite}, {105, 75, kRed}, {95, 20, kWhite}, {105, 20, kRed}, {190, 140, kRed}}},
      {"outlined circle around the whole picture",
       [&](TIEVectorObject& r) { corners(r, vkEllipse, -kFar, -kFar, kFar, kFar); },
       {{100, 75, kWhite}, {2, 2, kWhite}, {197, 147, kWhite}}},
      {"arc of the same circle through its leftmost point",
       [&](TIEVectorObject& r) {
         // Taking 0.1 radian either side of π on a radius of 2,000,000 covers about 200,000 pixels
         // up and down. Across the picture the arc therefore shows as the near-vertical line x =
         // 100.
         corners(r, vkArc, 100, 75 - kFar, 100 + 2 * kFar, 75 + kFar);
         r.ArcStart = kPi + 0.1, r.ArcEnd = kPi - 0.1;
       },
       {{100, 75, kBlack}, {100, 20, kBlack}, {94, 75, kWhite}, {106, 75, kWhite}}},
      {"small arc between the same angles",
       [&](TIEVectorObject& r) {
         // The circle is centred at (100, 75) with radius 50. The probes show that the short arc
         // around π is drawn: the leftmost point (50, 75) is black, and the rightmost point (150,
         // 75), which is on the long way round, stays white.
         corners(r, vkArc, 50, 25, 150, 125);
         r.ArcStart = kPi + 0.1, r.ArcEnd = kPi - 0.1;
       },
       {{50, 75, kBlack}, {150, 75, kWhite}}},
      {"angle with a point at 2^28",
       [&](TIEVectorObject& r) {
         r.Kind = vkAngle;
         // The arms run from point 0 to point 1 and from point 1 to point 2. (30, 60) is the
         // midpoint of the first arm. The second arm lies along y = 100, so (150, 100) is black
         // and (150, 95) is white.
         r.AnglePoints[0] = POINT{20, 20}, r.AnglePoints[1] = POINT{40, 100}, r.AnglePoints[2] = POINT{kVeryFar, 100};
       },
       {{150, 100, kBlack}, {150, 95, kWhite}, {30, 60, kBlack}}},
      {"line across the picture from far to far",
       [&](TIEVectorObject& r) {
         // The line runs along y = 30 between ±2^28 and has arrowheads 2,000,000 pixels in size.
         // Only its middle falls on the picture.
         corners(r, vkLine, -kVeryFar, 30, kVeryFar, 30);
         r.StartShape = 1, r.EndShape = 2, r.ShapeWidth = kFar, r.ShapeLength = kFar;
       },
       {{100, 30, kBlack}}},
      {"filled box reaching far down and right",
       [&](TIEVectorObject& r) {
         // Black is expected on the left edge at x = 50, red inside, and white to the left of the
         // box and above it.
         corners(r, vkBox, 50, 50, kFar, kFar);
         r.BrushStyle = vcl::bsSolid, r.BrushColor = 0x0000FF;
       },
       {{50, 100, kBlack}, {100, 100, kRed}, {45, 100, kWhite}, {100, 45, kWhite}}},
      {"closed polyline with a far corner",
       [&](TIEVectorObject& r) {
         // The hypotenuse runs from (kFar, 20) to (20, 140). At x = 100 it is only about 0.005
         // pixel above y = 140. The brush is clear, so (100, 80) lies inside the triangle yet
         // stays white.
         corners(r, vkPolyline, 20, 20, kFar, 140);
         r.Points = {{20, 20}, {kFar, 20}, {20, 140}};
         r.BaseRect = RECT{20, 20, kFar, 140};
         r.Closed = 1;
       },
       {{100, 20, kBlack}, {20, 80, kBlack}, {100, 80, kWhite}}},
      {"ruler with ticks from far to far",
       [&](TIEVectorObject& r) { corners(r, vkRuler, -kVeryFar, 100, kVeryFar, 100), r.RulerType = 0; },
       {{100, 100, kBlack}}},
      {"bitmap object without bitmap reaching far",
       [&](TIEVectorObject& r) { corners(r, vkBitmap, 10, 10, kFar, kFar), r.BitmapIndex = -1; },
       {{10, 100, kBlack}, {100, 100, kBlack}, {5, 100, kWhite}}},
      {"picture stretched over millions of pixels",
       [&](TIEVectorObject& r) {
         // The picture drawn is the template's 4 x 4 red one, set at the start of the run. It is
         // stretched over 2^28 pixels and framed by a pen 3 pixels wide.
         corners(r, vkBitmap, 10, 10, kVeryFar, kVeryFar), r.BitmapBorder = 1, r.PenWidth = 3;
         r.BitmapIndex = view->Template().BitmapIndex;
       },
       {{100, 100, kRed}, {5, 100, kWhite}}},
      {"shadow cast 2^31 - 1 pixels away",
       [&](TIEVectorObject& r) {
         corners(r, vkBox, 10, 10, 50, 50);
         // Added to the box's corner of 10, an offset of INT32_MAX lands past the int32_t range.
         // Only the box's own left edge is probed.
         r.SoftShadow.Enabled = 1, r.SoftShadow.OffsetX = INT32_MAX, r.SoftShadow.OffsetY = -INT32_MAX;
       },
       {{10, 30, kBlack}}},
      {"shadow blurred over millions of pixels",
       [&](TIEVectorObject& r) {
         corners(r, vkBox, 10, 10, 50, 50);
         // There are no probes here: the case passes if the paints finish without errors.
         r.SoftShadow.Enabled = 1, r.SoftShadow.Radius = kFar;
       },
       {}},
      {"highlight box millions of pixels across",
       [&](TIEVectorObject& r) {
         corners(r, vkBox, -kFar, -kFar, kFar, kFar), r.Highlight = 1;
         r.BrushColor = 0x0000FF;
       },
       {{100, 100, kRed}}},
      {"text filling a box millions of pixels tall",
       [&](TIEVectorObject& r) {
         corners(r, vkText, 10, 10, kFar, kFar), r.Text = "Far";
         // A height of 0 combined with a box millions of pixels tall.
         r.Font->lfHeight = 0;
       },
       {{10, 100, kBlack}}},
      {"curved text on a curve millions of pixels long",
       [&](TIEVectorObject& r) {
         // Two thousand characters are laid along a three-point curve spanning ±2,000,000.
         corners(r, vkText, -kFar, -kFar, kFar, kFar), r.Text = std::string(2000, 'x');
         r.CurvePoints = {{0, 0}, {1, 1}, {0, 1}};
       },
       {}},
      {"memo millions of pixels across",
       [&](TIEVectorObject& r) { corners(r, vkMemo, -kFar, -kFar, kFar, kFar), r.Text = "far memo"; },
       {}},
      {"text whose font is 2147483647 pixels wide",
       [&](TIEVectorObject& r) {
         corners(r, vkText, 10, 10, 150, 60), r.Text = "wide";
         // lfWidth is set to INT32_MAX.
         r.Font->lfWidth = 2147483647;
       },
       {{10, 30, kBlack}}},
      {"labelled line ending far away",
       [&](TIEVectorObject& r) { corners(r, vkLineLabel, 10, 10, kVeryFar, kVeryFar), r.Text = "far"; },
       {{50, 50, kBlack}}},
  };
  // The lambdas capture by reference and read view only when they run, which is after MakeView.
  MakeView();
  // Without antialiasing, every edge pixel is pure pen or brush colour, so exact probe colours can
  // be compared.
  view->SetObjAntialias(false);
  auto picture = std::make_unique<TIEBitmap>(4, 4, ie24RGB);
  picture->Fill(0x0000FF);  // red as a platform colour
  view->SetObjBitmap(hobjTemplate, picture.get());
  for (const FarCase& c : cases) {
    SCOPED_TRACE(c.name);
    TIEVectorObject r = PlainRecordOnEmptyView(view);
    c.setup(r);
    const int32_t hobj = view->AddNewObject(r);
    auto bitmap = WhiteBitmap(200, 150);
    view->DrawObjectsToBitmap(bitmap.get(), false);
    for (const Probe& p : c.probes)
      EXPECT_EQ(PixelAt(bitmap.get(), p.x, p.y), p.colour) << p.x << ", " << p.y;
    // The other ways, selected (with its grips), then composited.
    view->SelObject(hobj);
    // PaintInEveryWay runs twice. The second run, at Transparency 128, takes the object through
    // the compositing path as well.
    PaintInEveryWay(view);
    view->GetObjectRecord(hobj)->Transparency = 128;
    PaintInEveryWay(view);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    errors.clear();
  }
}

// Objects of every kind with values a caller may set and no gesture makes, a few at a time and
// at random, are painted in every way without ending or stalling the paint; a paint that runs too
// long stops the process through the fuzz watchdog, with the objects saved as a stream.
TEST_F(HostileRecords, RandomlyDamagedValuesPaint) {
  // The whole numbers include the int32_t limits, powers of two far past any picture, and the
  // undefined angle marker.
  static const int32_t kNastyWholes[] = {0,       1,        -1,       3,         1 << 15,   -(1 << 15),
                                         1 << 24, -(1 << 24), 1 << 28, -(1 << 28), 1 << 30,   -(1 << 30),
                                         INT32_MAX, INT32_MIN, kUndefinedAnglePoint};
  // The fractions include huge magnitudes, NaN and infinity.
  static const double kNastyFractions[] = {0, -1, 0.5, 1e9, -1e9, 1e300, -1e300,
                                           std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity()};
  using Damage = std::function<void(TIEVectorObject&, int32_t, double)>;
  // Each damage sets one field or a small group of fields. It takes both a whole number and a
  // fraction and uses only the one its fields need.
  const std::vector<Damage> damages = {
      [](TIEVectorObject& r, int32_t v, double) { r.X1 = v; },
      [](TIEVectorObject& r, int32_t v, double) { r.Y1 = v; },
      [](TIEVectorObject& r, int32_t v, double) { r.X2 = v; },
      [](TIEVectorObject& r, int32_t v, double) { r.Y2 = v; },
      [](TIEVectorObject& r, int32_t v, double) { r.PenWidth = v; },
      [](TIEVectorObject& r, int32_t v, double) { r.ShapeWidth = v, r.StartShape = 1, r.EndShape = 2; },
      [](TIEVectorObject& r, int32_t v, double) { r.ShapeLength = v; },
      [](TIEVectorObject& r, int32_t, double f) { r.ArcStart = f; },
      [](TIEVectorObject& r, int32_t, double f) { r.ArcEnd = f; },
      [](TIEVectorObject& r, int32_t v, double) { r.AnglePoints[std::abs(v % 3)].x = v; },
      [](TIEVectorObject& r, int32_t v, double) { r.AnglePoints[std::abs(v % 3)].y = v; },
      [](TIEVectorObject& r, int32_t v, double) {
        // The damage touches the middle point, and is skipped when the record has no points.
        if (!r.Points.empty()) r.Points[r.Points.size() / 2].x = v;
      },
      [](TIEVectorObject& r, int32_t v, double) { r.BaseRect.right = v; },
      [](TIEVectorObject& r, int32_t v, double) { r.BaseRect.top = v; },
      [](TIEVectorObject& r, int32_t, double f) {
        // The last curve point's x gets the fraction. Records without a curve are left as they
        // are.
        if (!r.CurvePoints.empty()) r.CurvePoints.back().x = f;
      },
      [](TIEVectorObject& r, int32_t v, double) { r.CurveCharAngle = v; },
      [](TIEVectorObject& r, int32_t v, double) {
        // Records whose font is absent are left untouched.
        if (r.Font) r.Font->lfHeight = v;
      },
      [](TIEVectorObject& r, int32_t v, double) {
        if (r.Font) r.Font->lfWidth = v;
      },
      [](TIEVectorObject& r, int32_t v, double) {
        // Escapement and weight both receive the same value.
        if (r.Font) r.Font->lfEscapement = v, r.Font->lfWeight = v;
      },
      [](TIEVectorObject& r, int32_t v, double) { r.SoftShadow.Enabled = 1, r.SoftShadow.OffsetX = v; },
      [](TIEVectorObject& r, int32_t v, double) { r.SoftShadow.Enabled = 1, r.SoftShadow.Intensity = v; },
      [](TIEVectorObject& r, int32_t, double f) { r.SoftShadow.Enabled = 1, r.SoftShadow.Radius = f; },
      [](TIEVectorObject& r, int32_t v, double) { r.LineSpacing = v; },
      [](TIEVectorObject& r, int32_t v, double) { r.FixedLineHeight = v; },
      [](TIEVectorObject& r, int32_t, double f) { r.Margins[0] = f; },
      [](TIEVectorObject& r, int32_t, double f) { r.Margins[3] = f; },
      [](TIEVectorObject& r, int32_t v, double) {
        // Only the first character format's height is changed, and only when there is one.
        if (!r.CharFormats.empty()) charformat::SetHeight(r.CharFormats[0], v);
      },
      [](TIEVectorObject& r, int32_t v, double) { r.TextAlign = uint8_t(v), r.LabelPosition = uint8_t(v >> 8); },
      [](TIEVectorObject& r, int32_t v, double) { r.RulerType = uint8_t(v), r.RulerUnit = uint8_t(v >> 8); },
      [](TIEVectorObject& r, int32_t v, double) { r.Highlight = uint8_t(v), r.Transparency = uint8_t(v >> 8); },
  };
  MakeView();
  // One object of every kind is added, and their stream is saved once. Every round reloads from
  // that stream, so damage does not build up from round to round.
  AddObjectsOfEveryKind(view);
  const std::vector<uint8_t> original = SavedObjects(view);
  // Without a shard the test cannot decide which rounds to paint, so it stops there.
  const std::optional<fuzz::TFuzzShard> shard = fuzz::Shard();
  ASSERT_TRUE(shard);
  // A fixed seed gives the same damage sequence on every run, so a failing round number can be
  // reproduced.
  std::mt19937 random(84);
  fuzz::Watchdog dog;
  // fuzz::Iterations() sets the number of rounds.
  for (int round = 0, rounds = fuzz::Iterations(); round < rounds; ++round) {
    vcl::TMemoryStream stream;
    stream.WriteBuffer(original.data(), static_cast<int32_t>(original.size()));
    stream.SetPosition(0);
    // Reloading restores every object to its saved values before this round's damage is applied.
    ASSERT_TRUE(view->LoadObjectsFromStream(&stream));
    // random() % 3 yields 0 to 2, so each round damages one to three objects, which may include
    // the same object more than once.
    for (int k = 0, count = 1 + int(random() % 3); k < count; ++k) {
      TIEVectorObject& r = *view->GetObjectRecord(int32_t(random() % uint32_t(view->ObjectsCount())));
      // A random damage is picked, then one whole number and one fraction from the tables.
      damages[random() % damages.size()](r, kNastyWholes[random() % std::size(kNastyWholes)],
                                         kNastyFractions[random() % std::size(kNastyFractions)]);
    }
    // Every shard makes every round's damage, so that round numbers mean the same in each.
    if (!shard->Feeds(size_t(round))) continue;
    // The watchdog is given this round's damaged objects as a stream before painting starts. A
    // stall therefore leaves behind the objects that caused it.
    dog.Start(SavedObjects(view));
    PaintInEveryWay(view);
    dog.Done();
    // ASSERT stops at the first failing round, and the message names that round.
    ASSERT_TRUE(errors.empty()) << "round " << round << ": " << errors.front();
  }
}

}  // namespace

// One drawing of the objects has a budget: objects dear to draw (pens as wide as a stored file
// allows around curves, millions of points, thousands of objects filling the view) are counted
// before each is drawn, and past the budget the rest are left out of that drawing; ordinary
// objects draw whole. The budget's own counters are checked, not a clock.
TEST_F(HostileRecords, DrawingDearObjectsStopsWithinThePaintBudget) {
  // whole marks the cases expected to draw within the budget. The other cases must go past it and
  // be refused.
  const struct {
    const char* what;
    int32_t copies;
    std::function<void(TIEVectorObject&)> setup;
    bool whole;
  } cases[] = {
      {"an ellipse", 1, [](TIEVectorObject& r) { r.Kind = vkEllipse, r.X1 = 10, r.Y1 = 10, r.X2 = 190, r.Y2 = 140; }, true},
      {"an ellipse with a wide pen", 1,
       [](TIEVectorObject& r) { r.Kind = vkEllipse, r.X1 = 10, r.Y1 = 10, r.X2 = 190, r.Y2 = 140, r.PenWidth = 20; }, true},
      {"ellipses with the widest stored pen", 10,
       [](TIEVectorObject& r) { r.Kind = vkEllipse, r.X1 = 0, r.Y1 = 0, r.X2 = 200, r.Y2 = 150, r.PenWidth = kMaxStoredPenWidth; },
       false},
      {"a polyline of a thousand points", 1,
       [](TIEVectorObject& r) {
         r.Kind = vkPolyline, r.X1 = 0, r.Y1 = 0, r.X2 = 200, r.Y2 = 150, r.BaseRect = RECT{0, 0, 200, 150};
         // A thousand points zigzag between x = 0 and x = 200 while y climbs in steps of 1,
         // wrapping at 150.
         for (int32_t i = 0; i < 1000; ++i) r.Points.push_back(POINT{i % 2 ? 200 : 0, i % 150});
       },
       true},
      {"a polyline of two million points", 1,
       [](TIEVectorObject& r) {
         r.Kind = vkPolyline, r.X1 = 0, r.Y1 = 0, r.X2 = 200, r.Y2 = 150, r.BaseRect = RECT{0, 0, 200, 150};
         r.PenWidth = 3;
         // The same zigzag with two million points and a 3-pixel pen.
         for (int32_t i = 0; i < 2000000; ++i) r.Points.push_back(POINT{i % 2 ? 200 : 0, i % 150});
       },
       false},
      {"a hundred boxes filling the view", 100,
       [](TIEVectorObject& r) { r.Kind = vkBox, r.X1 = 0, r.Y1 = 0, r.X2 = 200, r.Y2 = 150; }, true},
      {"a hundred thousand boxes filling the view", 100000,
       [](TIEVectorObject& r) { r.Kind = vkBox, r.X1 = 0, r.Y1 = 0, r.X2 = 200, r.Y2 = 150; }, false},
  };
  MakeView();
  view->SetObjAntialias(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TIEVectorObject r = PlainRecordOnEmptyView(view);
    c.setup(r);
    // Identical copies are added, so the cost grows only with the count: 100 copies stay within
    // budget, 100,000 do not.
    for (int32_t i = 0; i < c.copies; ++i) view->AddNewObject(r);
    auto bitmap = WhiteBitmap(200, 150);
    view->DrawObjectsToBitmap(bitmap.get(), false);
    // The counters are read straight after the drawing, so they describe this drawing alone.
    const vcl::TDecodeCounters counters = vcl::LastDecodeCounters();
    // A whole drawing must leave no refusal text and must keep Work within WorkLimit. A refused
    // drawing must leave refusal text and Work above the limit.
    if (c.whole) {
      EXPECT_EQ(counters.Refusal, "");
      EXPECT_LE(counters.Work, counters.WorkLimit);
    } else {
      EXPECT_NE(counters.Refusal, "");
      EXPECT_GT(counters.Work, counters.WorkLimit);
    }
  }
}

// The view as a control: defaults, form data, the I/O messages, external bitmaps and the
// navigator link.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "imaging/io/image_io.h"
#include "imaging/io/video_notices.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/view/view_params.h"
#include "tests/imaging/view/view_fixture.h"
#include "vcl/controls/screen.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/guarded_heap.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using view_fixture::Pump;
using view_fixture::ViewWindow;

namespace {
using ImageView = ViewWindow;

// Stands for a video graph: remembers what the view asks of it. A guarded run makes a read of
// a freed one fault.
class FakeVideoGraph : public vcl::TObject, public TIEVideoNotifier {
  VCL_CLASS(FakeVideoGraph, vcl::TObject)
  VCL_GUARDED_ALLOCATION
  FakeVideoGraph() { SetNoticeSender(this); }
  bool Connected() const override { return connected; }
  void SetFrameNotices(bool enabled) override { notices = enabled; }
  void FrameNoticeHandled() override { handedBack = true; }
  bool connected = true;
  bool notices = true;
  bool handedBack = false;
};
}  // namespace

TEST_F(ImageView, ANewViewHasItsDefaults) {
  TImageView view(nullptr);
  EXPECT_EQ(view.LayersCount(), 1);
  EXPECT_EQ(view.GetIEBitmap()->Width(), 0);
  EXPECT_EQ(view.ZoomX(), 100);
  EXPECT_EQ(view.ZoomY(), 100);
  EXPECT_EQ(view.ViewX(), 0);
  EXPECT_EQ(view.Width(), 105);
  EXPECT_EQ(view.Height(), 105);
  EXPECT_EQ(view.GetDpiX(), 300);
  EXPECT_EQ(view.GetDpiY(), 300);
  EXPECT_TRUE(view.IsEmpty());
  EXPECT_EQ(view.Cursor(), 1785);
  EXPECT_TRUE(view.GetLayer(0)->Locked);
  EXPECT_FALSE(view.GetLayer(0)->VisibleBox);
  EXPECT_EQ(view.GetViewWidth(), 50);  // no parent window
  ASSERT_NE(view.GetTBitmap(), nullptr);
  EXPECT_EQ(view.GetTBitmap()->PixelFormat(), vcl::pf24bit);
  view.SetDpiX(0);
  EXPECT_EQ(view.GetDpiX(), 300);
}

TEST_F(ImageView, IsEmptyOnlyBelowTwoByTwo) {
  TImageView view(nullptr);
  const struct {
    int32_t w, h;
    bool empty;
  } cases[] = {{1, 1, true}, {1, 2, false}, {2, 1, false}, {1, 500, false}, {500, 1, false}};
  for (const auto& c : cases) {
    view.GetIEBitmap()->Allocate(c.w, c.h, ie24RGB);
    EXPECT_EQ(view.IsEmpty(), c.empty) << c.w << " x " << c.h;
  }
}

TEST_F(ImageView, PublishedPropertiesComeFromFormData) {
  MakeView("    Background = clRed\n"
           "    Center = False\n"
           "    ZoomFilter = rfLanczos3\n"
           "    LegacyBitmap = True\n"
           "    EnableAlphaChannel = False\n");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Background(), vcl::clRed);
  EXPECT_FALSE(view->Center());
  EXPECT_EQ(view->ZoomFilter(), rfLanczos3);
  EXPECT_FALSE(view->EnableAlphaChannel());
  EXPECT_EQ(view->GetViewWidth(), 200);
  EXPECT_EQ(view->GetViewHeight(), 150);
  // The window class does not repaint everything on resizing.
  const LONG_PTR style = GetClassLongPtrA(view->Handle(), GCL_STYLE);
  EXPECT_EQ(style & (CS_HREDRAW | CS_VREDRAW), 0);
}

TEST_F(ImageView, WorkerMessagesReachTheView) {
  MakeView();
  int progress = -1, finished = 0;
  view->SetOnProgress([&](vcl::TObject*, int32_t per) { progress = per; });
  view->SetOnFinishWork([&](vcl::TObject*) { ++finished; });
  EXPECT_EQ(view->GetIO(), view->GetIO());
  EXPECT_TRUE(static_cast<bool>(view->GetIO()->OnProgress));
  view->GetIEBitmap()->Allocate(30, 20, ie24RGB);
  PostMessageA(view->Handle(), IEM_PROGRESS, 42, 0);
  PostMessageA(view->Handle(), IEM_FINISHWORK, 0, 0);
  PostMessageA(view->Handle(), IEM_UPDATE, 0, 0);
  Pump();
  EXPECT_EQ(progress, 42);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(view->ImageWidth(), 30);  // the update ran
  // A handler set after the I/O object was made is the one it reports to.
  int later = -1;
  view->SetOnProgress([&](vcl::TObject*, int32_t per) { later = per; });
  view->GetIO()->DoProgress(view->GetIO(), 7);
  EXPECT_EQ(later, 7);
}

// The graph's two notices fire the view's video events while it is connected; no other frame
// notice comes while the frame's handler runs, and the notice is handed back after it.
TEST_F(ImageView, VideoNoticesFireTheVideoEvents) {
  struct Case {
    const char* name;
    UINT message;
    bool connected, withGraph;
    int frames, events;  // the events expected
  };
  const Case cases[] = {
      {"a new frame", IEM_DSHOW_NEWFRAME, true, true, 1, 0},
      {"a new frame of a graph not connected", IEM_DSHOW_NEWFRAME, false, true, 0, 0},
      {"a graph event", IEM_DSHOW_EVENT, true, true, 0, 1},
      {"a graph event not connected", IEM_DSHOW_EVENT, false, true, 0, 0},
      {"a notice without its graph", IEM_DSHOW_NEWFRAME, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeView();
    FakeVideoGraph graph;
    graph.connected = c.connected;
    int frames = 0, events = 0;
    bool noticesDuringHandler = true;
    view->OnDShowNewFrame = [&](vcl::TObject* sender) {
      EXPECT_EQ(sender, view);
      noticesDuringHandler = graph.notices;
      ++frames;
    };
    view->OnDShowEvent = [&](vcl::TObject* sender) {
      EXPECT_EQ(sender, view);
      ++events;
    };
    PostMessageA(view->Handle(), c.message, 0, c.withGraph ? reinterpret_cast<LPARAM>(static_cast<vcl::TObject*>(&graph)) : 0);
    Pump();
    EXPECT_EQ(c.frames, frames);
    EXPECT_EQ(c.events, events);
    EXPECT_FALSE(noticesDuringHandler && frames > 0);
    EXPECT_TRUE(graph.notices);
    // Every frame notice the view received is given back, handled or not.
    EXPECT_EQ(c.message == IEM_DSHOW_NEWFRAME && c.withGraph, graph.handedBack);
  }
}

// The frame handler may free the I/O object that owns the graph, or the view itself: the
// notice goes back only to a graph that still exists, and nothing freed is touched.
TEST_F(ImageView, AFrameHandlerThatFreesTheGraphOrTheViewTouchesNothingFreed) {
  enum class Edit { FreeGraph, Disconnect, ClearView, FreeView };
  const struct {
    const char* name;
    Edit edit;
  } rows[] = {
      {"the graph freed", Edit::FreeGraph},
      {"the graph disconnected", Edit::Disconnect},
      {"the view cleared", Edit::ClearView},
      {"the view freed", Edit::FreeView},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MakeView();
    SetImage(8, 8, 1);
    auto graph = std::make_unique<FakeVideoGraph>();
    FakeVideoGraph* posted = graph.get();
    int frames = 0;
    view->OnDShowNewFrame = [&](vcl::TObject*) {
      ++frames;
      switch (row.edit) {
        case Edit::FreeGraph: graph.reset(); break;
        case Edit::Disconnect: graph->connected = false; break;
        case Edit::ClearView: view->ClearLayers(); break;
        case Edit::FreeView:
          delete view;
          view = nullptr;
          break;
      }
    };
    PostMessageA(view->Handle(), IEM_DSHOW_NEWFRAME, 0, reinterpret_cast<LPARAM>(static_cast<vcl::TObject*>(posted)));
    Pump();
    EXPECT_EQ(frames, 1);
    // A graph that lives has its notice back, whatever the handler did.
    if (graph) {
      EXPECT_TRUE(graph->handedBack);
      EXPECT_TRUE(graph->notices);
    }
    if (view) {
      EXPECT_EQ(view->LayersCount(), 1);
    }
  }
}

// A notice may wait in the window's queue past the graph that posted it: the view drops it
// without reading the graph, and calls no handler.
TEST_F(ImageView, ANoticeWhoseGraphIsGoneIsDropped) {
  MakeView();
  int handled = 0;
  view->OnDShowNewFrame = view->OnDShowEvent = [&](vcl::TObject*) { ++handled; };
  for (UINT message : {IEM_DSHOW_NEWFRAME, IEM_DSHOW_EVENT}) {
    auto graph = std::make_unique<FakeVideoGraph>();
    PostMessageA(view->Handle(), message, 0, reinterpret_cast<LPARAM>(static_cast<vcl::TObject*>(graph.get())));
    graph.reset();
    Pump();
  }
  EXPECT_EQ(handled, 0);
}

// A zoom handler may free the view (a program closing the picture it was zooming): the wheel
// turn ends there, and nothing of the freed view is touched.
TEST_F(ImageView, AZoomHandlerThatFreesTheViewEndsTheZoom) {
  enum class Gesture { WheelIn, WheelOut };
  const struct {
    const char* name;
    Gesture gesture;
    bool in;
  } rows[] = {
      {"a wheel turn zooming in", Gesture::WheelIn, true},
      {"a wheel turn zooming out", Gesture::WheelOut, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MakeView();
    SetImage(80, 60, 1);
    view->MouseWheelParams()->SetAction(iemwZoom);
    int zoomsIn = 0, zoomsOut = 0;
    auto freeTheView = [&](int& count) {
      ++count;
      delete view;
      view = nullptr;
    };
    view->OnZoomIn = [&](vcl::TObject*, double&) { freeTheView(zoomsIn); };
    view->OnZoomOut = [&](vcl::TObject*, double&) { freeTheView(zoomsOut); };
    switch (row.gesture) {
      case Gesture::WheelIn: view->HandleMouseWheel(-120, 10, 10, false); break;
      case Gesture::WheelOut: view->HandleMouseWheel(120, 10, 10, false); break;
    }
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(zoomsIn, row.in ? 1 : 0);
    EXPECT_EQ(zoomsOut, row.in ? 0 : 1);
  }
}

TEST_F(ImageView, BitmapChangeHandlersAreToldAndToldOfTheEnd) {
  std::vector<int> calls;
  {
    TImageView view(nullptr);
    int32_t kept = view.AddBitmapChangeHandler([&](bool destroying) { calls.push_back(destroying ? 10 : 1); });
    int32_t gone = view.AddBitmapChangeHandler([&](bool destroying) { calls.push_back(destroying ? 20 : 2); });
    view.NotifyBitmapChange();
    view.RemoveBitmapChangeHandler(gone);
    view.RemoveBitmapChangeHandler(12345);
    (void)kept;
  }
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 10}));
}

TEST_F(ImageView, AnExternalBitmapIsNeverFreedByTheView) {
  MakeView();
  auto external = std::make_unique<TIEBitmap>(16, 8, ie24RGB);
  view->AttachExternalBitmap(external.get());
  EXPECT_EQ(view->GetIEBitmap(), external.get());
  EXPECT_EQ(view->ImageWidth(), 16);
  // Detaching gives the layer a bitmap of its own at once (a platform bitmap while legacy), so
  // that clearing or removing layers right after frees nothing of the caller's.
  view->AttachExternalBitmap(nullptr);
  EXPECT_NE(view->GetIEBitmap(), external.get());
  EXPECT_EQ(view->CurrentLayer()->Bitmap(), view->GetIEBitmap());
  EXPECT_TRUE(view->CurrentLayer()->OwnsBitmap());
  ASSERT_NE(view->GetTBitmap(), nullptr);
  view->ClearLayers();
  EXPECT_EQ(external->Width(), 16);
  // The same on the way out: a view destroyed while showing it.
  view->AttachExternalBitmap(external.get());
  form.reset();
  EXPECT_EQ(external->Width(), 16);
}

TEST_F(ImageView, LegacyBitmapOffAndOnKeepsThePixels) {
  MakeView();
  SetImage(6, 4, 0x102030);
  vcl::TBitmap* first = view->GetTBitmap();
  ASSERT_NE(first, nullptr);
  view->SetLegacyBitmap(false);
  EXPECT_EQ(view->GetTBitmap(), nullptr);
  EXPECT_EQ(view->GetIEBitmap()->Width(), 6);
  view->SetLegacyBitmap(true);
  ASSERT_NE(view->GetTBitmap(), nullptr);
  EXPECT_EQ(view->GetIEBitmap()->Width(), 6);
  const TRGB p = view->GetIEBitmap()->GetPixel24(5, 3);
  EXPECT_EQ(p.r + p.g + p.b, 0x10 + 0x20 + 0x30);
}

// The navigator shows the target's current bitmap, and follows it when the target changes it.
TEST_F(ImageView, TheNavigatorFollowsTheTargetsCurrentBitmap) {
  MakeView();
  SetImage(40, 30, 0);
  auto navigator = std::make_unique<TImageView>(form.get());
  navigator->SetParent(form.get());
  view->SetNavigator(navigator.get(), 0);
  EXPECT_TRUE(navigator->IsNavigator());
  EXPECT_EQ(navigator->GetIEBitmap(), view->GetIEBitmap());
  EXPECT_EQ(navigator->ImageWidth(), 40);
  EXPECT_TRUE(navigator->AutoFit());
  EXPECT_EQ(navigator->MouseInteract(), miSelect);
  view->AddLayer();
  EXPECT_EQ(navigator->GetIEBitmap(), view->GetIEBitmap());
  view->RemoveLayer(1);
  EXPECT_EQ(navigator->GetIEBitmap(), view->GetIEBitmap());
  view->AddLayer();
  view->ClearLayers();
  EXPECT_EQ(navigator->GetIEBitmap(), view->GetIEBitmap());
  // Destroying the navigator unlinks it; destroying the target detaches it.
  navigator.reset();
  EXPECT_EQ(view->Navigator(), nullptr);
  view->AddLayer();
  navigator = std::make_unique<TImageView>(nullptr);
  view->SetNavigator(navigator.get(), 0);
  form.reset();
  EXPECT_FALSE(navigator->IsNavigator());
  EXPECT_TRUE(navigator->CurrentLayer()->OwnsBitmap());
}

// A navigator asked to shade darkens what lies outside the rectangle it selects; without that
// option (the wheel option alone included) it shows its picture as it is.
TEST_F(ImageView, ANavigatorShadesOutsideItsRectangleOnlyWhenAsked) {
  struct Case {
    uint8_t options;
    bool shaded;
  } cases[] = {{0, false},
               {ienoMouseWheelZoom, false},
               {ienoShadeOutside, true},
               {ienoMouseWheelZoom | ienoShadeOutside, true}};
  MakeView();
  SetImage(400, 300, 0x808080);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.options));
    auto navigator = std::make_unique<TImageView>(form.get());
    navigator->SetParent(form.get());
    navigator->SetBorderStyle(vcl::bsNone);
    navigator->SetScrollBars(vcl::ssNone);
    navigator->SetBounds(200, 0, 100, 75);
    view->SetNavigator(navigator.get(), c.options);
    EXPECT_EQ(c.options, navigator->NavigatorOptions());
    Pump();
    vcl::TBitmap window;
    window.SetPixelFormat(vcl::pf24bit);
    window.SetWidth(100);
    window.SetHeight(75);
    navigator->PaintTo(window.Canvas()->Handle(), 0, 0);
    GdiFlush();
    // 400 x 300 at 25 %: the rectangle of the 200 x 150 the view shows is (0, 0) - (50, 37).
    auto grey = [&](int32_t x, int32_t y) { return static_cast<const uint8_t*>(window.ScanLine(y))[x * 3]; };
    EXPECT_EQ(0x80, grey(25, 18));
    if (c.shaded) {
      EXPECT_LT(grey(80, 60), 0x50);
    } else {
      EXPECT_EQ(0x80, grey(80, 60));
    }
    view->SetNavigator(nullptr, 0);
    EXPECT_EQ(0, navigator->NavigatorOptions());
  }
}

TEST_F(ImageView, TheCursorTableComesFromTheProgramsResources) {
  MakeView();
  HINSTANCE instance = GetModuleHandleA(nullptr);
  const struct {
    int number;
    const char* name;
  } cases[] = {{1778, "ZOOMMENO"}, {1782, "MANO"}, {1785, "CROCE3"}, {1791, "CROCE3_PLUS"}, {1796, "CROCE2_MINUS"},
               {1797, "C1795"},    {1806, "C1803"}, {1814, "ROT4"}};
  for (const auto& c : cases) {
    HCURSOR expected = LoadCursorA(instance, c.name);
    ASSERT_NE(expected, nullptr) << c.name;
    EXPECT_EQ(vcl::Screen->Cursors(c.number), expected) << c.number;
  }
  EXPECT_EQ(view->Cursor(), 1785);
  view->SetCurrentCursor(1790);
  EXPECT_EQ(view->Cursor(), 1790);
  view->RestoreCursor();
  EXPECT_EQ(view->Cursor(), 1785);
}

TEST_F(ImageView, LayerGripsAndTheGripUnderThePoint) {
  MakeView("    Center = False\n");
  SetImage(300, 200, 0);
  view->AddLayer();
  TIELayer* layer = view->CurrentLayer();
  layer->Bitmap()->Allocate(100, 50, ie24RGB);
  layer->PosX = 10;
  layer->PosY = 20;
  layer->ClientAreaBox = vcl::TRect{10, 20, 110, 70};  // as the compositor leaves it
  view->Update();
  vcl::TRect grips[9];
  view->GetLayerGrips(1, grips);
  EXPECT_EQ(grips[0].left, 5);
  EXPECT_EQ(grips[0].bottom, 25);
  EXPECT_EQ(grips[5].left, 105);
  EXPECT_EQ(grips[5].top, 40);
  EXPECT_EQ(grips[8].left, 55);  // the rotation centre (60, 45)
  EXPECT_EQ(grips[8].top, 40);
  EXPECT_EQ(view->FindLayerGrip(15, 25), 1);  // on the border of grip 0
  EXPECT_EQ(view->FindLayerGrip(110, 70), 3);
  EXPECT_EQ(view->FindLayerGrip(60, 72), 8);
  EXPECT_EQ(view->FindLayerGrip(60, 45), 0);  // the rotation grip needs miRotateLayers
  view->SetMouseInteract(miRotateLayers);
  EXPECT_EQ(view->FindLayerGrip(60, 45), 9);
  EXPECT_EQ(view->FindLayerGrip(200, 150), 0);
}

TEST_F(ImageView, EventHandlersSeeTheEventTimeSelectionBase) {
  MakeView("    SelectionBase = iesbBitmap\n");
  EXPECT_EQ(view->SelectionBase(), iesbBitmap);
  std::vector<TIESelectionBase> seen;
  view->OnZoomIn = [&](vcl::TObject*, double& zoom) {
    seen.push_back(view->SelectionBase());
    view->SetSelectionBase(iesbBitmap);
    zoom = 300;
  };
  double zoom = 200;
  view->FireZoomIn(zoom);
  EXPECT_EQ(zoom, 300);
  EXPECT_EQ(view->SelectionBase(), iesbBitmap);  // the view's own setting is back
  view->SetSelectionBase(iesbClientArea);
  view->FireZoomIn(zoom);
  EXPECT_EQ(seen, (std::vector<TIESelectionBase>{iesbClientArea, iesbBitmap}));
  EXPECT_EQ(view->SelectionBase(), iesbClientArea);
}

TEST_F(ImageView, AutomaticFitOnUpdate) {
  const struct {
    const char* properties;
    int32_t w, h;
    double zoom;
  } cases[] = {
      {"    AutoFit = True\n", 100, 60, 200},        // smaller: stretched (200 / 100 < 150 / 60)
      {"    AutoFit = True\n", 800, 300, 25},        // larger: shrunk
      {"    AutoShrink = True\n", 100, 60, 100},     // smaller stays
      {"    AutoShrink = True\n", 400, 100, 50},
      {"    AutoStretch = True\n", 400, 100, 100},   // larger stays
      {"    AutoStretch = True\n", 50, 50, 300},
      {"    AutoFit = True\n", 1, 1, 100},
      {"    AutoFit = True\n", 40000, 10, 1},        // 0.5 becomes 1
      // A soft shadow keeps 9 pixels all round: (200 - 18) / 4.
      {"    AutoFit = True\n    BackgroundStyle = iebsSoftShadow\n", 400, 100, 45.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.properties << c.w << " x " << c.h);
    MakeView(c.properties);
    SetImage(c.w, c.h);
    EXPECT_DOUBLE_EQ(view->ZoomX(), c.zoom);
    EXPECT_DOUBLE_EQ(view->ZoomY(), c.zoom);
    EXPECT_DOUBLE_EQ(view->ZoomFactorX(), c.zoom / 100);
  }
}

TEST_F(ImageView, FormDataGivesTheImageTheControlsSize) {
  MakeView("    Background = clBlue\n");
  EXPECT_EQ(view->GetIEBitmap()->Width(), 200);
  EXPECT_EQ(view->GetIEBitmap()->Height(), 150);
  EXPECT_EQ(view->ImageWidth(), 200);
  // Filled when the size was read, with the background of that moment (the default, since the
  // form data sets the bounds first).
  const int32_t face = vcl::ColorToRGB(static_cast<vcl::TColor>(0x8000000F));
  EXPECT_EQ(view->GetIEBitmap()->GetPixel24(199, 149).b, (face >> 16) & 0xFF);
  // Outside form data, resizing the control leaves the image alone.
  view->SetBounds(0, 0, 120, 90);
  EXPECT_EQ(view->GetIEBitmap()->Width(), 200);
}

TEST_F(ImageView, AssignFromAPlatformBitmap) {
  TImageView view(nullptr);
  vcl::TBitmap deep;
  deep.SetPixelFormat(vcl::pf32bit);
  deep.SetWidth(5);
  deep.SetHeight(3);
  view.Assign(&deep);
  EXPECT_EQ(view.GetIEBitmap()->PixelFormat(), ie24RGB);
  EXPECT_EQ(view.GetIEBitmap()->Width(), 5);
  vcl::TBitmap bilevel;
  bilevel.SetPixelFormat(vcl::pf1bit);
  bilevel.SetWidth(9);
  bilevel.SetHeight(2);
  view.Assign(&bilevel);
  EXPECT_EQ(view.GetIEBitmap()->PixelFormat(), ie1g);
  TImageView other(nullptr);
  other.SetDPI(72, 96);
  other.GetIEBitmap()->Allocate(4, 4, ie24RGB);
  view.Assign(&other);
  EXPECT_EQ(view.GetIEBitmap()->Width(), 4);
  EXPECT_EQ(view.GetDpiY(), 96);
}

TEST_F(ImageView, LayerBoxAndGripsAreDrawnUnlessTheApplicationDoes) {
  MakeView("    Center = False\n");
  SetImage(300, 200, 0);
  view->AddLayer();
  TIELayer* layer = view->CurrentLayer();
  layer->Bitmap()->Allocate(100, 50, ie24RGB);
  layer->PosX = 20;
  layer->PosY = 20;
  layer->ClientAreaBox = vcl::TRect{20, 20, 120, 70};
  view->Update();
  vcl::TBitmap canvas;
  canvas.SetPixelFormat(vcl::pf24bit);
  canvas.SetWidth(160);
  canvas.SetHeight(100);
  canvas.Canvas()->Brush()->SetColor(vcl::clWhite);
  canvas.Canvas()->FillRect(vcl::TRect{0, 0, 160, 100});
  auto pixel = [&](int x, int y) {
    const auto* row = static_cast<const uint8_t*>(canvas.ScanLine(y));
    return row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16;
  };
  view->DrawLayerBox(&canvas, 1);
  int inverted = 0;
  for (int x = 20; x < 120; ++x) inverted += pixel(x, 20) == 0;
  EXPECT_GT(inverted, 20);   // dotted
  EXPECT_LT(inverted, 100);
  EXPECT_EQ(pixel(70, 45), 0xFFFFFF);
  view->DrawLayerGrips(&canvas, 1);
  EXPECT_EQ(pixel(120, 45), 0xFFFFBA);  // the middle of grip 5, filled with the grip colour (BGR)
  std::vector<int32_t> grips;
  view->OnDrawLayerGrip = [&](vcl::TObject*, vcl::TBitmap*, int32_t, int32_t grip, vcl::TRect) { grips.push_back(grip); };
  view->DrawLayerGrips(&canvas, 1);
  EXPECT_EQ(grips, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// The changing event fired before a zoom or a move, or by an update that fits the image, whose
// handler frees the view or its form: the zoom, the move or the update ends at once, whoever
// called it (a setter, a zoom at a point, the wheel, a release, a smooth scroll, a new
// background), and touches nothing of what went; a new background then tells no image change.
TEST_F(ImageView, AChangingHandlerThatFreesTheViewOrItsFormEndsTheChange) {
  using Action = void (*)(TImageView*);
  const struct {
    const char* name;
    bool autoFit;
    Action run;
  } actions[] = {
      {"zoom", false, [](TImageView* v) { v->SetZoom(200); }},
      {"horizontal zoom", false, [](TImageView* v) { v->SetZoomX(200); }},
      {"origin", false, [](TImageView* v) { v->SetViewXY(10, 10); }},
      {"zoom at a point", false, [](TImageView* v) { v->ZoomAt(10, 10, 200, false); }},
      {"wheel zooming at the cursor", false,
       [](TImageView* v) {
         v->MouseWheelParams()->SetAction(iemwZoom);
         v->MouseWheelParams()->SetZoomAtCursor(true);
         v->HandleMouseWheel(-120, 10, 10, false);
       }},
      {"smooth scroll", false, [](TImageView* v) { v->SmoothScrollTo(60, 60); }},
      {"release of a scroll drag", false,
       [](TImageView* v) {
         v->SetMouseInteract(miScroll);
         const HWND window = v->Handle();
         ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(80, 80));
         if (::IsWindow(window)) ::SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(40, 40));
       }},
      {"update fitting the image", true, [](TImageView* v) { v->Update(); }},
      {"new background", true, [](TImageView* v) { v->SetBackground(0x123456); }},
  };
  for (const auto& action : actions) {
    for (const bool freeTheForm : {false, true}) {
      SCOPED_TRACE(std::string(action.name) + (freeTheForm ? ", the form freed" : ", the view freed"));
      MakeView();
      SetImage(400, 300, 0);
      view->SetAutoFit(action.autoFit);
      int32_t frees = 0, imageChanges = 0;
      view->OnImageChange = [&](vcl::TObject*) { ++imageChanges; };
      view->OnViewChanging = [&](vcl::TObject*, int32_t, double) {
        if (++frees > 1) return;
        FreeTheViewOrItsForm(freeTheForm);
      };
      action.run(view);
      Pump();
      EXPECT_EQ(frees, 1);
      EXPECT_EQ(view, nullptr);
      EXPECT_EQ(form == nullptr, freeTheForm);
      EXPECT_EQ(imageChanges, 0);
    }
  }
}

// A handler of the view's own messages (a worker's progress and finish, the keys), or of the
// events its processing and I/O objects forward to it, that frees the view or its form: the
// message or the forwarded call ends there, touching nothing of what went.
TEST_F(ImageView, AMessageOrForwardedHandlerThatFreesTheViewOrItsFormEndsTheCall) {
  enum class Kind { ProgressMessage, FinishMessage, SpecialKey, VirtualKey, IOProgress, IOFinish, ProcFinish, ProcUndo };
  const struct {
    const char* name;
    Kind kind;
  } rows[] = {
      {"OnProgress from a worker's message", Kind::ProgressMessage},
      {"OnFinishWork from a worker's message", Kind::FinishMessage},
      {"OnSpecialKey", Kind::SpecialKey},
      {"OnVirtualKey", Kind::VirtualKey},
      {"OnProgress forwarded from the I/O object", Kind::IOProgress},
      {"OnFinishWork forwarded from the I/O object", Kind::IOFinish},
      {"OnFinishWork forwarded from the processing object", Kind::ProcFinish},
      {"OnSaveUndo forwarded from the processing object", Kind::ProcUndo},
  };
  for (const auto& row : rows) {
    for (const bool freeTheForm : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (freeTheForm ? ", the form freed" : ", the view freed"));
      MakeView();
      SetImage(40, 30, 0);
      int32_t calls = 0;
      auto freeIt = [&] {
        if (calls++ == 0) FreeTheViewOrItsForm(freeTheForm);
      };
      switch (row.kind) {
        case Kind::ProgressMessage:
        case Kind::IOProgress: view->SetOnProgress([&](vcl::TObject*, int32_t) { freeIt(); }); break;
        case Kind::FinishMessage:
        case Kind::IOFinish:
        case Kind::ProcFinish: view->SetOnFinishWork([&](vcl::TObject*) { freeIt(); }); break;
        case Kind::SpecialKey:
          view->OnSpecialKey = [&](vcl::TObject*, WORD&, vcl::TShiftState, bool& handled) {
            handled = true;
            freeIt();
          };
          break;
        case Kind::VirtualKey: view->OnVirtualKey = [&](vcl::TObject*, DWORD, DWORD, bool) { freeIt(); }; break;
        case Kind::ProcUndo: view->SetOnSaveUndo([&](vcl::TObject*, TIEUndoSource) { freeIt(); }); break;
      }
      const HWND window = view->Handle();
      switch (row.kind) {
        case Kind::ProgressMessage: SendMessageA(window, IEM_PROGRESS, 42, 0); break;
        case Kind::FinishMessage: SendMessageA(window, IEM_FINISHWORK, 0, 0); break;
        case Kind::SpecialKey: SendMessageA(window, vcl::CM_WANTSPECIALKEY, VK_LEFT, 0); break;
        case Kind::VirtualKey: SendMessageA(window, vcl::CN_KEYDOWN, 'A', 1); break;
        case Kind::IOProgress: view->GetIO()->DoProgress(view->GetIO(), 7); break;
        case Kind::IOFinish: view->GetIO()->DoFinishWork(); break;
        case Kind::ProcFinish: view->GetProc()->DoFinishWork(); break;
        case Kind::ProcUndo: view->GetProc()->SaveUndo(ieusImage); break;
      }
      Pump();
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(view, nullptr);
      EXPECT_EQ(form == nullptr, freeTheForm);
      EXPECT_FALSE(IsWindow(window));
    }
  }
}

// A load through the view's I/O object tells the view of its new image: the view's update
// (whose automatic fit fires the changing and the change events) and its image-change event may
// each free the view or its form, and with the view the I/O object it owns. The load then ends
// touching nothing of what went.
TEST_F(ImageView, AViewFreedByTheChangeOfALoadEndsTheLoad) {
  constexpr int32_t kBitmapFileType = 5;
  enum class Event { imageChange, viewChanging, viewChange };
  const char* const eventNames[] = {"image change", "changing", "change"};
  for (const Event event : {Event::imageChange, Event::viewChanging, Event::viewChange}) {
    for (const bool freeTheForm : {false, true}) {
      SCOPED_TRACE(std::string(eventNames[static_cast<int>(event)]) +
                   (freeTheForm ? ", the form freed" : ", the view freed"));
      MakeView();
      SetImage(20, 10, 0x102030);
      vcl::TMemoryStream encoded;
      view->GetIO()->SaveToStream(&encoded, kBitmapFileType);
      ASSERT_FALSE(view->GetIO()->Aborting());
      encoded.SetPosition(0);
      int32_t frees = 0, finishes = 0;
      view->SetOnFinishWork([&](vcl::TObject*) { ++finishes; });
      auto freeTheView = [&] {
        if (++frees > 1) return;
        FreeTheViewOrItsForm(freeTheForm);
      };
      if (event == Event::viewChanging) {
        view->SetAutoFit(true);
        view->OnViewChanging = [&](vcl::TObject*, int32_t, double) { freeTheView(); };
      } else if (event == Event::viewChange) {
        view->SetAutoFit(true);
        view->OnViewChange = [&](vcl::TObject*, int32_t) { freeTheView(); };
      } else {
        view->OnImageChange = [&](vcl::TObject*) { freeTheView(); };
      }
      view->GetIO()->LoadFromStreamFormat(&encoded, kBitmapFileType);
      Pump();
      EXPECT_EQ(frees, 1);
      EXPECT_EQ(view, nullptr);
      EXPECT_EQ(form == nullptr, freeTheForm);
      EXPECT_EQ(finishes, 0);
    }
  }
}

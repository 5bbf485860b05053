// Seeded random histories of image edits with undo and redo on a view of several layers, whose
// layers are added, removed, moved and made current between an edit and its undo. A model keeps
// every layer's picture by identifier and both stacks; after each step every layer and both
// stack sizes equal the model's, and each undo and redo answers as the model says. Every
// history runs on both pixel stores (the bitmap's own memory and the platform bitmap) with its
// snapshots in memory and in the temporary file.
//
// A few short seeds run with the suite. A long run draws its seeds and prints each:
//   MERGEON_UNDO_HISTORY_MINUTES=60   seeds drawn until the time is up
//   MERGEON_UNDO_HISTORY_SEED=N       replays seed N in every store and snapshot location
//   MERGEON_UNDO_HISTORY_STEPS=N      steps a seed (default 5,000)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "imaging/model/temp_block_store.h"
#include "imaging/proc/image_proc.h"
#include "tests/imaging/proc/fake_view.h"
#include "tests/imaging/proc/proc_test_support.h"
#include "tests/support/ie_bitmap_checks.h"
#include "tests/support/temp_folder.h"

using namespace imaging;
using namespace proc_test;
using ie_bitmap_test::PictureBytes;

namespace {

// One entry of the model's stacks: the layer it names and the picture it gives back.
struct TModelEntry {
  TIELayerId layer;
  std::string picture;
};

// Where the layers keep their pixels: the bitmap's own memory, or the platform bitmap (what a
// view with LegacyBitmap set holds).
enum class TPixelStore { Own, Platform };

struct THistoryRun {
  uint32_t seed;
  TPixelStore store;
  TIELocation snapshots;
  int32_t steps;
};

std::string Describe(const THistoryRun& run) {
  return "seed " + std::to_string(run.seed) +
         (run.store == TPixelStore::Platform ? ", platform bitmap" : ", own pixel store") +
         (run.snapshots == ieFile ? ", snapshots in the temporary file" : ", snapshots in memory") + ", " +
         std::to_string(run.steps) + " steps";
}

// A snapshot needs a picture of at least 2 x 2: a smaller one saves no entry.
bool Snapshots(const std::string& picture) {
  int32_t width = 0, height = 0;
  return std::sscanf(picture.c_str(), "%dx%d", &width, &height) == 2 && width >= 2 && height >= 2;
}

class TUndoHistory {
 public:
  TUndoHistory(uint32_t seed, TPixelStore store, TIELocation location)
      : random_(seed), store_(store), location_(location), savedTempFolder_(DefaultTempDirectory), view_(5, 4, ie24RGB) {
    DefaultTempDirectory = tempFolder_.Path() + "\\";
    // Limits of 1 and 2 trim at almost every edit; a long limit lets hundreds of snapshots of
    // every size live together.
    const int32_t limits[] = {1, 2, 3 + Pick(6), 20 + Pick(300)};
    limit_ = limits[Pick(4)];
    view_.Layers()[0].id = NewId();
    FillPicture(*view_.Layers()[0].bitmap, false);
    PlaceInStore(*view_.Layers()[0].bitmap);
    for (int i = 0; i < 2; ++i) AddLayer();
    proc_.SetAttachedImage(&view_);
    proc_.SetAutoUndo(true);
    proc_.SetUndoLimit(limit_);
    proc_.SetUndoLocation(location);
    for (auto& layer : view_.Layers()) model_[layer.id] = PictureBytes(layer.bitmap.get());
  }

  ~TUndoHistory() { DefaultTempDirectory = savedTempFolder_; }
  TUndoHistory(const TUndoHistory&) = delete;
  TUndoHistory& operator=(const TUndoHistory&) = delete;

  // One random step, then the view and the stacks compared with the model.
  void Step(int32_t step) {
    // As a view's update does: a selection whose mask no longer fits the current picture ends.
    TIEBitmap* current = Current();
    if (view_.hasSelection &&
        (view_.selection.Width() != current->Width() || view_.selection.Height() != current->Height()))
      Deselect();
    const int32_t kind = std::uniform_int_distribution<int32_t>(0, 12)(random_);
    switch (kind) {
      case 0: case 1: case 2: Edit(); break;
      case 3: case 4: Undo(); break;
      case 5: Redo(); break;
      case 6: UndoAt(); break;
      case 7: RedoAt(); break;
      case 8: AddLayer(); break;
      case 9: RemoveLayer(); break;
      case 10: MoveLayer(); break;
      case 11: Pick(3) ? Select() : Deselect(); break;
      default: MakeCurrent(Pick(int32_t(view_.Layers().size()))); break;
    }
    Compare(step);
  }

 private:
  int32_t Pick(int32_t count) { return std::uniform_int_distribution<int32_t>(0, count - 1)(random_); }
  TIELayerId NewId() {
    TIELayerId id{};
    ++lastId_;
    std::copy_n(reinterpret_cast<const uint8_t*>(&lastId_), sizeof lastId_, id.begin());
    id[15] = 0x5A;
    return id;
  }
  TIEBitmap* Current() { return view_.Layers()[view_.CurrentLayer()].bitmap.get(); }
  void PlaceInStore(TIEBitmap& bitmap) {
    if (store_ != TPixelStore::Platform) return;
    bitmap.SetLocation(ieTBitmap);
    ASSERT_EQ(bitmap.Location(), ieTBitmap);
  }
  // As a real view does: the current layer chosen, its followers told.
  void MakeCurrent(int32_t index) { view_.SetCurrent(std::clamp(index, 0, int32_t(view_.Layers().size()) - 1)); }

  // A box, or a scattering of pixels, of the current picture: the fill and the grey
  // conversion then change only what it covers.
  void Select() {
    TIEBitmap* picture = Current();
    const int32_t w = picture->Width(), h = picture->Height();
    view_.selection.Allocate(w, h, Pick(2) ? 1 : 8);
    if (Pick(2)) {
      const int32_t x1 = Pick(w), y1 = Pick(h), x2 = x1 + Pick(w - x1), y2 = y1 + Pick(h - y1);
      for (int32_t y = y1; y <= y2; ++y)
        for (int32_t x = x1; x <= x2; ++x) view_.selection.SetPixel(x, y, 255);
    } else {
      for (int32_t i = 1 + Pick(w * h); i > 0; --i) view_.selection.SetPixel(Pick(w), Pick(h), 1 + Pick(255));
    }
    view_.selection.SyncBoundingBox();
    view_.hasSelection = true;
  }
  void Deselect() {
    view_.selection.Clear();
    view_.hasSelection = false;
  }

  void Edit() {
    TIEBitmap* picture = Current();
    const TIELayerId layer = view_.GetLayerId(view_.CurrentLayer());
    const std::string before = PictureBytes(picture);
    bool saves = Snapshots(before);
    switch (Pick(7)) {
      case 0:
        proc_.FillRGB(TRGB{uint8_t(Pick(256)), uint8_t(Pick(256)), uint8_t(Pick(256))});
        break;
      case 1:
        proc_.ConvertToGray();
        break;
      case 2:
        proc_.ConvertTo(Pick(2) ? 16 : 2, Pick(2) == 0);
        break;
      case 3: {
        const double angles[] = {90, 180, 270, 30, -45, 12.5};
        proc_.Rotate(TIEDegrees(angles[Pick(6)]), Pick(2) == 0, TRotateQuality(Pick(3)), 0x203040);
        break;
      }
      case 4: {
        const int32_t w = 2 + Pick(8), h = 2 + Pick(8);
        // A resize to the present size does nothing and saves no entry.
        saves = saves && (w != picture->Width() || h != picture->Height());
        proc_.ImageResize(w, h, TIEHorizontalAlign(Pick(3)), TIEVerticalAlign(Pick(3)), 255);
        break;
      }
      default: {
        // Now and then a larger picture: snapshots of other sizes share the temporary file.
        const int32_t most = Pick(8) ? 9 : 70;
        const int32_t w = 2 + Pick(most - 1), h = 2 + Pick(most - 1);
        // A resample to the present size does nothing and saves no entry.
        saves = saves && (w != picture->Width() || h != picture->Height());
        proc_.Resample(w, h, TResampleFilter(rfTriangle + Pick(rfProjectWB - rfTriangle + 1)));
        break;
      }
    }
    if (saves) Push(undo_, {layer, before});
    model_[layer] = PictureBytes(Current());
  }
  void Push(std::vector<TModelEntry>& stack, TModelEntry entry) {
    while (!stack.empty() && int32_t(stack.size()) >= limit_) stack.erase(stack.begin());
    stack.push_back(std::move(entry));
  }
  bool LayerExists(const TIELayerId& id) { return model_.count(id) > 0; }

  // The entry `position` steps below the newest goes back into its layer when that layer
  // lives; with `saveRedo`, the layer's present picture is pushed for a redo first.
  bool RestoreInModel(std::vector<TModelEntry>& stack, int32_t position, bool saveRedo) {
    if (position < 0 || position >= int32_t(stack.size())) return false;
    const TModelEntry entry = stack[stack.size() - 1 - size_t(position)];
    if (!LayerExists(entry.layer)) return false;
    if (saveRedo && Snapshots(model_[entry.layer])) Push(redo_, {entry.layer, model_[entry.layer]});
    model_[entry.layer] = entry.picture;
    return true;
  }

  void Undo() {
    const bool expected = RestoreInModel(undo_, 0, true);
    const bool answered = proc_.Undo(true);
    EXPECT_EQ(answered, expected) << "undo";
    proc_.ClearOneUndo();
    if (!undo_.empty()) undo_.pop_back();
  }
  // An entry anywhere on the stack (or just past it), with or without a redo entry; the entry
  // stays, or is dropped as a history list drops the step it went back to.
  void UndoAt() {
    const int32_t position = Pick(int32_t(undo_.size()) + 1);
    const bool saveRedo = Pick(2) == 0;
    const bool expected = RestoreInModel(undo_, position, saveRedo);
    const bool answered = proc_.UndoAt(position, saveRedo);
    EXPECT_EQ(answered, expected) << "undo at " << position;
    if (Pick(2) && position < int32_t(undo_.size())) {
      proc_.DeleteUndoAt(position);
      undo_.erase(undo_.end() - 1 - position);
    }
  }
  void RedoAt() {
    const int32_t position = Pick(int32_t(redo_.size()) + 1);
    const bool expected = RestoreInModel(redo_, position, false);
    const bool answered = proc_.RedoAt(position);
    EXPECT_EQ(answered, expected) << "redo at " << position;
  }
  void Redo() {
    bool expected = false;
    if (!redo_.empty()) {
      const TModelEntry& entry = redo_.back();
      if (LayerExists(entry.layer)) {
        expected = true;
        model_[entry.layer] = entry.picture;
      }
    }
    const bool answered = proc_.Redo();
    EXPECT_EQ(answered, expected) << "redo";
    proc_.ClearOneRedo();
    if (!redo_.empty()) redo_.pop_back();
  }
  void AddLayer() {
    if (view_.Layers().size() >= 6) return;
    TFakeLayer& layer = view_.AddLayer(2 + Pick(8), 2 + Pick(8), ie24RGB);
    layer.id = NewId();
    FillPicture(*layer.bitmap, false);
    PlaceInStore(*layer.bitmap);
    model_[layer.id] = PictureBytes(layer.bitmap.get());
  }
  void RemoveLayer() {
    auto& layers = view_.Layers();
    if (layers.size() < 2) return;
    const int32_t index = Pick(int32_t(layers.size()));
    const int32_t current = view_.CurrentLayer();
    model_.erase(layers[index].id);
    // The followers hear of the new current layer before the removed one is freed.
    TFakeLayer leaving = std::move(layers[index]);
    layers.erase(layers.begin() + index);
    MakeCurrent(current > index ? current - 1 : current);
  }
  void MoveLayer() {
    auto& layers = view_.Layers();
    const int32_t from = Pick(int32_t(layers.size())), to = Pick(int32_t(layers.size()));
    const TIELayerId current = view_.GetLayerId(view_.CurrentLayer());
    TFakeLayer moving = std::move(layers[from]);
    layers.erase(layers.begin() + from);
    layers.insert(layers.begin() + to, std::move(moving));
    // The current layer stays the same layer, at its new place.
    for (int32_t i = 0; i < int32_t(layers.size()); ++i)
      if (layers[i].id == current) MakeCurrent(i);
  }

  void Compare(int32_t step) {
    ASSERT_EQ(view_.Layers().size(), model_.size()) << "step " << step;
    for (auto& layer : view_.Layers()) {
      ASSERT_TRUE(LayerExists(layer.id)) << "step " << step;
      // An edit or an undo changes the pixels, never where the layer keeps them.
      ASSERT_EQ(layer.bitmap->Location(), store_ == TPixelStore::Platform ? ieTBitmap : ieMemory)
          << "step " << step << ": layer " << int(layer.id[0]) << " left its pixel store";
      // Compared whole, reported short: the pictures' bytes would fill the log.
      ASSERT_TRUE(PictureBytes(layer.bitmap.get()) == model_[layer.id])
          << "step " << step << ": layer " << int(layer.id[0]) << " differs from the model";
    }
    ASSERT_EQ(proc_.UndoCount(), int32_t(undo_.size())) << "step " << step;
    ASSERT_EQ(proc_.RedoCount(), int32_t(redo_.size())) << "step " << step;
    // Snapshots in files share one file, there while any of them lives; none in memory.
    if (step % 50 == 0) {
      const bool filesLive = location_ == ieFile && !(undo_.empty() && redo_.empty());
      ASSERT_EQ(TempFiles(), filesLive ? 1u : 0u) << "step " << step << ": temporary files";
    }
  }
  size_t TempFiles() const {
    size_t count = 0;
    std::error_code failed;
    for (auto it = std::filesystem::directory_iterator(tempFolder_.UnixPath(), failed);
         !failed && it != std::filesystem::directory_iterator(); it.increment(failed))
      ++count;
    return count;
  }

  std::mt19937 random_;
  TPixelStore store_;
  TIELocation location_;
  // The snapshots' own temporary folder, which outlives them.
  TestTempFolder tempFolder_;
  std::string savedTempFolder_;
  TFakeView view_;
  TImageProc proc_{nullptr};
  int32_t limit_ = 1;
  uint32_t lastId_ = 0;
  std::map<TIELayerId, std::string> model_;
  std::vector<TModelEntry> undo_, redo_;
};

// Runs one history to its last step or its first difference from the model.
void RunHistory(const THistoryRun& run) {
  SCOPED_TRACE(Describe(run) + " (replay: MERGEON_UNDO_HISTORY_SEED=" + std::to_string(run.seed) + ")");
  TUndoHistory history(run.seed, run.store, run.snapshots);
  for (int32_t step = 0; step < run.steps; ++step) {
    history.Step(step);
    if (::testing::Test::HasFailure()) return;
  }
}

// Every store with every snapshot location, for one seed.
void RunSeedEverywhere(uint32_t seed, int32_t steps) {
  for (TPixelStore store : {TPixelStore::Own, TPixelStore::Platform})
    for (TIELocation snapshots : {ieMemory, ieFile}) {
      const THistoryRun run{seed, store, snapshots, steps};
      std::printf("undo history: %s\n", Describe(run).c_str());
      std::fflush(stdout);
      RunHistory(run);
      if (::testing::Test::HasFailure()) return;
    }
}

int32_t EnvironmentNumber(const char* name, int32_t otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? int32_t(std::strtol(value, nullptr, 10)) : otherwise;
}

}  // namespace

// Short seeds on both pixel stores, snapshots in memory and in the temporary file; or, by the
// environment, a long run of drawn seeds or the replay of one.
TEST(ProcUndoHistory, RandomEditsUndosAndLayerChangesAgreeWithTheModel) {
  const int32_t steps = EnvironmentNumber("MERGEON_UNDO_HISTORY_STEPS", 5000);
  if (std::getenv("MERGEON_UNDO_HISTORY_SEED")) {
    RunSeedEverywhere(uint32_t(std::strtoul(std::getenv("MERGEON_UNDO_HISTORY_SEED"), nullptr, 10)), steps);
    return;
  }
  if (const int32_t minutes = EnvironmentNumber("MERGEON_UNDO_HISTORY_MINUTES", 0); minutes > 0) {
    // A soak run, not a timed check: the time only bounds how many seeds are drawn.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(minutes);
    std::random_device source;
    int32_t seeds = 0;
    while (std::chrono::steady_clock::now() < end && !::testing::Test::HasFailure()) {
      RunSeedEverywhere(source(), steps);
      ++seeds;
    }
    std::printf("undo history: %d seeds\n", seeds);
    return;
  }
  const THistoryRun runs[] = {
      {1, TPixelStore::Own, ieMemory, 1000},     {2, TPixelStore::Own, ieFile, 600},
      {3, TPixelStore::Platform, ieMemory, 600}, {4, TPixelStore::Platform, ieFile, 600},
      {5, TPixelStore::Own, ieMemory, 1000},
  };
  for (const THistoryRun& run : runs) {
    RunHistory(run);
    if (::testing::Test::HasFailure()) return;
  }
}

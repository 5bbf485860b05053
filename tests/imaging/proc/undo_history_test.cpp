// Seeded random histories of image edits with undo and redo on a view of several layers, whose
// layers are added, removed, moved and made current between an edit and its undo. A model keeps
// every layer's picture by identifier and both stacks; after each step every layer and both
// stack sizes equal the model's, and each undo and redo answers as the model says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "imaging/proc/image_proc.h"
#include "tests/imaging/proc/fake_view.h"
#include "tests/imaging/proc/proc_test_support.h"
#include "tests/support/ie_bitmap_checks.h"

using namespace imaging;
using namespace proc_test;
using ie_bitmap_test::PictureBytes;

namespace {

// One entry of the model's stacks: the layer it names and the picture it gives back.
struct TModelEntry {
  TIELayerId layer;
  std::string picture;
};

class TUndoHistory {
 public:
  TUndoHistory(uint32_t seed, TIELocation location) : random_(seed), view_(5, 4, ie24RGB) {
    limit_ = std::uniform_int_distribution<int32_t>(1, 4)(random_);
    view_.Layers()[0].id = NewId();
    FillPicture(*view_.Layers()[0].bitmap, false);
    for (int i = 0; i < 2; ++i) AddLayer();
    proc_.SetAttachedImage(&view_);
    proc_.SetAutoUndo(true);
    proc_.SetUndoLimit(limit_);
    proc_.SetUndoLocation(location);
    for (auto& layer : view_.Layers()) model_[layer.id] = PictureBytes(layer.bitmap.get());
  }

  // One random step, then the view and the stacks compared with the model.
  void Step(int32_t step) {
    const int32_t kind = std::uniform_int_distribution<int32_t>(0, 9)(random_);
    switch (kind) {
      case 0: case 1: case 2: Edit(); break;
      case 3: case 4: Undo(); break;
      case 5: Redo(); break;
      case 6: AddLayer(); break;
      case 7: RemoveLayer(); break;
      case 8: MoveLayer(); break;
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
  // As a real view does: the current layer chosen, its followers told.
  void MakeCurrent(int32_t index) { view_.SetCurrent(std::clamp(index, 0, int32_t(view_.Layers().size()) - 1)); }

  void Edit() {
    TIEBitmap* picture = Current();
    const TIELayerId layer = view_.GetLayerId(view_.CurrentLayer());
    const std::string before = PictureBytes(picture);
    bool saves = true;
    switch (Pick(3)) {
      case 0:
        proc_.FillRGB(TRGB{uint8_t(Pick(256)), uint8_t(Pick(256)), uint8_t(Pick(256))});
        break;
      case 1:
        proc_.ConvertToGray();
        break;
      default: {
        const int32_t w = 2 + Pick(8), h = 2 + Pick(8);
        // A resample to the present size does nothing and saves no entry.
        saves = w != picture->Width() || h != picture->Height();
        proc_.Resample(w, h, rfTriangle);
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

  void Undo() {
    bool expected = false;
    if (!undo_.empty()) {
      const TModelEntry& entry = undo_.back();
      if (LayerExists(entry.layer)) {
        expected = true;
        Push(redo_, {entry.layer, model_[entry.layer]});
        model_[entry.layer] = entry.picture;
      }
    }
    const bool answered = proc_.Undo(true);
    EXPECT_EQ(answered, expected) << "undo";
    proc_.ClearOneUndo();
    if (!undo_.empty()) undo_.pop_back();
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
      // Compared whole, reported short: the pictures' bytes would fill the log.
      ASSERT_TRUE(PictureBytes(layer.bitmap.get()) == model_[layer.id])
          << "step " << step << ": layer " << int(layer.id[0]) << " differs from the model";
    }
    ASSERT_EQ(proc_.UndoCount(), int32_t(undo_.size())) << "step " << step;
    ASSERT_EQ(proc_.RedoCount(), int32_t(redo_.size())) << "step " << step;
  }

  std::mt19937 random_;
  TFakeView view_;
  TImageProc proc_{nullptr};
  int32_t limit_ = 1;
  uint32_t lastId_ = 0;
  std::map<TIELayerId, std::string> model_;
  std::vector<TModelEntry> undo_, redo_;
};

}  // namespace

// Three seeds keep their snapshots in memory, one in temporary files (each snapshot a file of
// its own, the slower store).
TEST(ProcUndoHistory, RandomEditsUndosAndLayerChangesAgreeWithTheModel) {
  struct TRun {
    uint32_t seed;
    TIELocation location;
    int32_t steps;
  };
  const TRun runs[] = {{1, ieMemory, 1000}, {2, ieMemory, 1000}, {3, ieMemory, 1000}, {4, ieFile, 400}};
  for (const TRun& run : runs) {
    SCOPED_TRACE("seed " + std::to_string(run.seed) +
                 (run.location == ieFile ? ", snapshots in files" : ", snapshots in memory"));
    TUndoHistory history(run.seed, run.location);
    for (int32_t step = 0; step < run.steps; ++step) {
      history.Step(step);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

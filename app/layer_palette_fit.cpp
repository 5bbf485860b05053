#include "app/layer_palette_fit.h"

#include <algorithm>

namespace app {

void TLayerPaletteFit::Record(const std::array<TSlot, 3>& slots, int paletteHeight) {
  slots_ = slots;
  for (size_t i = 0; i < slots.size(); ++i) {
    const TSlot& slot = slots[i];
    designed_[i] = {slot.group->Top(), slot.group->Height(), slot.frame->Height(), slot.thumbnail->Height(),
                    slot.load->Top()};
  }
  const TSlot& last = slots.back();
  bottomMargin_ = std::max(0, paletteHeight - (last.group->Top() + last.group->Height()));
  recorded_ = true;
}

void TLayerPaletteFit::Fit(int paletteHeight) {
  if (!recorded_) return;
  const TDesigned& last = designed_.back();
  const int needed = last.top + last.height + bottomMargin_;
  int shrink = 0;
  if (paletteHeight < needed) {
    const int slotCount = static_cast<int>(designed_.size());
    // A thumbnail smaller than a third of its designed height shows too little to tell pictures
    // apart: below that the palette is cut as it was before.
    const int thumbnail = designed_[0].thumbnailHeight;
    shrink = std::min((needed - paletteHeight + slotCount - 1) / slotCount, thumbnail - thumbnail / 3);
  }
  // Thumbnails as small as they go and the column still taller than the palette (at 288 dpi on a
  // 1080-line screen the Mask group's frame reached 10 px below it): the groups draw closer,
  // each gap between two of them giving up to half of itself.
  const int groups = static_cast<int>(designed_.size());
  const int overflow = last.top + last.height - shrink * groups - paletteHeight;
  std::array<int, 3> closer{};
  for (int i = 1, left = std::max(0, overflow); i < groups && left > 0; ++i) {
    const TDesigned& before = designed_[size_t(i - 1)];
    const int gap = designed_[size_t(i)].top - (before.top + before.height);
    closer[size_t(i)] = std::min(left, std::max(0, gap / 2));
    left -= closer[size_t(i)];
  }
  int drawnUp = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const TSlot& slot = slots_[i];
    const TDesigned& designed = designed_[i];
    drawnUp += closer[i];
    const int above = shrink * static_cast<int>(i) + drawnUp;
    slot.group->SetBounds(slot.group->Left(), designed.top - above, slot.group->Width(), designed.height - shrink);
    slot.frame->SetHeight(designed.frameHeight - shrink);
    slot.thumbnail->SetHeight(designed.thumbnailHeight - shrink);
    slot.load->SetTop(designed.buttonTop - shrink);
    slot.edit->SetTop(designed.buttonTop - shrink);
  }
}

}  // namespace app

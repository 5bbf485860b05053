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
    const int groups = static_cast<int>(designed_.size());
    // A thumbnail smaller than a third of its designed height shows too little to tell pictures
    // apart: below that the palette is cut as it was before.
    const int thumbnail = designed_[0].thumbnailHeight;
    shrink = std::min((needed - paletteHeight + groups - 1) / groups, thumbnail - thumbnail / 3);
  }
  for (size_t i = 0; i < slots_.size(); ++i) {
    const TSlot& slot = slots_[i];
    const TDesigned& designed = designed_[i];
    const int above = shrink * static_cast<int>(i);
    slot.group->SetBounds(slot.group->Left(), designed.top - above, slot.group->Width(), designed.height - shrink);
    slot.frame->SetHeight(designed.frameHeight - shrink);
    slot.thumbnail->SetHeight(designed.thumbnailHeight - shrink);
    slot.load->SetTop(designed.buttonTop - shrink);
    slot.edit->SetTop(designed.buttonTop - shrink);
  }
}

}  // namespace app

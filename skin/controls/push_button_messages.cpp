/*
 * Message steps that the two skinned push buttons share. PushButtonCommand sends the common skin
 * commands through AnswerSkinCommand and sorts the remaining alpha commands by their code.
 * PushButtonHover and PushButtonReleased set the link's hover and staleness flags, then start a
 * fade. Each function takes the caller's fade timer by reference, so the fade helpers act on the
 * caller's own pointer.
 */
#include "skin/controls/push_button_messages.h"

#include "skin/engine/window_messages.h"

namespace skin {

bool PushButtonCommand(vcl::TControl* button, vcl::TMessage& message, TsFadeTimer*& timer, TsCommonData* link,
                       TacButtonRegion& region, const std::function<void()>& prepareCache,
                       TSkinNewsSteps skinSet, TSkinNewsSteps skinRemoved) {
  if (IsCommonSkinCommand(message))
    return AnswerSkinCommand(button, message, link,
                             {.SkinSet = std::move(skinSet),
                              .SkinRemoved = std::move(skinRemoved),
                              .SkinRefresh = {.Before = [&](bool) { StopFadeTimer(timer, link); },
                                              .After = [&](bool) {
                                                // A refresh marks the region stale before the
                                                // repaint, so the region is rebuilt for the new
                                                // look.
                                                region.Stale = true;
                                                button->Repaint();
                                                return true;
                                              }}});
  switch (AlphaCommand(message)) {
    case cmdStopFade:
      StopFadeTimer(timer, link);
      return true;
    // Painting into the cache and a fade frame do their work and then break, so false is returned
    // and the caller still handles the message.
    case cmdPaintToCache:
      prepareCache();
      break;
    case cmdFadeFrame:
      region.Drop();
      break;
  }
  return false;
}

bool PushButtonHover(vcl::TControl* button, TsCommonData* link, bool entered, const vcl::TNotifyEvent& handler,
                     TsFadeTimer*& timer, TacAnimatEvents events) {
  // These cases return true without calling the handler: a disabled button, the designer, and an
  // enter while MouseOver is already set. A leave is never skipped as a repeat.
  if (!button->Enabled() || IsDesigning(button) || (entered && link->MouseOver)) return true;
  // The handler may free the button, and the member it was read from.
  if (!vcl::FireEventWatching(handler, {button->AliveFlag()}, button)) return false;
  // The hover flag changes only after the handler has run and the button is known to be alive.
  link->MouseOver = entered;
  link->CacheStale = false;
  FadeOnEvent(timer, link, events, entered ? aeMouseEnter : aeMouseLeave, false);
  return true;
}

void PushButtonReleased(vcl::TWinControl* button, TsFadeTimer*& timer, TsCommonData* link, TacButtonRegion& region,
                        TacAnimatEvents events) {
  ShowPressBeforeRelease(timer, link, button);
  link->UpdatePending = false;
  region.Stale = true;
  link->CacheStale = false;
  FadeOnEvent(timer, link, events, aeMouseUp, true);
}

}  // namespace skin

#include "tests/session/session.h"

#include <cstdio>
#include <utility>

#include "vcl/controls/application.h"
#include "vcl/runtime/threads.h"
#include "vcl/runtime/win.h"

namespace session {

namespace {

// Tells the session when a component it holds is freed, by a handler or by its form.
class TFreeWatch : public vcl::TComponent {
 public:
  explicit TFreeWatch(TSession* session) : vcl::TComponent(nullptr), session_(session) {}
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override {
    vcl::TComponent::Notification(component, operation);
    if (operation != vcl::opRemove) return;
    if (component == session_->view) session_->view = nullptr;
    if (component == session_->navigator) {
      session_->navigator = nullptr;
      session_->navigatorLinked = false;
    }
    if (component == session_->vect) session_->vect = nullptr;
    if (component == session_->grid) session_->grid = nullptr;
    if (component == session_->form.get()) {
      // A form freed by someone else: the session lets go of it without freeing it again.
      (void)session_->form.release();
      session_->view = session_->navigator = nullptr;
      session_->vect = nullptr;
      session_->grid = nullptr;
    }
  }

 private:
  TSession* session_;
};

}  // namespace

void TSession::MakeMissing() {
  // The handlers of the components that stay would otherwise act while the form is remade.
  const std::map<size_t, size_t> on = std::exchange(handlersOn, {});
  if (!freeWatch) freeWatch = std::make_unique<TFreeWatch>(this);
  vcl::TComponent* watch = freeWatch.get();
  if (!form) {
    form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(20, 20, 920, 700);
    form->SetCaption("A session of the image library");
    form->FreeNotification(watch);
  }
  if (!view) {
    view = new imaging::TImageView(form.get());
    view->SetParent(form.get());
    view->FreeNotification(watch);
  }
  if (!navigator) {
    navigator = new imaging::TImageView(form.get());
    navigator->SetParent(form.get());
    navigator->FreeNotification(watch);
  }
  if (!vect) {
    vect = new imaging::TImageVect(form.get());
    vect->SetParent(form.get());
    vect->FreeNotification(watch);
  }
  if (!grid) {
    grid = new imaging::TImageMView(form.get());
    grid->SetParent(form.get());
    grid->SetThreadPoolSize(2);
    grid->FreeNotification(watch);
  }
  LayOut();
  if (!form->Visible()) form->Show();
  handlersOn = on;
}

void TSession::LayOut() {
  const int32_t w = form->ClientWidth(), h = form->ClientHeight();
  const int32_t left = std::max(40, w * 52 / 100), top = std::max(40, h / 2);
  if (view) view->SetBounds(0, 0, left - 4, top - 4);
  if (navigator) navigator->SetBounds(left, 0, std::max(20, (w - left) / 2), std::max(20, top / 2));
  if (vect) vect->SetBounds(0, top, left - 4, std::max(20, h - top));
  if (grid) grid->SetBounds(left, top / 2 + 4, std::max(20, w - left), std::max(20, h - top / 2 - 4));
}

std::vector<imaging::TImageView*> TSession::Views() const {
  std::vector<imaging::TImageView*> views;
  for (imaging::TImageView* v : {view.get(), navigator.get(), static_cast<imaging::TImageView*>(vect.get())})
    if (v) views.push_back(v);
  return views;
}

TSession::~TSession() {
  handlersOn.clear();
  FreeAll();
}

void TSession::FreeAll() {
  form.reset();
  view = navigator = nullptr;
  vect = nullptr;
  grid = nullptr;
  navigatorLinked = false;
}

void TSession::Settle() {
  for (int round = 0; round < 20000; ++round) {
    vcl::Application->ProcessMessages();
    vcl::CheckSynchronize();
    bool busy = false;
    if (grid) {
      grid->ProcessFinishedJobs();
      // A failed image's handler may have freed the grid as its job was handed over.
      if (grid) busy = grid->JobCount() > 0 || grid->PendingStoreCount() > 0;
    }
    for (imaging::TImageView* v : Views())
      if (v->Transitions() && v->Transitions()->Running()) busy = true;
    if (!busy) {
      // Once more: a paint the last messages asked for may request loads of its own.
      vcl::Application->ProcessMessages();
      if (!grid || (grid->JobCount() == 0 && grid->PendingStoreCount() == 0)) return;
    }
    ::Sleep(1);
  }
  Fault("the grid's loads or a transition did not settle within 20000 rounds");
}

// Printed as it happens too: a traced run goes on past it, and its record shows the fault in place.
void TSession::Fault(const std::string& what) {
  faults.push_back(Where() + ": " + what);
  std::printf("session: fault: %s\n", faults.back().c_str());
  std::fflush(stdout);
}

std::string TSession::Where() const {
  return "seed " + std::to_string(seed) + " step " + std::to_string(step) + " (" + action + ")";
}

}  // namespace session

// Docking: a control dragged with DragKind dkDock lands in a dock site (a windowed control with
// DockSite set) that offers itself under the pointer and accepts it; it becomes a child of the
// site at the dock rectangle, after its former site let it go. Dropped over no site, it floats:
// a form as a window of its own, another control in a floating form made for it.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "vcl/controls/application.h"
#include "vcl/controls/controls.h"
#include "vcl/controls/drag_objects.h"
#include "vcl/controls/drag_session.h"
#include "vcl/controls/floating_dock_form.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/exceptions.h"

namespace vcl {

namespace {
// The controls with DockSite set, in the order they became sites.
std::vector<TWinControl*> dockSites;

void RemoveDockSite(TWinControl* site) {
  dockSites.erase(std::remove(dockSites.begin(), dockSites.end(), site), dockSites.end());
}
}  // namespace

TWinControl* FindDockSiteAtPos(const TPoint& pos, TControl* client) {
  // OnGetSiteInfo may free its site, another site or the client: a site that went is passed
  // over (and dropped from those found), and the search ends once the client is gone.
  std::vector<std::pair<TWinControl*, std::shared_ptr<const bool>>> sites;
  for (TWinControl* site : dockSites) sites.emplace_back(site, site->AliveFlag());
  const std::shared_ptr<const bool> clientAlive = client->AliveFlag();
  std::vector<std::pair<TWinControl*, std::shared_ptr<const bool>>> found;
  auto* clientWindow = dynamic_cast<TWinControl*>(client);
  for (const auto& [site, alive] : sites) {
    if (!*alive || site == client || !site->Showing() || !site->Enabled() || !site->HandleAllocated()) continue;
    if (!IsWindowVisible(site->Handle())) continue;
    // A control cannot dock into itself or into one of its own children.
    if (clientWindow && clientWindow->ContainsControl(site)) continue;
    TRect influence{0, 0, 0, 0};
    bool canDock = true;
    site->GetSiteInfo(client, influence, pos, canDock);
    if (!*clientAlive) return nullptr;
    if (*alive && canDock && PtInRect(&influence, pos)) found.emplace_back(site, alive);
  }
  std::vector<TWinControl*> candidates;
  for (const auto& [site, alive] : found)
    if (*alive) candidates.push_back(site);
  // The sites that hold the window under the pointer come first (of sites on forms that
  // overlap, the one in front); of those, a site inside another site is the nearer one.
  TWinControl* hit = FindVCLWindow(pos);
  std::vector<TWinControl*> holdingHit;
  for (TWinControl* site : candidates)
    if (hit && site->ContainsControl(hit)) holdingHit.push_back(site);
  const std::vector<TWinControl*>& pool = holdingHit.empty() ? candidates : holdingHit;
  for (TWinControl* site : pool) {
    bool holdsAnother = std::any_of(pool.begin(), pool.end(),
                                    [site](TWinControl* other) { return other != site && site->ContainsControl(other); });
    if (!holdsAnother) return site;
  }
  return nullptr;
}

// ---- TControl ---------------------------------------------------------------------------------

void TControl::LeaveHostDockSite() {
  if (!hostDockSite_) return;
  auto& clients = hostDockSite_->dockClients_;
  clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
  hostDockSite_ = nullptr;
}

void TControl::Dock(TWinControl* newDockSite, const TRect& rect) {
  if (hostDockSite_ != newDockSite) {
    LeaveHostDockSite();
    if (newDockSite) newDockSite->dockClients_.push_back(this);
  }
  hostDockSite_ = newDockSite;
  controlState_.Include(csDocking);
  try {
    TRect place = rect;
    if (parent_ != newDockSite) SetParent(newDockSite);
    DoDock(newDockSite, place);
  } catch (...) {
    controlState_.Exclude(csDocking);
    throw;
  }
  controlState_.Exclude(csDocking);
}

void TControl::DoDock(TWinControl*, TRect& rect) { SetBoundsRect(rect); }

void TControl::CMFloat(TCMFloat& message) {
  TDragDockObject* source = message.DockSource();
  if (!source) return;
  const TRect rect = source->DockRect();
  if (auto* form = dynamic_cast<TCustomForm*>(this)) {
    // Out of its site the form's window was destroyed; a visible form shows again on its own.
    Dock(nullptr, rect);
    form->UpdateControlState();
    return;
  }
  // The floating form opens with its client area where the control was dropped; the drop the
  // drag sends next to its new target docks the control in it.
  auto host = std::make_unique<TFloatingDockForm>(Application);
  host->SetClientWidth(rect.right - rect.left);
  host->SetClientHeight(rect.bottom - rect.top);
  POINT client{0, 0};
  ::ClientToScreen(host->Handle(), &client);
  RECT frame{};
  GetWindowRect(host->Handle(), &frame);
  host->SetBounds(rect.left - (client.x - frame.left), rect.top - (client.y - frame.top), host->Width(),
                  host->Height());
  host->Show();
  source->SetDragTarget(host.get());
  source->SetDragHandle(host->Handle());
  host.release();  // the application owns it; it goes by itself once the control leaves it
}

// ---- TWinControl ------------------------------------------------------------------------------

void TWinControl::SetDockSite(bool value) {
  if (dockSite_ == value) return;
  dockSite_ = value;
  RemoveDockSite(this);
  if (value) dockSites.push_back(this);
}

TControl* TWinControl::DockClients(int index) const {
  if (index < 0 || index >= DockClientCount())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return dockClients_[static_cast<size_t>(index)];
}

// The docking handlers run through copies: a handler may free the site, and with it the event.
void TWinControl::GetSiteInfo(TControl* client, TRect& influenceRect, TPoint mousePos, bool& canDock) {
  RECT window{};
  GetWindowRect(Handle(), &window);
  influenceRect = window;
  InflateRect(&influenceRect, 10, 10);
  FireEvent(OnGetSiteInfo, this, client, influenceRect, mousePos, canDock);
}

void TWinControl::DockOver(TDragDockObject* source, int x, int y, TDragState state, bool& accept) {
  FireEvent(OnDockOver, this, source, x, y, state, accept);
}

void TWinControl::DockDrop(TDragDockObject* source, int x, int y) {
  if (Perform(CM_DOCKCLIENT, reinterpret_cast<WPARAM>(source), PointToLParam(x, y)) >= 0 && source->Control()) {
    TRect dest = source->DockRect();
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&dest), 2);
    WithAlignDisabled([&] { source->Control()->Dock(this, dest); });
  }
  FireEvent(OnDockDrop, this, source, x, y);
}

bool TWinControl::DoUnDock(TWinControl* newTarget, TControl* client) {
  bool allow = true;
  FireEvent(OnUnDock, this, client, newTarget, allow);
  return allow;
}

}  // namespace vcl

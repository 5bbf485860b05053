// The spellings of a handler call that tests/handler_call_sites_test.py must see, each in a
// function of its own (read as text only, never compiled).

void TFixture::Helper() { vcl::FireEvent(OnClick, this); }

void TFixture::Watching() {
  if (!vcl::FireEventWatching(owner_->OnChange, {AliveFlag(), owner_->AliveFlag()}, this)) return;
}

void TFixture::Saved() { FireEvent(saveFormShow_, sender); }

void TFixture::Plain() {
  if (OnPaint) OnPaint(this);
}

void TFixture::Copied() {
  TNotifyEvent handler = OnEnter;
}

void TFixture::Chosen() { vcl::FireEvent(entering ? OnMouseEnter : OnMouseLeave, this); }

void TFixture::Wrapped() {
  vcl::FireEvent(
      OnExit, this);
}

void TFixture::OnResize(int width) {}

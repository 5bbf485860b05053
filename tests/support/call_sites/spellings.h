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

void TFixture::Batch() {
  const bool lived = vcl::FireEventBatch(bitmap_->OnCombineRow, count,
      [&](const auto& combine) { return [&](std::ptrdiff_t i) { combine(row[i]); }; }, [&] { return Intact(); });
}

// A handler member of a class type that is no event slot: whatever it is handed to may call it.
class TCombineEvent {
 public:
  void operator()(int f, int& b) const;
};

struct TFixtureBitmap {
  TCombineEvent OnPixelCombine;
};

void TFixture::Handed() { TransferRect(dst_, bitmap_, bitmap_->OnPixelCombine); }

// Published members of class types that are no slot, named otherwise than On...: one by its
// member, one through a getter and a setter, whose member has a name of its own.
class TBlendEvent {
 public:
  void operator()(int f, int& b) const;
};

class TMixEvent {
 public:
  void operator()(int f, int& b) const;
};

struct TFixtureLayer {
  TBlendEvent BeforeBlend;
  const TMixEvent& GetOnMix() const { return mix_; }
  void SetOnMix(const TMixEvent& event) { mix_ = event; }
  TMixEvent mix_;
};

void Publish(TPublished& published) {
  published.Event("BeforeBlend", &TFixtureLayer::BeforeBlend)
      .Event("OnMix", &TFixtureLayer::GetOnMix, &TFixtureLayer::SetOnMix);
}

void TFixture::HandedPublished() { BlendRect(dst_, layer_->BeforeBlend); }

void TFixture::HandedThroughAGetter() { BlendRect(dst_, layer_->mix_); }

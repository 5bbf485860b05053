/*
 * Gives the grabber callback its COM identity and lifetime. It answers only for IUnknown and
 * ISampleGrabberCB, deletes itself when its count reaches zero, and hands each sample to its owner
 * unless Detach has cleared it.
 */
#include "imaging/acquire/sample_grabber_callback.h"

namespace imaging {

HRESULT STDMETHODCALLTYPE TIESampleGrabberCB::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISampleGrabberCB)) {
    *out = static_cast<ISampleGrabberCB*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TIESampleGrabberCB::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE TIESampleGrabberCB::SampleCB(double, IMediaSample* sample) {
  try {
    if (TIEDirectShow* owner = owner_.load()) owner->SampleArrived(sample);
  } catch (...) {
    // Nothing may unwind into the streaming thread.
  }
  return S_OK;
}

}  // namespace imaging

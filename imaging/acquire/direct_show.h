// A filter graph for three uses: capture from a video (and audio) input with preview, playback of
// a video file whose frames are read one by one, and DVD playback. Video goes to a window through
// the windowless mixing renderer or to a null renderer; a sample grabber taps frames as 24-bit
// RGB and tells a window about them by posted messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/io/video_notices.h"
#include "vcl/classes/stringlist.h"
#include "vcl/runtime/guarded_heap.h"
#include "vcl/runtime/system.h"
#include "vcl/runtime/win.h"

// The platform's message-cracker macros would rename methods of the graphics classes.
#define _INC_WINDOWSX
// The platform's A/W macro would rename the seeking interface's and the graph's time-format
// getters.
#undef GetTimeFormat
#include <dshow.h>
#include <qedit.h>

namespace imaging {

class TIEBitmap;

enum TIETimeFormat : uint8_t { ietfNone, ietfFrame, ietfSample, ietfField, ietfByte, ietfMediaTime };

// One capture capability of the input device.
class TIEVideoFormat : public vcl::TObject {
  VCL_CLASS(TIEVideoFormat, vcl::TObject)
  TIEVideoFormat() = default;
  std::string Format;
  int32_t BitRate = 0;
  std::string VideoStandards;
  int32_t MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
  int32_t GranularityX = 0, GranularityY = 0;
};

// The name of a video media subtype ("RGB24", "YUY2", ...); empty for one not in the table.
std::string IEVideoSubtypeName(const GUID& subtype);
// Copies a 24-bit frame of rows padded to 32 bits into a bitmap of its size: bottom-up rows for
// a positive DIB height, top-down rows for a negative one (its size is the absolute value).
void CopyVideoFrameRows(const uint8_t* rows, int32_t width, int32_t dibHeight, TIEBitmap* bitmap);
// The names of the set bits of an analog video standard mask, separated by one blank.
std::string IEVideoStandardNames(uint32_t mask);

// Small owning wrapper of a COM interface pointer.
template <class T>
class TComRef {
 public:
  TComRef() = default;
  TComRef(const TComRef&) = delete;
  TComRef& operator=(const TComRef&) = delete;
  ~TComRef() { Release(); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** put() {
    Release();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  void Reset(T* p) {
    if (p) p->AddRef();
    Release();
    p_ = p;
  }
  void Release() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  // Gives up the reference without releasing it.
  void Detach() { p_ = nullptr; }

 private:
  T* p_ = nullptr;
};

// Lets go of the clock a graph ran with, after the graph itself, without waiting for ever on
// its advise thread. A clock whose thread does not answer within a bound is kept (a small leak
// instead of a frozen caller). The reference is empty afterwards.
void ReleaseGraphClock(TComRef<IReferenceClock>& clock);

class TIESampleGrabberCB;
class TGraphThread;

class TIEDirectShow : public vcl::TObject, public TIEVideoNotifier {
  VCL_CLASS(TIEDirectShow, vcl::TObject)
  // A frame handler may free the graph's I/O object, and the graph with it: a guarded test run
  // makes a use of a freed graph fault.
  VCL_GUARDED_ALLOCATION
  TIEDirectShow();
  ~TIEDirectShow() override;

  // Builds the graph (the DVD graph when DVDPath is set); a graph built before is torn down
  // first, so that it cannot keep running and posting.
  void Connect();
  // Stops a running or paused graph and releases everything the graph building made; the
  // owner's inputs and compressors stay. Frame notices still queued for this object go. A
  // file's graph is run to the end of its streams first (see RunFileToEnd).
  void Disconnect();

  // The graph's own thread (TGraphThread): the calls that drive the graph (run, pause, stop,
  // state, seeking, events, the release of its parts) are made there, and a caller waits for
  // each no longer than the deadline. After one that did not return in time the graph is left
  // to that thread: the calls return at once, doing nothing, and what the graph is made of is
  // let go there once the platform lets the hung call return.
  // Makes `call` on the graph's thread (at once when already on it); false when it did not
  // return in time, or the graph was left before.
  bool CallOnGraphThread(const char* name, std::function<void()> call);
  // False once a call into the graph did not return in time.
  bool Answering() const;
  // Leaves the graph to its thread, which makes `last` once its call returns: for an owner
  // whose call into the graph holds this object.
  void LeaveToGraphThread(std::function<void()> last);
  bool Connected() const override { return static_cast<bool>(graph_); }
  // Whether the graph was given the source file (a file that cannot be played gets none).
  bool HasFileSource() const { return static_cast<bool>(fileSource_); }
  // Whether the source was refused before it was parsed, as a damaged file.
  bool SourceRefused() const { return sourceRefused_; }
  // Whether video reaches the sample grabber.
  bool GrabberConnected();
  // The type of a stream that some filter of the graph offers and nothing takes (a format no
  // installed decoder reads): its four-character code or its GUID, or the container a file's
  // bytes were recognised as when no parser took them; empty when every stream went somewhere
  // or the bytes are of no known container. Sound streams are left out: they are not rendered
  // on purpose.
  std::string UnrenderedStreamType();
  // The filter graph manager while connected.
  IGraphBuilder* FilterGraph() const { return graph_.get(); }

  void Run();
  void Pause();
  void Stop();
  // 0 stopped, 1 paused, 2 running; 0 without a graph.
  uint8_t GetState();
  void SetTimeFormat(TIETimeFormat format);
  TIETimeFormat GetTimeFormat();
  int64_t GetDuration();
  int64_t GetPosition();
  // Seeks and waits for the graph to settle, at most SettleTimeout milliseconds.
  void SetPosition(int64_t position);
  void GetVideoFormat(int32_t& width, int32_t& height, std::string& format);
  // The average time per frame in 100-nanosecond units, measured by playing when the format
  // does not tell it; 0 when the position does not move within SettleTimeout.
  int64_t GetFrameDuration();
  // The current frame into the bitmap; false when no frame could be taken.
  bool GrabFrame(TIEBitmap* bitmap);
  bool CopyGrabberFrame(const void* buffer, int32_t size, TIEBitmap* bitmap);

  void SetNotifyTarget(HWND window, UINT newFrameMessage, UINT eventMessage);
  HWND NotifyWindow() const { return notifyWindow_.load(); }
  UINT NewFrameMessage() const { return newFrameMessage_; }
  UINT EventMessage() const { return eventMessage_; }
  // Whether video is drawn into the notify window by the windowless renderer.
  bool WindowlessVideo() const { return static_cast<bool>(vmrControl_); }
  void SetVideoPosition(const RECT* source, const RECT* destination);
  void GetNativeVideoSize(int32_t& width, int32_t& height);
  void RepaintVideo(HWND window, HDC dc);

  // Owner-set inputs; held with a reference.
  void SetVideoInput(IBaseFilter* filter) { videoInput_.Reset(filter); }
  void SetAudioInput(IBaseFilter* filter) { audioInput_.Reset(filter); }
  void SetVideoCompressor(IBaseFilter* filter) { videoCompressor_.Reset(filter); }
  void SetAudioCompressor(IBaseFilter* filter) { audioCompressor_.Reset(filter); }

  // Whether a frame notice may be posted. The receiver calls FrameNoticeHandled after
  // handling one: only one notice is in flight at a time, however slowly it is handled.
  std::atomic<bool> NotificationsEnabled{true};
  void SetFrameNotices(bool enabled) override { NotificationsEnabled.store(enabled); }
  void FrameNoticeHandled() override { framePending_.store(false); }
  // Called by the grabber's callback on a streaming thread for every sample: offers it to the
  // frame capture, counts it and posts the new-frame notice.
  void SampleArrived(IMediaSample* sample);

  // Reading single frames. A seek lands on a key frame and the graph passes every frame from
  // there: the grabber keeps a copy of the last sample whose time range holds `position` (media
  // time) before one that starts after it (Holding until then, Held after; Passed when none
  // held it). Sample times count from the start of the segment a seek began, at
  // `segmentStart`; a sample without an end lasts `frameTime`.
  enum class TFrameCapture : uint8_t { Waiting, Holding, Held, Passed };
  void ArmFrameCapture(int64_t position, int64_t segmentStart, int64_t frameTime);
  // Reading by count where the source's times cannot be trusted: the grabber keeps the sample
  // `ordinal` places after the first one since the capture was armed (Held once the next one
  // comes or EndFrameCapture is called; Waiting while fewer came). A sample without an end
  // lasts `frameTime`. `onward` goes on counting from the last count armed, for a graph run on
  // without a seek; false (nothing armed) when that count has reached `ordinal` or there was none.
  bool ArmFrameCount(int64_t ordinal, int64_t frameTime, bool onward = false);
  // The samples seen since the capture was armed.
  int64_t CountedSamples();
  TFrameCapture FrameCaptureState();
  // At the end of the streams no later frame comes: a frame holding the position is kept.
  void EndFrameCapture();
  // The media times at which the first and the last sample seen since the capture was armed
  // start; -1 none.
  int64_t FirstSampleStart();
  int64_t LastSampleStart();
  // The media times at which the first samples seen since the capture was armed start, in the
  // order they came (at most kRecordedSampleStarts): the frame time where the format misstates it.
  static constexpr size_t kRecordedSampleStarts = 12;
  std::vector<int64_t> SampleStarts();
  // Lets the graph play to the end of its streams rather than to its duration, which may be an
  // estimate short of the end.
  void PlayToEnd();
  // The kept sample into the bitmap; false when none was kept.
  bool GrabCapturedFrame(TIEBitmap* bitmap);
  // Lets the graph run as fast as its filters go, with no clock to wait for: frames passed over
  // on the way to a position are not shown. Only while stopped.
  void RunWithoutClock();
  // Whether the running graph reached the end of its streams; waits up to `timeout` ms. For a
  // graph that tells no window of its events: it takes them itself.
  bool WaitForEnd(DWORD timeout);
  // Drops the events of earlier runs, before a run whose end WaitForEnd is to see.
  void DiscardEvents();
  // Samples the grabber has passed since the graph was built.
  uint64_t SampleCount() const { return sampleCount_.load(); }
  // Waits until the grabber passed a sample after the count `since`; false after `timeout` ms.
  bool WaitForSample(uint64_t since, DWORD timeout);

  std::u16string SourceFileName;
  std::u16string OutputFileName;
  std::u16string DVDPath;
  bool SampleGrabberEnabled = false;
  bool RenderToVMR = false;
  bool RenderAudio = false;
  uint8_t ClockKind = 0;
  int32_t ClockTolerance = -1;
  // Owner lists nothing in this system fills.
  vcl::TStringList VideoInputDevices, AudioInputDevices, VideoCodecs, AudioCodecs;
  std::vector<std::unique_ptr<TIEVideoFormat>> VideoFormats;
  vcl::TStringList VideoInputs;

  static constexpr DWORD SettleTimeout = 10000;

 private:
  void BuildGraph();
  // The platform does not free the pipeline of a file's graph released before its streams
  // ended (about two sockets and 40 KB a graph, paused, run or only built): the graph is run
  // from just before the end to it, its pictures passed to nobody, bounded by kEndOfFileTimeout.
  void RunFileToEnd();
  static constexpr DWORD kEndOfFileTimeout = 2000;
  // The sample grabber at 24-bit RGB with the callback; false when it cannot be made.
  bool AddSampleGrabber();
  // ArmFrameCapture with the capture's lock held.
  void ResetFrameCapture(int64_t position, int64_t segmentStart, int64_t frameTime);
  void BuildDVDGraph();
  void CreateVMR();
  void RouteCrossbar();
  void FillVideoFormats();
  void FillVideoInputs();
  void QueryControls();
  void RenderStream(const GUID* category, const GUID* type, IBaseFilter* source, IBaseFilter* intermediate,
                    IBaseFilter* sink);
  bool PackedDIBToBitmap(const uint8_t* dib, TIEBitmap* bitmap);
  bool AddNew(const CLSID& clsid, const char16_t* name, TComRef<IBaseFilter>& filter);
  void AddFilter(IBaseFilter* filter, const char16_t* name);

  std::unique_ptr<TGraphThread> graphThread_;
  bool oleInitialized_ = false;
  // The thread that initialised the platform's object library for this object.
  DWORD ownerThread_ = 0;
  bool sourceRefused_ = false;
  TComRef<IBaseFilter> colourConverter_, audioInput_, videoInput_, fileSource_, videoCompressor_, audioCompressor_;
  TComRef<IAMVideoCompression> videoCompression_;
  TComRef<IGraphBuilder> graph_;
  TComRef<ICaptureGraphBuilder2> builder_;
  TComRef<IMediaControl> control_;
  TComRef<IMediaSeeking> seeking_;
  TComRef<IMediaEventEx> events_;
  TComRef<IAMStreamConfig> streamConfig_;
  TComRef<IBaseFilter> crossbarFilter_, tunerFilter_;
  TComRef<IAMCrossbar> crossbar_;
  TComRef<IAMTVTuner> tuner_;
  TComRef<IVideoFrameStep> frameStep_;
  // The platform headers declare the analog decoder interface without its methods; nothing
  // here calls them, so it is held as what it is found as.
  TComRef<IUnknown> analogDecoder_;
  TComRef<IAMClockSlave> clockSlave_;
  TComRef<IBaseFilter> grabberFilter_;
  TComRef<ISampleGrabber> grabber_;
  TComRef<IBaseFilter> nullRenderer_, aviDecompressor_;
  TComRef<IBaseFilter> vmr_;
  TComRef<IVMRFilterConfig> vmrConfig_;
  TComRef<IVMRWindowlessControl> vmrControl_;
  TComRef<IReferenceClock> referenceClock_;
  TComRef<IBaseFilter> dvdNavigator_;
  TComRef<IDvdControl2> dvdControl_;
  TComRef<IDvdInfo2> dvdInfo_;
  // Read by the streaming threads; the owner changes it when the receiving window is remade.
  std::atomic<HWND> notifyWindow_{nullptr};
  UINT newFrameMessage_ = 0;
  UINT eventMessage_ = 0;
  std::atomic<bool> framePending_{false};
  std::atomic<uint64_t> sampleCount_{0};
  // The frame capture, shared with the streaming thread.
  std::mutex captureLock_;
  bool captureArmed_ = false;
  TFrameCapture capture_ = TFrameCapture::Waiting;
  // The sample to keep by count (-1: by time), and the samples seen since the capture was armed.
  int64_t captureOrdinal_ = -1, capturedSamples_ = 0;
  int64_t capturePosition_ = 0, captureSegmentStart_ = 0, captureFrameTime_ = 0, firstSampleStart_ = -1, lastSampleStart_ = -1;
  std::vector<uint8_t> capturedFrame_;
  std::vector<int64_t> sampleStarts_;
  // Callbacks given to the grabber; detached before the graph goes.
  std::vector<TIESampleGrabberCB*> callbacks_;
};

}  // namespace imaging

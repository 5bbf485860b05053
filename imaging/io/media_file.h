// What the I/O object needs of a video playback object to read single frames of a media file.
// The playback itself belongs to the acquisition library, which installs its factory here; the
// I/O object only turns the playback's durations into frames and asks for them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/runtime/system.h"
#include "vcl/runtime/win.h"

namespace imaging {

class TIEBitmap;

// A picture of an indexed file, in media time (100-nanosecond units, as the graph stamps it):
// where it starts, how long it is shown, and the start of the picture from which decoding must
// begin for it to come out whole.
struct TIEIndexedFrame {
  int64_t Start = 0;
  int64_t Length = 0;
  int64_t DecodeFrom = 0;
  // The coded data of a picture decoded for it (its own or one it may refer to) is broken: the
  // platform's decoder would fill the gap from another picture and show that as this one.
  bool Damaged = false;
};

class TIEMediaFile {
 public:
  virtual ~TIEMediaFile() = default;
  // Opens the file with frame grabbing on and pauses it; false when it cannot be played.
  virtual bool Open(const std::u16string& name) = 0;
  // The duration in media time (100-nanosecond units) and as the source counts frames (equal
  // to the media time when the source counts no frames).
  virtual int64_t MediaDuration() = 0;
  virtual int64_t FrameDuration() = 0;
  // The grabbed stream's average time per frame, in 100-nanosecond units (0: unknown).
  virtual int64_t AverageFrameTime() = 0;
  virtual void VideoSize(int32_t& width, int32_t& height) = 0;
  // Seeks to the media time and keeps the frame whose time range holds it; the frames that
  // end before it (from the key frame a seek lands on) are passed over. Some containers stamp
  // every frame later than the position that seeks it (an MP4 whose decoding order runs ahead
  // of its showing order): the frames are taken as counted from the first frame's time.
  virtual void Seek(int64_t position) = 0;
  // Seeks to the media time `from` and keeps the picture `ordinal` places after the first one
  // the graph gives from there: for a stream whose times after a seek cannot be trusted (an
  // MPEG-1 file), started where the caller knows which picture comes first; a picture without
  // an end lasts `frameTime`. False when the playback cannot count pictures; GrabFrame tells
  // whether one was kept.
  virtual bool SeekCounted(int64_t from, int64_t ordinal, int64_t frameTime) {
    (void)from;
    (void)ordinal;
    (void)frameTime;
    return false;
  }
  // The pictures the graph gives from the start of the file to the end of its streams, counted
  // by playing it all; -1 when it cannot tell. A decoder drops a picture it cannot decode.
  virtual int64_t PicturesToEnd(int64_t frameTime) {
    (void)frameTime;
    return -1;
  }
  // The file's pictures in presentation order, from its container's tables; null when the
  // container lays out none that this system reads (the frames are then counted from the
  // durations).
  virtual const std::vector<TIEIndexedFrame>* FrameIndex() { return nullptr; }
  // Seeks to the media time `from` and keeps the frame whose time range holds `position`,
  // passing over every picture before it: a read that must decode from further back than the
  // sync sample nearest its frame. A picture without an end lasts `frameTime`.
  virtual void SeekFrom(int64_t from, int64_t position, int64_t frameTime) {
    (void)from;
    (void)frameTime;
    Seek(position);
  }
  // The frame kept by the last seek into the bitmap; false when no frame held its position.
  virtual bool GrabFrame(TIEBitmap* target) = 0;
  // The media time at which the file's last frame starts, read by playing its tail from `from`
  // (the graph's duration may be an estimate, as of an MPEG stream); -1 when the tail gives none.
  // The playback learns here, too, how far the first frame's time lies from 0 (see Seek).
  virtual int64_t LastFrameStart(int64_t from) = 0;
  // Why the last Open or Seek failed, or that the graph stopped answering in any call since,
  // in words for a calling program; empty after success.
  virtual std::string FailureReason() = 0;
  virtual void Close() = 0;
};

// Makes the playback object of a media file; empty while no acquisition library is present.
using TIEMediaFileFactory = std::function<std::unique_ptr<TIEMediaFile>()>;
extern TIEMediaFileFactory IEMediaFileFactory;

// The acquisition objects of an I/O object, made by the acquisition library when it is
// installed: the service link (with the I/O object's progress routine) and the capture graph,
// and how the graph's notifications are pointed at a window.
class TImageIO;
struct TIEAcquisitionFactories {
  std::function<std::unique_ptr<vcl::TObject>(TImageIO& io)> Wia;
  std::function<std::unique_ptr<vcl::TObject>(TImageIO& io)> DirectShow;
  std::function<void(vcl::TObject& directShow, HWND window, UINT newFrameMessage, UINT eventMessage)> NotifyDirectShow;
};
extern TIEAcquisitionFactories IEAcquisitionFactories;

// The frames of a media file from its durations: the number of frames, the media time of one
// frame and the milliseconds per frame.
struct TIEMediaFrames {
  int64_t Count = 0;
  double Step = 0;
  double Delay = 0;
};
// A source that counts frames reports another duration in frames than in media time: that is
// the count. One that does not is divided by its average frame time, rounded: a frame of 30 or
// 29.97 fps lasts no whole number of 100 ns units, and the quotient cut down loses the last
// frame. The step is the average frame time (an estimated duration, as of an MPEG stream, would
// stretch a step shared out of it), else the duration shared out among the frames. A frame
// count of 0 gives no delay rather than a division by zero.
TIEMediaFrames MediaFrames(int64_t mediaDuration, int64_t frameDuration, int64_t averageFrameTime);
// The count settled by the start of the last frame the playback passed; the count from the
// durations when that is unknown (-1).
int64_t MediaFramesFromTail(const TIEMediaFrames& frames, int64_t lastStart);
// The media time a read of frame `index` seeks to: the middle of the frame, where rounding in
// either direction still lands inside it; the start of a lone frame.
int64_t MediaFrameMiddle(const TIEMediaFrames& frames, int32_t index);

}  // namespace imaging

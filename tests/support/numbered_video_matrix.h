// The rows of numbered videos a reader of media files is tried on, generated from axes rather
// than listed: codecs by the containers that take them, group layouts, rates, a single frame,
// and a second muxer (gst-launch-1.0) where it offers one.
// What each file must read as is not assumed from how it was written: ffmpeg's own decode of it
// is the truth (DecodedFrameNumbers).
#pragma once

#include <string>
#include <vector>

#include "tests/support/numbered_video.h"

namespace numbered_video {

// A video as one row writes it.
struct TVideoRow {
  TVideoRow() = default;
  TVideoRow(TVideoSpec written, std::string remuxedWith = std::string())
      : spec(std::move(written)), remux(std::move(remuxedWith)) {}
  TVideoSpec spec;
  // The input options of a second pass of ffmpeg that copies the file without decoding it
  // ("-ss 1.3": an edit list); none for the file as written.
  std::string remux;
  // When set, gst-launch-1.0 writes the file instead of ffmpeg, through this tail of its
  // pipeline (encoder and muxer, "vp8enc ! webmmux"); spec.codec and spec.options are then
  // only the row's name.
  std::string gstTail;
  // The axes' values the row stands for ("codec h264", "container mp4", "layout open", ...).
  std::vector<std::string> features;
  // A name for the test: letters, digits and underscores.
  std::string Name() const;
};

// Writes the row's file to `unixPath` (through `unixPath` + ".written.EXT" when it is copied
// again); false (with the tool's words in `error`) when it cannot, or the tool is missing.
bool WriteVideoRow(const TVideoRow& row, const std::string& unixPath, std::string* error = nullptr);

// Whether the machine has what the row needs: ffmpeg's encoder, or gst-launch-1.0.
bool CanWriteVideoRow(const TVideoRow& row);

// Every row of the axes' cross product (codecs by their containers, by group layout, by rate,
// each also as one frame; the second muxer's rows by rate).
std::vector<TVideoRow> EveryVideoRow();

// A seeded choice of rows holding every value of every axis at least once: what a run of the
// whole suite reads. MERGEON_VIDEO_MATRIX=all gives every row instead.
std::vector<TVideoRow> VideoMatrixRows(unsigned seed);

}  // namespace numbered_video

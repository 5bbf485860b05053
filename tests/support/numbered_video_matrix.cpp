#include "tests/support/numbered_video_matrix.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>

#include "tests/support/file_helpers.h"

namespace numbered_video {

namespace {

// How a codec lays out its groups of pictures, as ffmpeg options; in the containers listed, or
// every container of its codec when none is.
struct TGroupLayout {
  const char* name;
  const char* options;
  std::vector<std::string> containers = {};
  bool TakenBy(const std::string& container) const {
    return containers.empty() || std::find(containers.begin(), containers.end(), container) != containers.end();
  }
};

struct TCodecAxis {
  const char* name;
  const char* encoder;
  const char* options;
  std::vector<TGroupLayout> layouts;
  // The containers that take the codec, by extension.
  std::vector<const char*> containers;
};

// Which codec each container takes, and the layouts each codec offers.
const std::vector<TCodecAxis>& CodecAxes() {
  static const std::vector<TCodecAxis> axes = {
      {"mpeg1", "mpeg1video", "-q:v 2",
       {{"closed", "-g 12 -bf 0"}, {"bframes", "-g 12 -bf 2"}, {"intra", "-g 1"}},
       {"mpg", "mpeg", "m1v"}},
      // B pictures make open groups (the first shown refer to the group before) unless the
      // groups are closed; interlaced pictures are coded as frames.
      {"mpeg2", "mpeg2video", "-q:v 2",
       {{"closed", "-g 12 -bf 0"},
        {"bframes", "-g 12 -bf 2"},
        {"closedbframes", "-g 12 -bf 2 -flags +cgop -sc_threshold 1000000000"},
        {"intra", "-g 1"},
        {"interlaced", "-g 12 -bf 2 -flags +ildct+ilme -top 1"}},
       {"mpg", "vob", "m2v"}},
      {"h264", "libx264", "-pix_fmt yuv420p -crf 12",
       {{"closed", "-g 12 -bf 0"},
        {"bframes", "-g 12 -bf 2"},
        {"intra", "-g 1"},
        {"default", ""},
        // Open groups: I-pictures that are no IDR, with B-pictures before them in showing
        // order that refer to the group before.
        {"open", "-bf 3 -b_strategy 0 -x264-params open-gop=1:keyint=12:min-keyint=12:scenecut=0:b-pyramid=normal"},
        // Interlaced pictures, each field pair one frame.
        {"interlaced_tff", "-g 12 -flags +ilme+ildct -top 1"},
        {"interlaced_bff", "-g 12 -flags +ilme+ildct -top 0"}},
       {"mp4", "mkv", "mov"}},
      {"vp8", "libvpx", "-b:v 400k", {{"closed", "-g 12"}, {"intra", "-g 1"}, {"default", ""}}, {"webm", "mkv"}},
      {"vp9", "libvpx-vp9", "-b:v 400k", {{"closed", "-g 12"}, {"intra", "-g 1"}, {"default", ""}}, {"webm", "mkv"}},
      {"theora", "libtheora", "-q:v 8", {{"closed", "-g 12"}, {"intra", "-g 1"}, {"default", ""}}, {"ogv"}},
      {"mjpeg", "mjpeg", "-q:v 2 -pix_fmt yuvj420p", {{"intra", ""}}, {"avi"}},
      {"wmv2", "wmv2", "-q:v 2", {{"closed", "-g 12"}, {"intra", "-g 1"}, {"default", ""}}, {"wmv"}},
  };
  return axes;
}

const std::vector<TVideoRate>& RateAxis() {
  static const std::vector<TVideoRate> rates = {{24000, 1001}, {25, 1}, {30000, 1001}, {30, 1}, {60, 1}};
  return rates;
}

// The second muxer: gst-launch-1.0's encoder and muxer for a codec and container.
struct TGstMuxer {
  const char* codec;
  const char* container;
  const char* tail;
  // The most frames a second the encoder takes (0: any).
  int32_t fastestRate = 0;
  // The seeded set holds a row of this writer, not only of some second muxer: its streams are
  // laid out unlike ffmpeg's (mpeg2enc's groups and packs).
  bool ownAxisValue = false;
};
const TGstMuxer kGstMuxers[] = {{"mjpeg", "avi", "jpegenc ! avimux"},
                                {"vp8", "webm", "vp8enc ! webmmux"},
                                {"vp8", "mkv", "vp8enc ! matroskamux"},
                                {"theora", "ogv", "theoraenc ! oggmux"},
                                {"h264", "mp4", "x264enc ! video/x-h264,profile=high ! h264parse ! mp4mux"},
                                {"h264", "mov", "x264enc ! h264parse ! qtmux"},
                                {"mpeg1", "mpg", "mpeg2enc ! mpegpsmux", 30, true},
                                {"mpeg2", "mpg", "mpeg2enc format=3 ! mpegpsmux", 30, true},
                                {"mpeg2", "m2v", "mpeg2enc format=3", 30, true}};

// Frames a row writes: three groups and a part, small pictures.
constexpr int32_t kMatrixFrames = 30, kMatrixWidth = 96, kMatrixHeight = 64;

// A variable rate as phones and screen recorders write it: the first ten frames 40 ms apart,
// the next ten 80 ms, the rest 120 ms; in the containers that keep each picture's time.
const char* const kVariableRateOptions =
    "-vf \"settb=1/1000,setpts='if(lt(N,10),N*0.04,if(lt(N,20),0.4+(N-10)*0.08,1.2+(N-20)*0.12))/TB'\" "
    "-fps_mode passthrough";
const char* const kVariableRateContainers[] = {"mp4", "mov", "mkv", "webm"};

// Copies that cut the start with an edit list: one starting inside a frame a few after its key
// frame. An edit starting inside a frame far past its key frame ("-ss 0.42" of these rows:
// ffmpeg shows 19 frames) is left out: the platform's parser ends its stream early (at the 15th
// picture, whether played from the start or sought), so the last frames are refused as "no
// frame at this position". An empty edit before the track ("-itsoffset 0.5") reads right and is
// a row of the hand-made table; as an axis its seeded damaged copy (a span of picture data
// overwritten) reads frames 10 and 11 as 4, the platform's decoder showing a picture they refer
// to in place of the damaged one, which no structure tells.
const char* const kEditCopies[] = {"-ss 0.13"};
const char* const kEditContainers[] = {"mp4", "mov"};

std::string RateName(const TVideoRate& rate) {
  return std::to_string(rate.num) + (rate.den == 1 ? "" : "_" + std::to_string(rate.den));
}

TVideoRow MatrixRow(const TCodecAxis& codec, const char* container, const std::string& layout,
                    const std::string& layoutOptions, const TVideoRate& rate, int32_t frames) {
  TVideoRow row;
  row.spec = TVideoSpec{container, codec.encoder, std::string(codec.options) + " " + layoutOptions,
                        kMatrixWidth, kMatrixHeight, rate, frames};
  row.features = {std::string("codec ") + codec.name, std::string("container ") + container, "layout " + layout,
                  "rate " + RateName(rate)};
  if (frames == 1) row.features.push_back("one frame");
  return row;
}

bool RunTool(const std::string& command, std::string* error) {
  std::string output;
  const bool ran = test_files::RunShell(command, &output) == 0;
  if (error) *error = output;
  return ran;
}

}  // namespace

std::string TVideoRow::Name() const {
  std::string name = spec.extension + "_" + spec.codec + "_" + std::to_string(spec.rate.num) + "_" +
                     std::to_string(spec.rate.den) + "_" + std::to_string(spec.width) + "x" +
                     std::to_string(spec.height) + "_" + std::to_string(spec.frames);
  for (const std::string& feature : features)
    if (feature.rfind("layout ", 0) == 0) name += "_" + feature.substr(7);
    else if (feature == "rate variable") name += "_variable";
  if (!remux.empty()) name += "_remuxed" + remux;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

bool CanWriteVideoRow(const TVideoRow& row) {
  return row.gstTail.empty() ? HaveEncoder(row.spec.codec) : test_files::HaveTool("gst-launch-1.0");
}

bool WriteVideoRow(const TVideoRow& row, const std::string& unixPath, std::string* error) {
  const std::string written = row.remux.empty() ? unixPath : unixPath + ".written." + row.spec.extension;
  bool made = false;
  if (row.gstTail.empty()) {
    made = WriteNumberedVideo(row.spec, written, error);
  } else {
    // The frames as ffmpeg would be given them, through the second muxer's own pipeline.
    const std::string raw = unixPath + ".frames.rgb";
    made = WriteNumberedFrames(row.spec, raw) &&
           RunTool("gst-launch-1.0 -q filesrc location='" + raw + "' ! rawvideoparse width=" +
                       std::to_string(row.spec.width) + " height=" + std::to_string(row.spec.height) +
                       " format=rgb framerate=" + std::to_string(row.spec.rate.num) + "/" +
                       std::to_string(row.spec.rate.den) + " ! videoconvert ! " + row.gstTail +
                       " ! filesink location='" + written + "' 2>&1",
                   error);
    std::remove(raw.c_str());
  }
  if (made && !row.remux.empty()) {
    made = RemuxVideo(written, unixPath, row.remux, error);
    std::remove(written.c_str());
  }
  return made;
}

std::vector<TVideoRow> EveryVideoRow() {
  std::vector<TVideoRow> rows;
  for (const TCodecAxis& codec : CodecAxes())
    for (const char* container : codec.containers)
      for (const TGroupLayout& layout : codec.layouts)
        if (layout.TakenBy(container))
        for (const TVideoRate& rate : RateAxis())
          for (const int32_t frames : {kMatrixFrames, 1})
            rows.push_back(MatrixRow(codec, container, layout.name, layout.options, rate, frames));
  // A stream copied from a time on (ffmpeg's -ss with -c copy) starts at an open group, whose
  // first pictures shown refer to a group that is not there.
  for (const TCodecAxis& codec : CodecAxes())
    for (const char* container : codec.containers)
      if (std::string(codec.encoder).rfind("mpeg", 0) == 0) {
        TVideoRow row = MatrixRow(codec, container, "bframes", "-g 12 -bf 2", {25, 1}, kMatrixFrames);
        row.remux = "-ss 0.5";
        row.features.push_back("copied from an open group");
        rows.push_back(row);
      }
  for (const TCodecAxis& codec : CodecAxes())
    for (const char* container : codec.containers) {
      const std::string extension = container;
      const TGroupLayout& closed = codec.layouts.front();
      if (std::find(std::begin(kVariableRateContainers), std::end(kVariableRateContainers), extension) !=
          std::end(kVariableRateContainers)) {
        TVideoRow row = MatrixRow(codec, container, closed.name, closed.options, TVideoRate{25, 1}, kMatrixFrames);
        row.spec.options += std::string(" ") + kVariableRateOptions;
        row.features.back() = "rate variable";
        rows.push_back(row);
      }
      if (std::find(std::begin(kEditContainers), std::end(kEditContainers), extension) != std::end(kEditContainers))
        for (const char* copy : kEditCopies)
          for (const TGroupLayout& layout : codec.layouts)
            if (layout.name == std::string("closed") || layout.name == std::string("bframes")) {
              TVideoRow row = MatrixRow(codec, container, layout.name, layout.options, TVideoRate{25, 1}, kMatrixFrames);
              row.remux = copy;
              row.features.push_back(std::string("copy ") + copy);
              rows.push_back(row);
            }
    }
  for (const TCodecAxis& codec : CodecAxes())
    for (const char* container : codec.containers) {
      const std::string extension = container;
      for (const TVideoRate& rate : RateAxis()) {
        for (const TGstMuxer& muxer : kGstMuxers)
          if (muxer.codec == std::string(codec.name) && muxer.container == extension &&
              (muxer.fastestRate == 0 || rate.num <= muxer.fastestRate * rate.den)) {
            TVideoRow row = MatrixRow(codec, container, "gst", "", rate, kMatrixFrames);
            row.gstTail = muxer.tail;
            row.features.push_back("second muxer");
            if (muxer.ownAxisValue) row.features.push_back(std::string("gst ") + muxer.tail);
            rows.push_back(row);
          }
      }
    }
  return rows;
}

std::vector<TVideoRow> VideoMatrixRows(unsigned seed) {
  std::vector<TVideoRow> rows = EveryVideoRow();
  const char* every = std::getenv("MERGEON_VIDEO_MATRIX");
  if (every && std::string(every) == "all") return rows;
  // The rows of the MPEG axes (MPEG-2, the .mpeg container, copies from an open group, the MPEG
  // writers of the second muxer) are shuffled after the others and offered last, so that their
  // coming left the choice for the other axes as it was.
  const auto mpegAxis = [](const TVideoRow& row) {
    return row.spec.codec == "mpeg2video" || row.spec.extension == "mpeg" ||
           (row.spec.codec == "mpeg1video" && (!row.gstTail.empty() || !row.remux.empty()));
  };
  const auto later = std::stable_partition(rows.begin(), rows.end(), [&](const TVideoRow& row) { return !mpegAxis(row); });
  std::mt19937 random(seed);
  std::shuffle(rows.begin(), later, random);
  std::shuffle(later, rows.end(), random);
  // A row is taken while it holds a value no row taken holds.
  std::set<std::string> held;
  std::vector<TVideoRow> chosen;
  for (const TVideoRow& row : rows) {
    bool adds = false;
    for (const std::string& feature : row.features) adds = adds || !held.count(feature);
    if (!adds) continue;
    held.insert(row.features.begin(), row.features.end());
    chosen.push_back(row);
  }
  return chosen;
}

}  // namespace numbered_video

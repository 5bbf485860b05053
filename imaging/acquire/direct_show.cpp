#include "imaging/acquire/direct_show.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imaging/acquire/graph_thread.h"
#include "imaging/acquire/sample_grabber_callback.h"
#include "imaging/io/avi_structure.h"
#include "imaging/io/matroska_structure.h"
#include "imaging/io/ogg_structure.h"
#include "imaging/model/ie_bitmap.h"

namespace imaging {

namespace {

// Not exported by the platform's identifier library.
const IID kIAMAnalogVideoDecoder = {0xc6e13350, 0x30ac, 0x11d0, {0xa1, 0x8c, 0x00, 0xa0, 0xc9, 0x11, 0x89, 0x56}};
// Physical pin types of a crossbar.
constexpr LONG kPhysicalTuner = 0x1000, kPhysicalVideoDecoder = 0x1009;

const WCHAR* W(const char16_t* text) { return reinterpret_cast<const WCHAR*>(text); }

std::u16string LowerExtension(const std::u16string& name) {
  const size_t dot = name.find_last_of(u'.');
  const size_t slash = name.find_last_of(u"\\/");
  if (dot == std::u16string::npos || (slash != std::u16string::npos && slash > dot)) return {};
  std::u16string ext = name.substr(dot);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return ext;
}

GUID FourCCSubtype(const char* code) {
  const uint32_t fourcc = uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
                          uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
  return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
}

void FreeMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  if (type->cbFormat && type->pbFormat) CoTaskMemFree(type->pbFormat);
  type->pbFormat = nullptr;
  type->cbFormat = 0;
  if (type->pUnk) type->pUnk->Release();
  type->pUnk = nullptr;
}

// The video-info header of a media type, when it has one of full size.
const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& type) {
  if (!IsEqualGUID(type.formattype, FORMAT_VideoInfo) || !type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER))
    return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}

// How long a released graph's clock may take to answer one advice due at once.
constexpr DWORD kGraphClockAnswerTimeout = 5000;

// A reference of its own to one of the graph's interfaces, for a call made on the graph's
// thread: a call left behind there may outlive this object.
template <class T>
std::shared_ptr<T> HeldRef(const TComRef<T>& ref) {
  T* held = ref.get();
  if (!held) return nullptr;
  held->AddRef();
  return std::shared_ptr<T>(held, [](T* p) { p->Release(); });
}

// What the graph building made, let go in the order taken, on the graph's thread.
class TGraphParts {
 public:
  TGraphParts() = default;
  TGraphParts(const TGraphParts&) = delete;
  TGraphParts& operator=(const TGraphParts&) = delete;
  ~TGraphParts() {
    for (IUnknown* part : parts_) part->Release();
  }
  template <class T>
  void Take(TComRef<T>& ref) {
    if (ref) parts_.push_back(ref.get());
    ref.Detach();
  }
  bool Empty() const { return parts_.empty(); }

 private:
  std::vector<IUnknown*> parts_;
};

const GUID* TimeFormatGuid(TIETimeFormat format) {
  switch (format) {
    case ietfNone: return &TIME_FORMAT_NONE;
    case ietfFrame: return &TIME_FORMAT_FRAME;
    case ietfSample: return &TIME_FORMAT_SAMPLE;
    case ietfField: return &TIME_FORMAT_FIELD;
    case ietfByte: return &TIME_FORMAT_BYTE;
    case ietfMediaTime: return &TIME_FORMAT_MEDIA_TIME;
  }
  return nullptr;
}

}  // namespace

std::string IEVideoSubtypeName(const GUID& subtype) {
  static const char* const fourccs[] = {"CLPL", "YUYV", "IYUV", "YVU9", "Y411", "Y41P", "YUY2", "YVYU", "UYVY",
                                        "Y211", "YV12", "CLJR", "IF09", "CPLA", "MJPG", "TVMJ", "WAKE", "CFCC",
                                        "IJPG", "Plum", "DVCS", "DVSD", "MDVF", "AYUV", "AI44", "IA44"};
  for (const char* code : fourccs) {
    const GUID guid = FourCCSubtype(code);
    if (IsEqualGUID(subtype, guid)) return code;
  }
  static const struct {
    const GUID* guid;
    const char* name;
  } rgb[] = {{&MEDIASUBTYPE_RGB1, "RGB1"},         {&MEDIASUBTYPE_RGB4, "RGB4"},
             {&MEDIASUBTYPE_RGB8, "RGB8"},         {&MEDIASUBTYPE_RGB565, "RGB565"},
             {&MEDIASUBTYPE_RGB555, "RGB555"},     {&MEDIASUBTYPE_RGB24, "RGB24"},
             {&MEDIASUBTYPE_RGB32, "RGB32"},       {&MEDIASUBTYPE_ARGB1555, "ARGB1555"},
             {&MEDIASUBTYPE_ARGB4444, "ARGB4444"}, {&MEDIASUBTYPE_ARGB32, "ARGB32"}};
  for (const auto& row : rgb)
    if (IsEqualGUID(subtype, *row.guid)) return row.name;
  return {};
}

std::string IEVideoStandardNames(uint32_t mask) {
  static const struct {
    uint32_t bit;
    const char* name;
  } standards[] = {{0x1, "NTSC_M"},        {0x2, "NTSC_M_J"},     {0x4, "NTSC_433"},     {0x10, "PAL_B"},
                   {0x20, "PAL_D"},        {0x80, "PAL_H"},       {0x100, "PAL_I"},      {0x200, "PAL_M"},
                   {0x400, "PAL_N"},       {0x800, "PAL_60"},     {0x1000, "SECAM_B"},   {0x2000, "SECAM_D"},
                   {0x4000, "SECAM_G"},    {0x8000, "SECAM_H"},   {0x10000, "SECAM_K"},  {0x20000, "SECAM_K1"},
                   {0x40000, "SECAM_L"},   {0x80000, "SECAM_L1"}, {0x100000, "PAL_N_COMBO"}};
  std::string names;
  for (const auto& row : standards)
    if (mask & row.bit) {
      if (!names.empty()) names += ' ';
      names += row.name;
    }
  return names;
}

TIEDirectShow::TIEDirectShow() {
  SetNoticeSender(this);
  oleInitialized_ = SUCCEEDED(OleInitialize(nullptr));
  ownerThread_ = GetCurrentThreadId();
}

TIEDirectShow::~TIEDirectShow() {
  Disconnect();
  audioInput_.Release();
  videoInput_.Release();
  fileSource_.Release();
  videoCompressor_.Release();
  audioCompressor_.Release();
  VideoFormats.clear();
  graphThread_.reset();
  // A graph left to its thread goes there, which did not initialise the library for it.
  if (oleInitialized_ && GetCurrentThreadId() == ownerThread_) OleUninitialize();
}

bool TIEDirectShow::CallOnGraphThread(const char* name, std::function<void()> call) {
  if (!graphThread_) graphThread_ = std::make_unique<TGraphThread>();
  return graphThread_->Call(name, std::move(call));
}

bool TIEDirectShow::Answering() const { return !graphThread_ || graphThread_->Answering(); }

void TIEDirectShow::LeaveToGraphThread(std::function<void()> last) {
  if (graphThread_) graphThread_->Leave(std::move(last));
}

bool TIEDirectShow::AddNew(const CLSID& clsid, const char16_t* name, TComRef<IBaseFilter>& filter) {
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IBaseFilter,
                              filter.put_void())))
    return false;
  AddFilter(filter.get(), name);
  return true;
}

void TIEDirectShow::AddFilter(IBaseFilter* filter, const char16_t* name) {
  if (graph_ && filter) graph_->AddFilter(filter, W(name));
}

void TIEDirectShow::Connect() {
  // A graph built before would keep running, hold its devices and post to the same window.
  Disconnect();
  NotificationsEnabled.store(true);
  framePending_.store(false);
  if (!DVDPath.empty())
    BuildDVDGraph();
  else
    BuildGraph();
}

void TIEDirectShow::BuildGraph() {
  const DWORD context = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, context, IID_IGraphBuilder, graph_.put_void()))) return;
  if (SUCCEEDED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, context, IID_ICaptureGraphBuilder2,
                                 builder_.put_void())))
    builder_->SetFiltergraph(graph_.get());
  AddFilter(videoInput_.get(), u"VideoCapture");
  AddFilter(audioInput_.get(), u"AudioCapture");
  std::u16string sourceExtension;
  bool uncompressedVideo = false;
  // The platform's media parser trusts what an AVI file declares and was seen to wait for ever
  // on a frame format out of bounds, on a Matroska file whose signature is followed by no
  // elements, and on an Ogg file whose leading pages are damaged: such a file gets no source.
  sourceRefused_ =
      !SourceFileName.empty() &&
      (CheckAVIStructure(SourceFileName, TAVICheck::VideoFormats, &uncompressedVideo) == TAVIStructure::Damaged ||
       CheckMatroskaStructure(SourceFileName) == TMatroskaStructure::Damaged ||
       CheckOggStructure(SourceFileName) == TOggStructure::Damaged);
  if (!SourceFileName.empty() && !sourceRefused_) {
    std::u16string name = SourceFileName.substr(0, 2048);
    if (SUCCEEDED(graph_->AddSourceFilter(W(name.c_str()), W(u"FileFilter"), fileSource_.put())))
      sourceExtension = LowerExtension(SourceFileName);
  }
  AddFilter(videoCompressor_.get(), u"VideoCodec");
  AddFilter(audioCompressor_.get(), u"AudioCodec");

  IBaseFilter* writer = nullptr;
  TComRef<IBaseFilter> multiplexer;
  if (!OutputFileName.empty() && builder_) {
    const std::u16string ext = LowerExtension(OutputFileName);
    const GUID* subtype = ext == u".avi" ? &MEDIASUBTYPE_Avi : ext == u".asf" ? &MEDIASUBTYPE_Asf : nullptr;
    if (subtype && SUCCEEDED(builder_->SetOutputFileName(subtype, W(OutputFileName.c_str()), multiplexer.put(), nullptr)))
      writer = multiplexer.get();
  }

  // A file whose frames are only grabbed gets the plain graph first: the source, the grabber and
  // the null renderer, joined by one call. The sequence below, with the colour converter and
  // the decompressor, is left for a file the plain graph does not connect: the platform does not
  // free that pipeline on release, and each such graph left about five sockets open.
  const bool plainFile = fileSource_ && SampleGrabberEnabled && !videoInput_ && !audioInput_ && !videoCompressor_ &&
                         !audioCompressor_ && !writer && !RenderToVMR && !RenderAudio;
  IBaseFilter* intermediate = videoCompressor_.get();
  if (!intermediate && !plainFile && AddNew(CLSID_Colour, u"ColorConverter", colourConverter_))
    intermediate = colourConverter_.get();
  if (SampleGrabberEnabled && !videoCompressor_ && AddSampleGrabber()) intermediate = grabberFilter_.get();

  IBaseFilter* renderer = writer;
  if (RenderToVMR) {
    CreateVMR();
    if (vmr_) renderer = vmr_.get();
  }
  if (!renderer && AddNew(CLSID_NullRenderer, u"NullRenderer", nullRenderer_)) renderer = nullRenderer_.get();
  bool plainConnected = false;
  if (plainFile && builder_ && intermediate) {
    builder_->RenderStream(nullptr, nullptr, fileSource_.get(), intermediate, renderer);
    plainConnected = GrabberConnected();
    if (!plainConnected) AddNew(CLSID_Colour, u"ColorConverter", colourConverter_);
  }
  if (!plainConnected) AddNew(CLSID_AVIDec, u"AVI Decompressor", aviDecompressor_);

  IBaseFilter* source = nullptr;
  if (builder_) {
    if (videoInput_) {
      if (writer && writer != renderer) {
        RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, videoInput_.get(), intermediate, writer);
        RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, videoInput_.get(), nullptr, renderer);
      } else {
        RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, videoInput_.get(), intermediate, renderer);
      }
      source = videoInput_.get();
    }
    if (audioInput_)
      RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, audioInput_.get(), audioCompressor_.get(),
                             renderer);
    if (plainConnected) source = fileSource_.get();
    if (fileSource_ && !plainConnected) {
      // Through the decompressor into the intermediate filter; without one (the colour
      // converter may be missing) the call would hand the video to a default renderer window.
      // Uncompressed frames skip it: the platform's decompressor takes only a format an installed
      // decompressor reads, and refused these only after every other filter had been tried in
      // between, each try asking every installed decompressor (some 200 tries, about 50 s of a
      // loaded machine, for each graph). The call below connects them as it did after that.
      if (sourceExtension != u".mov" && intermediate && !uncompressedVideo) {
        RenderStream(nullptr, nullptr, fileSource_.get(), aviDecompressor_.get(), intermediate);
        RenderStream(nullptr, nullptr, intermediate, nullptr, renderer);
      }
      // Untyped and with no filter between, the file's raw byte stream would go straight into
      // the null renderer, which takes anything: nothing would ever be decoded.
      if (intermediate) RenderStream(nullptr, nullptr, fileSource_.get(), intermediate, renderer);
      RenderStream(nullptr, &MEDIATYPE_Video, fileSource_.get(), intermediate, renderer);
      if (audioCompressor_)
        RenderStream(nullptr, nullptr, fileSource_.get(), audioCompressor_.get(), renderer);
      source = fileSource_.get();
    }
    if (RenderAudio && source) RenderStream(nullptr, &MEDIATYPE_Audio, source, nullptr, nullptr);
  }

  QueryControls();
  if (videoCompressor_) videoCompressor_->QueryInterface(IID_IAMVideoCompression, videoCompression_.put_void());
  if (builder_ && source) {
    builder_->FindInterface(nullptr, nullptr, source, IID_IAMStreamConfig, streamConfig_.put_void());
    if (SUCCEEDED(builder_->FindInterface(nullptr, nullptr, source, IID_IAMCrossbar, crossbar_.put_void())))
      crossbar_->QueryInterface(IID_IBaseFilter, crossbarFilter_.put_void());
    if (SUCCEEDED(builder_->FindInterface(nullptr, nullptr, source, IID_IAMTVTuner, tuner_.put_void()))) {
      tuner_->QueryInterface(IID_IBaseFilter, tunerFilter_.put_void());
      RouteCrossbar();
    }
    builder_->FindInterface(nullptr, nullptr, source, kIAMAnalogVideoDecoder, analogDecoder_.put_void());
  }
  graph_->QueryInterface(IID_IVideoFrameStep, frameStep_.put_void());

  if (ClockKind != 0) {
    TComRef<IMediaFilter> mediaFilter;
    if (SUCCEEDED(graph_->QueryInterface(IID_IMediaFilter, mediaFilter.put_void()))) {
      TComRef<IReferenceClock> clock;
      IBaseFilter* clockFilter = nullptr;
      TComRef<IBaseFilter> audioRenderer;
      switch (ClockKind) {
        case 2:
          if (SUCCEEDED(CoCreateInstance(CLSID_SystemClock, nullptr, context, IID_IReferenceClock,
                                         referenceClock_.put_void())))
            clock.Reset(referenceClock_.get());
          break;
        case 3: clockFilter = videoInput_.get(); break;
        case 4: clockFilter = vmr_.get(); break;
        case 5: clockFilter = audioInput_.get(); break;
        case 6:
          if (SUCCEEDED(graph_->FindFilterByName(W(u"Audio Renderer"), audioRenderer.put())))
            clockFilter = audioRenderer.get();
          break;
        default: break;
      }
      if (clockFilter) clockFilter->QueryInterface(IID_IReferenceClock, clock.put_void());
      mediaFilter->SetSyncSource(clock.get());
    }
  }
  if (builder_ && source &&
      SUCCEEDED(builder_->FindInterface(nullptr, nullptr, source, IID_IAMClockSlave, clockSlave_.put_void())) &&
      ClockTolerance >= 0)
    clockSlave_->SetErrorTolerance(static_cast<DWORD>(ClockTolerance));
  FillVideoFormats();
  FillVideoInputs();
}

// The format queries below are made on the caller's thread; a graph left to its thread is not
// asked (a hung call may hold the locks they take).

bool TIEDirectShow::GrabberConnected() {
  AM_MEDIA_TYPE type{};
  if (!Answering() || !grabber_ || FAILED(grabber_->GetConnectedMediaType(&type))) return false;
  FreeMediaType(&type);
  return true;
}

namespace {

// A subtype as its four-character code when it is one, else as its GUID.
std::string StreamTypeName(const GUID& subtype) {
  const GUID base = FourCCSubtype("    ");
  if (subtype.Data2 == base.Data2 && subtype.Data3 == base.Data3 && std::memcmp(subtype.Data4, base.Data4, 8) == 0) {
    std::string code;
    for (int shift = 0; shift < 32; shift += 8) {
      const char c = static_cast<char>((subtype.Data1 >> shift) & 0xFF);
      code += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return code;
  }
  char text[40];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(subtype.Data1), subtype.Data2, subtype.Data3, subtype.Data4[0],
                subtype.Data4[1], subtype.Data4[2], subtype.Data4[3], subtype.Data4[4], subtype.Data4[5],
                subtype.Data4[6], subtype.Data4[7]);
  return text;
}

// The container a file source's byte stream was recognised as; empty when it was not.
std::string ContainerName(const GUID& subtype) {
  static const struct {
    const GUID* guid;
    const char* name;
  } containers[] = {{&MEDIASUBTYPE_Avi, "AVI"},
                    {&MEDIASUBTYPE_Asf, "ASF"},
                    {&MEDIASUBTYPE_MPEG1System, "MPEG-1 system"},
                    {&MEDIASUBTYPE_MPEG1Video, "MPEG-1 video"},
                    {&MEDIASUBTYPE_QTMovie, "QuickTime"}};
  for (const auto& row : containers)
    if (IsEqualGUID(subtype, *row.guid)) return row.name;
  return {};
}

// What an unconnected output pin offers: the first type that is no sound, a byte stream by the
// container it was recognised as; empty for a byte stream nothing recognised.
std::string UnconnectedPinType(IPin* pin) {
  PIN_DIRECTION direction = PINDIR_INPUT;
  TComRef<IPin> peer;
  if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) return {};
  if (SUCCEEDED(pin->ConnectedTo(peer.put()))) return {};
  TComRef<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(types.put()))) return {};
  AM_MEDIA_TYPE* type = nullptr;
  std::string name;
  while (name.empty() && types->Next(1, &type, nullptr) == S_OK && type) {
    if (IsEqualGUID(type->majortype, MEDIATYPE_Stream))
      name = ContainerName(type->subtype);
    else if (!IsEqualGUID(type->majortype, MEDIATYPE_Audio))
      name = StreamTypeName(type->subtype);
    FreeMediaType(type);
    CoTaskMemFree(type);
    type = nullptr;
  }
  return name;
}

}  // namespace

std::string TIEDirectShow::UnrenderedStreamType() {
  TComRef<IEnumFilters> filters;
  if (!Answering() || !graph_ || FAILED(graph_->EnumFilters(filters.put()))) return {};
  std::string name;
  IBaseFilter* filter = nullptr;
  while (name.empty() && filters->Next(1, &filter, nullptr) == S_OK) {
    TComRef<IEnumPins> pins;
    if (SUCCEEDED(filter->EnumPins(pins.put()))) {
      IPin* pin = nullptr;
      while (name.empty() && pins->Next(1, &pin, nullptr) == S_OK) {
        name = UnconnectedPinType(pin);
        pin->Release();
      }
    }
    filter->Release();
  }
  return name;
}

bool TIEDirectShow::AddSampleGrabber() {
  if (!AddNew(CLSID_SampleGrabber, u"SampleGrabber", grabberFilter_)) return false;
  if (SUCCEEDED(grabberFilter_->QueryInterface(IID_ISampleGrabber, grabber_.put_void()))) {
    grabber_->SetBufferSamples(TRUE);
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    grabber_->SetMediaType(&type);
    // The callback also counts samples, so that a seek can wait for its frame, and keeps the
    // frame a read asks for; it posts only while there is a window to tell.
    TIESampleGrabberCB* callback = new TIESampleGrabberCB(this);
    grabber_->SetCallback(callback, 0);
    callbacks_.push_back(callback);
  }
  return true;
}

void TIEDirectShow::RenderStream(const GUID* category, const GUID* type, IBaseFilter* source,
                                 IBaseFilter* intermediate, IBaseFilter* sink) {
  // Without a source there is nothing to render, and the platform's builder was seen to fault
  // on such a call rather than refuse it. That happens when a filter could not be made (the
  // colour converter is missing on some systems).
  if (!builder_ || !source) return;
  builder_->RenderStream(category, type, source, intermediate, sink);
}

void TIEDirectShow::QueryControls() {
  graph_->QueryInterface(IID_IMediaControl, control_.put_void());
  graph_->QueryInterface(IID_IMediaSeeking, seeking_.put_void());
  graph_->QueryInterface(IID_IMediaEventEx, events_.put_void());
  if (notifyWindow_.load() && events_)
    events_->SetNotifyWindow(reinterpret_cast<OAHWND>(notifyWindow_.load()), static_cast<long>(eventMessage_),
                             reinterpret_cast<LONG_PTR>(this));
}

void TIEDirectShow::CreateVMR() {
  if (vmr_) {
    graph_->RemoveFilter(vmr_.get());
    vmr_.Release();
  }
  vmrConfig_.Release();
  vmrControl_.Release();
  if (!AddNew(CLSID_VideoMixingRenderer, u"Video Mixing Renderer", vmr_)) return;
  bool windowless = false;
  if (SUCCEEDED(vmr_->QueryInterface(IID_IVMRFilterConfig, vmrConfig_.put_void()))) {
    vmrConfig_->SetNumberOfStreams(1);
    windowless = SUCCEEDED(vmrConfig_->SetRenderingMode(VMRMode_Windowless));
  }
  if (!windowless) {
    // Without a display device that can present video (no 3D device, as under a display-less
    // driver) the mixer cannot render windowless, and the platform's renderer faults when used
    // so. It leaves the graph; the video goes to the null renderer instead.
    graph_->RemoveFilter(vmr_.get());
    vmrConfig_.Release();
    vmr_.Release();
    return;
  }
  if (SUCCEEDED(vmr_->QueryInterface(IID_IVMRWindowlessControl, vmrControl_.put_void()))) {
    vmrControl_->SetVideoClippingWindow(notifyWindow_);
    vmrControl_->SetAspectRatioMode(VMR_ARMODE_NONE);
  }
  if (notifyWindow_) InvalidateRect(notifyWindow_, nullptr, FALSE);
}

void TIEDirectShow::RouteCrossbar() {
  if (!crossbar_) return;
  LONG outputs = 0, inputs = 0;
  if (FAILED(crossbar_->get_PinCounts(&outputs, &inputs))) return;
  LONG output = -1, input = -1;
  for (LONG i = 0; i < outputs; ++i) {
    LONG related = 0, type = 0;
    if (SUCCEEDED(crossbar_->get_CrossbarPinInfo(FALSE, i, &related, &type)) && type == kPhysicalVideoDecoder)
      output = i;
  }
  for (LONG i = 0; i < inputs; ++i) {
    LONG related = 0, type = 0;
    if (SUCCEEDED(crossbar_->get_CrossbarPinInfo(TRUE, i, &related, &type)) && type == kPhysicalTuner) input = i;
  }
  if (output >= 0 && input >= 0) crossbar_->Route(output, input);
}

void TIEDirectShow::FillVideoFormats() {
  VideoFormats.clear();
  if (!streamConfig_) return;
  int count = 0, size = 0;
  if (FAILED(streamConfig_->GetNumberOfCapabilities(&count, &size)) || count <= 0 || size <= 0) return;
  // The capability record must hold at least the fields read from it.
  std::vector<uint8_t> caps(std::max<size_t>(size, sizeof(VIDEO_STREAM_CONFIG_CAPS)));
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* type = nullptr;
    if (FAILED(streamConfig_->GetStreamCaps(i, &type, caps.data())) || !type) continue;
    const auto* c = reinterpret_cast<const VIDEO_STREAM_CONFIG_CAPS*>(caps.data());
    auto format = std::make_unique<TIEVideoFormat>();
    format->Format = IEVideoSubtypeName(type->subtype);
    if (const VIDEOINFOHEADER* info = VideoInfo(*type)) format->BitRate = static_cast<int32_t>(info->dwBitRate);
    format->VideoStandards = IEVideoStandardNames(c->VideoStandard);
    format->MinWidth = c->MinOutputSize.cx;
    format->MinHeight = c->MinOutputSize.cy;
    format->MaxWidth = c->MaxOutputSize.cx;
    format->MaxHeight = c->MaxOutputSize.cy;
    format->GranularityX = c->OutputGranularityX;
    format->GranularityY = c->OutputGranularityY;
    VideoFormats.push_back(std::move(format));
    FreeMediaType(type);
    CoTaskMemFree(type);
  }
}

void TIEDirectShow::FillVideoInputs() {
  VideoInputs.Clear();
  if (!crossbarFilter_) return;
  TComRef<IEnumPins> pins;
  if (FAILED(crossbarFilter_->EnumPins(pins.put()))) return;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_INFO info{};
    if (SUCCEEDED(pin->QueryPinInfo(&info))) {
      if (info.dir == PINDIR_INPUT) {
        std::string name;
        for (const WCHAR* c = info.achName; *c && c < info.achName + MAX_PIN_NAME; ++c)
          name += static_cast<char>(*c < 0x80 ? *c : '?');
        VideoInputs.Add(name);
      }
      if (info.pFilter) info.pFilter->Release();
    }
    pin->Release();
  }
}

void TIEDirectShow::BuildDVDGraph() {
  const DWORD context = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, context, IID_IGraphBuilder, graph_.put_void()))) return;
  if (AddNew(CLSID_DVDNavigator, u"DVD Navigator", dvdNavigator_)) {
    RenderToVMR = true;
    CreateVMR();
    TComRef<IEnumPins> pins;
    if (SUCCEEDED(dvdNavigator_->EnumPins(pins.put()))) {
      IPin* pin = nullptr;
      while (pins->Next(1, &pin, nullptr) == S_OK) {
        graph_->Render(pin);
        pin->Release();
      }
    }
  }
  QueryControls();
  if (dvdNavigator_ && SUCCEEDED(dvdNavigator_->QueryInterface(IID_IDvdControl2, dvdControl_.put_void()))) {
    std::u16string lower = DVDPath;
    for (char16_t& c : lower)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (lower != u"default") dvdControl_->SetDVDDirectory(W(DVDPath.c_str()));
    dvdNavigator_->QueryInterface(IID_IDvdInfo2, dvdInfo_.put_void());
  }
}

void TIEDirectShow::RunFileToEnd() {
  if (!fileSource_ || !control_ || !seeking_ || !Answering()) return;
  for (TIESampleGrabberCB* callback : callbacks_) callback->Detach();
  SetTimeFormat(ietfMediaTime);
  const int64_t end = GetDuration();
  // Two frames, or a tenth of a second where the frame time is not told.
  const int64_t frameTime = GetFrameDuration();
  const int64_t tail = 2 * (frameTime > 0 ? frameTime : 500000);
  // The clock stays: taking it from a graph that ran with it was seen to hang the platform,
  // and the tail plays in a fraction of a second.
  Stop();
  PlayToEnd();
  SetPosition(std::max<int64_t>(end - tail, 0));
  DiscardEvents();
  Run();
  WaitForEnd(kEndOfFileTimeout);
}

void TIEDirectShow::Disconnect() {
  RunFileToEnd();
  // Everything the graph building made, let go on the graph's thread after the graph stopped:
  // a graph that does not answer keeps it there until it does. The caller holds none of it.
  auto parts = std::make_shared<TGraphParts>();
  auto release = [control = HeldRef(control_), graph = HeldRef(graph_), grabber = HeldRef(grabber_),
                  events = HeldRef(events_), parts]() mutable {
    if (control) {
      OAFilterState state = State_Stopped;
      control->GetState(100, &state);
      if (state == State_Running || state == State_Paused) control->Stop();
    }
    // The graph's clock is kept past the graph's release and let go only once its advise
    // thread is known to be waiting (ReleaseGraphClock).
    TComRef<IReferenceClock> clock;
    if (graph) {
      TComRef<IMediaFilter> mediaFilter;
      if (SUCCEEDED(graph->QueryInterface(IID_IMediaFilter, mediaFilter.put_void())))
        mediaFilter->GetSyncSource(clock.put());
    }
    if (grabber) grabber->SetCallback(nullptr, 1);
    if (events) events->SetNotifyWindow(0, 0, 0);
    control.reset();
    graph.reset();
    grabber.reset();
    events.reset();
    parts.reset();
    ReleaseGraphClock(clock);
  };
  parts->Take(dvdInfo_);
  parts->Take(dvdControl_);
  parts->Take(dvdNavigator_);
  parts->Take(referenceClock_);
  parts->Take(clockSlave_);
  parts->Take(analogDecoder_);
  parts->Take(frameStep_);
  parts->Take(tuner_);
  parts->Take(tunerFilter_);
  parts->Take(crossbar_);
  parts->Take(crossbarFilter_);
  parts->Take(streamConfig_);
  parts->Take(videoCompression_);
  parts->Take(vmrControl_);
  parts->Take(vmrConfig_);
  parts->Take(vmr_);
  parts->Take(aviDecompressor_);
  parts->Take(nullRenderer_);
  parts->Take(grabber_);
  parts->Take(grabberFilter_);
  parts->Take(colourConverter_);
  parts->Take(fileSource_);
  parts->Take(events_);
  parts->Take(seeking_);
  parts->Take(control_);
  parts->Take(builder_);
  parts->Take(graph_);
  const bool built = !parts->Empty();
  parts.reset();
  // A graph that did not answer is stopped and let go on its thread once it does.
  if (built && !Answering())
    graphThread_->Leave(std::move(release));
  else if (built)
    CallOnGraphThread("disconnect", std::move(release));
  // Stopped (or left to its thread): no streaming thread reaches this object any more.
  for (TIESampleGrabberCB* callback : callbacks_) {
    callback->Detach();
    callback->Release();
  }
  callbacks_.clear();
  // Notices already queued carry this object; they must not reach a receiver after it is gone.
  if (notifyWindow_ && (newFrameMessage_ || eventMessage_)) {
    std::vector<MSG> others;
    MSG msg;
    for (UINT message : {newFrameMessage_, eventMessage_}) {
      if (!message) continue;
      while (PeekMessageW(&msg, notifyWindow_, message, message, PM_REMOVE))
        if (msg.lParam != reinterpret_cast<LPARAM>(this)) others.push_back(msg);
    }
    for (const MSG& m : others) PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
  }
  framePending_.store(false);
}

void ReleaseGraphClock(TComRef<IReferenceClock>& clock) {
  if (!clock) return;
  // The platform's clock runs an advise thread from the graph's first run, and its last release
  // stops that thread by waking it. A wake that comes before the thread first waits, or while
  // it is between leaving and re-entering its lock, is lost, and the release then waits for
  // ever. One advice due now, seen through, leaves the thread waiting where the wake is kept.
  REFERENCE_TIME now = 0;
  HANDLE due = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!due) {
    clock.Release();
    return;
  }
  DWORD_PTR cookie = 0;
  bool parked = true;
  if (SUCCEEDED(clock->GetTime(&now)) &&
      SUCCEEDED(clock->AdviseTime(now, 0, reinterpret_cast<HEVENT>(due), &cookie))) {
    parked = WaitForSingleObject(due, kGraphClockAnswerTimeout) == WAIT_OBJECT_0;
    if (!parked) clock->Unadvise(cookie);
  }
  CloseHandle(due);
  // A clock whose thread did not answer would hold its last release for ever: it is left
  // unreleased rather than freezing the caller.
  if (parked)
    clock.Release();
  else
    clock.Detach();
}

// The calls below capture the interfaces they use, never this object: a call left behind on
// the graph's thread may return after the object is gone. What they answer is shared with the
// call for the same reason.

void TIEDirectShow::Run() {
  if (control_) CallOnGraphThread("run", [control = HeldRef(control_)] { control->Run(); });
}

void TIEDirectShow::Pause() {
  if (control_) CallOnGraphThread("pause", [control = HeldRef(control_)] { control->Pause(); });
}

void TIEDirectShow::Stop() {
  if (control_) CallOnGraphThread("stop", [control = HeldRef(control_)] { control->Stop(); });
}

uint8_t TIEDirectShow::GetState() {
  if (!control_) return 0;
  const auto state = std::make_shared<OAFilterState>(State_Stopped);
  if (!CallOnGraphThread("state", [control = HeldRef(control_), state] { control->GetState(100, state.get()); })) return 0;
  return static_cast<uint8_t>(*state & 0xFF);
}

void TIEDirectShow::SetTimeFormat(TIETimeFormat format) {
  const GUID* guid = TimeFormatGuid(format);
  if (seeking_ && guid)
    CallOnGraphThread("time format", [seeking = HeldRef(seeking_), guid] { seeking->SetTimeFormat(guid); });
}

TIETimeFormat TIEDirectShow::GetTimeFormat() {
  if (!seeking_) return ietfNone;
  const auto guid = std::make_shared<GUID>();
  const auto got = std::make_shared<bool>(false);
  if (!CallOnGraphThread("time format", [seeking = HeldRef(seeking_), guid, got] {
        *got = SUCCEEDED(seeking->GetTimeFormat(guid.get()));
      }) ||
      !*got)
    return ietfNone;
  for (uint8_t f = ietfNone; f <= ietfMediaTime; ++f)
    if (IsEqualGUID(*guid, *TimeFormatGuid(static_cast<TIETimeFormat>(f)))) return static_cast<TIETimeFormat>(f);
  return ietfNone;
}

int64_t TIEDirectShow::GetDuration() {
  if (!seeking_) return 0;
  const auto value = std::make_shared<LONGLONG>(0);
  if (!CallOnGraphThread("duration", [seeking = HeldRef(seeking_), value] {
        if (FAILED(seeking->GetDuration(value.get()))) *value = 0;
      }))
    return 0;
  return *value;
}

int64_t TIEDirectShow::GetPosition() {
  if (!seeking_) return 0;
  const auto value = std::make_shared<LONGLONG>(0);
  if (!CallOnGraphThread("position", [seeking = HeldRef(seeking_), value] {
        if (FAILED(seeking->GetCurrentPosition(value.get()))) *value = 0;
      }))
    return 0;
  return *value;
}

void TIEDirectShow::SetPosition(int64_t position) {
  if (!seeking_) return;
  CallOnGraphThread("seek", [seeking = HeldRef(seeking_), control = HeldRef(control_), position] {
    LONGLONG current = position;
    seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    if (!control) return;
    const DWORD start = GetTickCount();
    for (;;) {
      OAFilterState state = State_Stopped;
      const HRESULT hr = control->GetState(100, &state);
      if (hr == S_OK || hr == VFW_S_CANT_CUE) break;
      if (GetTickCount() - start >= SettleTimeout) break;
    }
  });
}

void TIEDirectShow::GetVideoFormat(int32_t& width, int32_t& height, std::string& format) {
  if (!Answering()) return;
  if (streamConfig_) {
    AM_MEDIA_TYPE* type = nullptr;
    if (SUCCEEDED(streamConfig_->GetFormat(&type)) && type) {
      if (const VIDEOINFOHEADER* info = VideoInfo(*type)) {
        width = info->bmiHeader.biWidth;
        height = info->bmiHeader.biHeight;
      }
      format = IEVideoSubtypeName(type->subtype);
      FreeMediaType(type);
      CoTaskMemFree(type);
    }
    return;
  }
  if (grabber_) {
    AM_MEDIA_TYPE type{};
    if (SUCCEEDED(grabber_->GetConnectedMediaType(&type))) {
      if (const VIDEOINFOHEADER* info = VideoInfo(type)) {
        width = info->bmiHeader.biWidth;
        height = info->bmiHeader.biHeight;
      }
      FreeMediaType(&type);
    }
  }
}

int64_t TIEDirectShow::GetFrameDuration() {
  int64_t duration = 0;
  if (!Answering()) return 0;
  if (streamConfig_) {
    AM_MEDIA_TYPE* type = nullptr;
    if (SUCCEEDED(streamConfig_->GetFormat(&type)) && type) {
      if (const VIDEOINFOHEADER* info = VideoInfo(*type)) duration = info->AvgTimePerFrame;
      FreeMediaType(type);
      CoTaskMemFree(type);
    }
  } else if (grabber_) {
    AM_MEDIA_TYPE type{};
    if (FAILED(grabber_->GetConnectedMediaType(&type))) return 0;
    const VIDEOINFOHEADER* info = VideoInfo(type);
    if (info) duration = info->AvgTimePerFrame;
    FreeMediaType(&type);
    if (!info) return 0;
  }
  if (duration != 0 || !seeking_) return duration;
  // Only a source that plays moves its position: a graph with no input, or a file that holds
  // nothing to play, is not run for the time limit to learn nothing.
  if (!videoInput_ && !dvdNavigator_ && GetDuration() <= 0) return 0;
  // Measured by playing: the distance between the first two positions seen. A source whose
  // position never moves gives 0 after the time limit instead of waiting for ever.
  const TIETimeFormat saved = GetTimeFormat();
  SetTimeFormat(ietfMediaTime);
  Run();
  int64_t first = 0;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < SettleTimeout) {
    const int64_t position = GetPosition();
    if (first == 0) {
      first = position;
    } else if (position != first) {
      duration = position - first;
      break;
    }
    Sleep(10);
  }
  Pause();
  SetTimeFormat(saved);
  return duration;
}

bool TIEDirectShow::GrabFrame(TIEBitmap* bitmap) {
  if (!bitmap || !Answering()) return false;
  if (vmrControl_) {
    BYTE* dib = nullptr;
    if (SUCCEEDED(vmrControl_->GetCurrentImage(&dib)) && dib) {
      const bool ok = PackedDIBToBitmap(dib, bitmap);
      CoTaskMemFree(dib);
      return ok;
    }
    return false;
  }
  if (grabber_) return CopyGrabberFrame(nullptr, 0, bitmap);
  return false;
}

bool TIEDirectShow::CopyGrabberFrame(const void* buffer, int32_t size, TIEBitmap* bitmap) {
  if (!grabber_ || !bitmap || !Answering()) return false;
  AM_MEDIA_TYPE type{};
  if (FAILED(grabber_->GetConnectedMediaType(&type))) return false;
  const VIDEOINFOHEADER* info = VideoInfo(type);
  const int32_t width = info ? info->bmiHeader.biWidth : 0;
  const int32_t dibHeight = info ? info->bmiHeader.biHeight : 0;
  const int32_t height = std::abs(dibHeight);
  FreeMediaType(&type);
  if (width <= 0 || height <= 0 || width > 65536 || height > 65536) return false;
  const int64_t rowLength = (static_cast<int64_t>(width) * 24 + 31) / 32 * 4;
  const int64_t frameSize = rowLength * height;
  std::vector<uint8_t> own;
  if (!buffer) {
    LONG needed = 0;
    if (FAILED(grabber_->GetCurrentBuffer(&needed, nullptr)) || needed <= 0) return false;
    own.resize(static_cast<size_t>(needed));
    if (FAILED(grabber_->GetCurrentBuffer(&needed, reinterpret_cast<LONG*>(own.data())))) return false;
    own.resize(std::min<size_t>(own.size(), static_cast<size_t>(std::max<LONG>(needed, 0))));
    buffer = own.data();
    size = static_cast<int32_t>(own.size());
  }
  // A sample shorter than the frame is refused rather than read past its end.
  if (size < frameSize) return false;
  if (bitmap->Location() == ieFile) bitmap->SetLocation(ieMemory);
  if (bitmap->Width() != width || bitmap->Height() != height || bitmap->PixelFormat() != ie24RGB)
    if (!bitmap->Allocate(width, height, ie24RGB)) return false;
  CopyVideoFrameRows(static_cast<const uint8_t*>(buffer), width, dibHeight, bitmap);
  return true;
}

void CopyVideoFrameRows(const uint8_t* rows, int32_t width, int32_t dibHeight, TIEBitmap* bitmap) {
  const int32_t height = std::abs(dibHeight);
  const int64_t rowLength = (static_cast<int64_t>(width) * 24 + 31) / 32 * 4;
  // A negative height is a top-down frame: its first row is the top one.
  const bool bottomUp = dibHeight > 0;
  for (int32_t k = 0; k < height; ++k)
    std::memcpy(bitmap->Scanline(bottomUp ? height - 1 - k : k), rows + k * rowLength, static_cast<size_t>(width) * 3);
}

bool TIEDirectShow::PackedDIBToBitmap(const uint8_t* dib, TIEBitmap* bitmap) {
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
  if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || header->biHeight == 0 ||
      header->biWidth > 65536 || std::abs(header->biHeight) > 65536)
    return false;
  const int32_t width = header->biWidth, height = std::abs(header->biHeight);
  // Drawn into a 24-bit section, which takes every depth the renderer may give.
  BITMAPINFO target{};
  target.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  target.bmiHeader.biWidth = width;
  target.bmiHeader.biHeight = -height;
  target.bmiHeader.biPlanes = 1;
  target.bmiHeader.biBitCount = 24;
  target.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &target, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, section);
  size_t colours = header->biClrUsed ? header->biClrUsed : (header->biBitCount <= 8 ? (1u << header->biBitCount) : 0);
  if (header->biCompression == BI_BITFIELDS) colours = 3;
  const uint8_t* pixels = dib + header->biSize + colours * sizeof(RGBQUAD);
  SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, pixels, reinterpret_cast<const BITMAPINFO*>(dib),
                    DIB_RGB_COLORS);
  GdiFlush();
  bool ok = bitmap->Allocate(width, height, ie24RGB);
  const int32_t rowLength = (width * 3 + 3) & ~3;
  for (int32_t y = 0; ok && y < height; ++y)
    std::memcpy(bitmap->Scanline(y), static_cast<const uint8_t*>(bits) + static_cast<size_t>(y) * rowLength,
                static_cast<size_t>(width) * 3);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(section);
  return ok;
}

void TIEDirectShow::SetNotifyTarget(HWND window, UINT newFrameMessage, UINT eventMessage) {
  // A notice in flight to the window left behind is never handled there: without this the
  // new window would wait for ever for the next one.
  if (notifyWindow_.exchange(window) != window) framePending_.store(false);
  newFrameMessage_ = newFrameMessage;
  eventMessage_ = eventMessage;
  if (events_ && Answering())
    events_->SetNotifyWindow(reinterpret_cast<OAHWND>(window), static_cast<long>(eventMessage),
                             reinterpret_cast<LONG_PTR>(this));
}

bool TIEDirectShow::WaitForSample(uint64_t since, DWORD timeout) {
  const DWORD start = GetTickCount();
  while (sampleCount_.load() == since) {
    if (GetTickCount() - start >= timeout) return false;
    Sleep(5);
  }
  return true;
}

void TIEDirectShow::ArmFrameCapture(int64_t position, int64_t segmentStart, int64_t frameTime) {
  std::lock_guard<std::mutex> hold(captureLock_);
  ResetFrameCapture(position, segmentStart, frameTime);
}

void TIEDirectShow::ResetFrameCapture(int64_t position, int64_t segmentStart, int64_t frameTime) {
  captureArmed_ = true;
  capture_ = TFrameCapture::Waiting;
  captureOrdinal_ = -1;
  capturedSamples_ = 0;
  capturePosition_ = position;
  captureSegmentStart_ = segmentStart;
  captureFrameTime_ = std::max<int64_t>(frameTime, 1);
  firstSampleStart_ = lastSampleStart_ = -1;
  capturedFrame_.clear();
  sampleStarts_.clear();
  sampleStarts_.reserve(kRecordedSampleStarts);
}

bool TIEDirectShow::ArmFrameCount(int64_t ordinal, int64_t frameTime, bool onward) {
  ordinal = std::max<int64_t>(ordinal, 0);
  std::lock_guard<std::mutex> hold(captureLock_);
  const int64_t counted = capturedSamples_;
  // Onward, the count goes on from the samples already seen, which must not have reached it.
  if (onward && (captureOrdinal_ < 0 || ordinal < counted)) return false;
  ResetFrameCapture(INT64_MAX, 0, frameTime);
  captureOrdinal_ = ordinal;
  if (onward) capturedSamples_ = counted;
  return true;
}

void TIEDirectShow::EndFrameCapture() {
  std::lock_guard<std::mutex> hold(captureLock_);
  if (capture_ == TFrameCapture::Holding) capture_ = TFrameCapture::Held;
}

int64_t TIEDirectShow::CountedSamples() {
  std::lock_guard<std::mutex> hold(captureLock_);
  return capturedSamples_;
}

TIEDirectShow::TFrameCapture TIEDirectShow::FrameCaptureState() {
  std::lock_guard<std::mutex> hold(captureLock_);
  return capture_;
}

std::vector<int64_t> TIEDirectShow::SampleStarts() {
  std::lock_guard<std::mutex> hold(captureLock_);
  return sampleStarts_;
}

int64_t TIEDirectShow::FirstSampleStart() {
  std::lock_guard<std::mutex> hold(captureLock_);
  return firstSampleStart_;
}

void TIEDirectShow::PlayToEnd() {
  if (!seeking_) return;
  CallOnGraphThread("seek", [seeking = HeldRef(seeking_)] {
    // Far past any file, yet within what the platform's parsers turn into nanoseconds.
    LONGLONG end = LONGLONG(1) << 50;
    seeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, &end, AM_SEEKING_AbsolutePositioning);
  });
}

int64_t TIEDirectShow::LastSampleStart() {
  std::lock_guard<std::mutex> hold(captureLock_);
  return lastSampleStart_;
}

bool TIEDirectShow::GrabCapturedFrame(TIEBitmap* bitmap) {
  std::lock_guard<std::mutex> hold(captureLock_);
  if (capture_ != TFrameCapture::Held || capturedFrame_.empty()) return false;
  return CopyGrabberFrame(capturedFrame_.data(), static_cast<int32_t>(capturedFrame_.size()), bitmap);
}

void TIEDirectShow::RunWithoutClock() {
  if (!graph_) return;
  CallOnGraphThread("clock", [graph = HeldRef(graph_)] {
    TComRef<IMediaFilter> mediaFilter;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaFilter, mediaFilter.put_void()))) mediaFilter->SetSyncSource(nullptr);
  });
}

bool TIEDirectShow::WaitForEnd(DWORD timeout) {
  // The graph's own completion wait stays signalled from an earlier run; its events tell each
  // run's end. Taken a short wait at a time, each a call of its own under the deadline.
  if (!events_) return false;
  const DWORD start = GetTickCount();
  const auto complete = std::make_shared<bool>(false);
  for (;;) {
    const DWORD spent = GetTickCount() - start;
    if (spent >= timeout) return false;
    const DWORD wait = std::min<DWORD>(timeout - spent, 50);
    if (!CallOnGraphThread("events", [events = HeldRef(events_), wait, complete] {
          LONG code = 0;
          LONG_PTR first = 0, second = 0;
          if (events->GetEvent(&code, &first, &second, wait) != S_OK) return;
          events->FreeEventParams(code, first, second);
          if (code == EC_COMPLETE) *complete = true;
        }))
      return false;
    if (*complete) return true;
  }
}

void TIEDirectShow::DiscardEvents() {
  if (!events_) return;
  CallOnGraphThread("events", [events = HeldRef(events_)] {
    LONG code = 0;
    LONG_PTR first = 0, second = 0;
    while (events->GetEvent(&code, &first, &second, 0) == S_OK) events->FreeEventParams(code, first, second);
  });
}

void TIEDirectShow::SampleArrived(IMediaSample* sample) {
  if (sample) {
    REFERENCE_TIME start = 0, end = 0;
    const HRESULT timed = sample->GetTime(&start, &end);
    std::lock_guard<std::mutex> hold(captureLock_);
    if (captureArmed_) {
      // A sample without a time (a decoder's first after a seek, say) cannot tell which frame it
      // is: it is never kept.
      bool holds = false;
      if (SUCCEEDED(timed)) {
        if (timed == VFW_S_NO_STOP_TIME || end <= start) end = start + captureFrameTime_;
        // Some parsers end every picture of a variable rate at the rate they state, short of
        // the next one: a picture lasts at least most of the frame time the capture was given.
        end = std::max<int64_t>(end, start + captureFrameTime_ * 3 / 4);
        start += captureSegmentStart_;
        end += captureSegmentStart_;
        lastSampleStart_ = start;
        if (sampleStarts_.size() < kRecordedSampleStarts) sampleStarts_.push_back(start);
        if (firstSampleStart_ < 0) firstSampleStart_ = start;
        // The sample a seek lands in is cut to start at the position, give or take the rounding
        // of the parser's own time unit; the next frame starts half a frame after the position
        // (a read seeks to a frame's middle), so a quarter frame of slack takes no wrong one.
        const int64_t slack = captureFrameTime_ / 4;
        holds = start - slack <= capturePosition_ && capturePosition_ < end;
        // The first frame that starts after the position settles it: the last one that held it
        // is kept, or none.
        if (start - slack > capturePosition_) {
          if (capture_ == TFrameCapture::Holding) capture_ = TFrameCapture::Held;
          if (capture_ == TFrameCapture::Waiting) capture_ = TFrameCapture::Passed;
        }
      }
      if (captureOrdinal_ >= 0) {
        // Counted, every sample takes its place, timed or not (a decoder that drops a picture
        // stamps the next one with the dropped one's time: the times tell nothing here).
        holds = capturedSamples_ == captureOrdinal_;
        if (capturedSamples_ > captureOrdinal_) {
          if (capture_ == TFrameCapture::Holding) capture_ = TFrameCapture::Held;
          if (capture_ == TFrameCapture::Waiting) capture_ = TFrameCapture::Passed;
        }
        ++capturedSamples_;
      }
      // A later frame that holds the position too replaces an earlier one: some parsers (the
      // ASF one) end every frame 40 ms after its start whatever the rate, and stamp the frames
      // before a seek's position with the position itself, so at 50 fps the frame before holds
      // it as well.
      BYTE* data = nullptr;
      const long length = sample->GetActualDataLength();
      const bool open = capture_ == TFrameCapture::Waiting || capture_ == TFrameCapture::Holding;
      if (holds && open && length > 0 && SUCCEEDED(sample->GetPointer(&data)) && data) {
        capturedFrame_.assign(data, data + length);
        capture_ = TFrameCapture::Holding;
      }
    }
  }
  sampleCount_.fetch_add(1);
  HWND window = notifyWindow_;
  if (!NotificationsEnabled.load() || !window) return;
  // Only one notice at a time: the receiver clears the flag when it has handled it.
  if (framePending_.exchange(true)) return;
  if (!PostMessageW(window, newFrameMessage_, 0, reinterpret_cast<LPARAM>(this))) framePending_.store(false);
}

void TIEDirectShow::SetVideoPosition(const RECT* source, const RECT* destination) {
  if (vmrControl_ && Answering()) vmrControl_->SetVideoPosition(source, destination);
}

void TIEDirectShow::GetNativeVideoSize(int32_t& width, int32_t& height) {
  if (!vmrControl_ || !Answering()) return;
  LONG w = 0, h = 0;
  if (SUCCEEDED(vmrControl_->GetNativeVideoSize(&w, &h, nullptr, nullptr))) {
    width = w;
    height = h;
  }
}

void TIEDirectShow::RepaintVideo(HWND window, HDC dc) {
  if (vmrControl_ && Answering()) vmrControl_->RepaintVideo(window, dc);
}

}  // namespace imaging

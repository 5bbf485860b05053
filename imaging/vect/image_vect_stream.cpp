// TImageVect: its objects as an IEV stream, alone or behind the view's layers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/coding/zlib_streams.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/vect/image_vect.h"
#include "imaging/vect/vect_object_block.h"
#include "imaging/vect/vect_stream_format.h"
#include "vcl/runtime/streams.h"

namespace imaging {

namespace {

// The zlib default level among the compression stream's levels.
constexpr int32_t kDefaultZLevel = 2;
// More table entries than this is no table a writer made (each entry needs at least 4 bytes).
constexpr int32_t kMaxBitmapEntries = 1 << 20;

// Writes the value as 4 bytes, lowest byte first, whatever the host byte order.
void WriteInt32(vcl::TStream* stream, int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                        static_cast<uint8_t>(u >> 24)};
  stream->WriteBuffer(b, 4);
}

// Reads 4 bytes, lowest first, the inverse of WriteInt32.
int32_t ReadInt32(vcl::TStream* stream) {
  uint8_t b[4];
  stream->ReadBuffer(b, 4);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// A version byte is valid only between the first and current IEV versions.
bool ValidVersion(uint8_t version) { return version >= kIEVFirstVersion && version <= kIEVCurrentVersion; }

}  // namespace

// Peeks the 4-byte header and restores the position; too short a stream or a wrong magic or
// version gives false.
bool IsIEVStream(vcl::TStream* stream) {
  const int64_t position = stream->Position();
  uint8_t head[4] = {0, 0, 0, 0};
  const bool read = stream->Read(head, 4) == 4;
  stream->SetPosition(position);
  return read && std::memcmp(head, kIEVMagic, 3) == 0 && ValidVersion(head[3]);
}

// The first 4 bytes hold the offset of the objects; the layers must follow them and an IEV header
// must sit at the offset. The position is restored either way.
bool IsLayersAndObjectsStream(vcl::TStream* stream) {
  const int64_t position = stream->Position();
  bool result = false;
  uint8_t b[4];
  if (stream->Read(b, 4) == 4) {
    const int64_t offset = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    if (offset >= 0 && offset <= stream->Size() && IsLayersStream(stream)) {
      stream->SetPosition(offset);
      result = IsIEVStream(stream);
    }
  }
  stream->SetPosition(position);
  return result;
}

// Compacting first makes the written indices dense.
void TImageVect::SaveObjectsToStream(vcl::TStream* stream) {
  CompactBitmaps();
  WriteObjects(stream, drawOrder_, false);
}

// Writes magic, version, a length field, the 8-byte scale, the bitmap table with a use count and a
// PNG per used entry, then a compressed block with the object count and records. The length,
// counted from start, is patched once the end is known.
void TImageVect::WriteObjects(vcl::TStream* stream, const std::vector<int32_t>& handles, bool subset) {
  const int64_t start = stream->Position();
  stream->WriteBuffer(kIEVMagic, 3);
  const uint8_t version = kIEVCurrentVersion;
  stream->WriteBuffer(&version, 1);
  WriteInt32(stream, 0);  // the total length, patched below
  stream->WriteBuffer(&scale_, 8);
  WriteInt32(stream, BitmapTableCount());
  // Counts how many of the written objects refer to each entry.
  std::vector<int32_t> used(bitmaps_.size(), 0);
  for (int32_t hobj : handles) {
    const int32_t index = storage_[hobj]->BitmapIndex;
    if (index >= 0 && index < BitmapTableCount()) ++used[index];
  }
  for (int32_t i = 0; i < BitmapTableCount(); ++i) {
    // The template's own reference is not an object's: a bitmap only the template keeps is
    // written without image.
    const int32_t count = subset ? used[i] : bitmaps_[i].count - (template_.BitmapIndex == i ? 1 : 0);
    WriteInt32(stream, count);
    if (count > 0) WriteEmbeddedPNG(stream, bitmaps_[i].bitmap.get());
  }
  {
    // Scoped so the compressed data is complete before the end position is read.
    TZCompressionStream packed(stream, kDefaultZLevel);
    WriteInt32(&packed, static_cast<int32_t>(handles.size()));
    for (int32_t hobj : handles) WriteObjectRecord(&packed, hobj, *storage_[hobj]);
    packed.Finish();
  }
  const int64_t end = stream->Position();
  stream->SetPosition(start + 4);
  WriteInt32(stream, static_cast<int32_t>(end - start));
  stream->SetPosition(end);
}

// Returns false on a wrong magic or version and throws EVectStreamError on corrupt values; records
// are gathered in loaded, not installed.
bool TImageVect::ReadObjectsStream(vcl::TStream* stream, TLoadedObjects& loaded) {
  uint8_t head[4];
  stream->ReadBuffer(head, 4);
  if (std::memcmp(head, kIEVMagic, 3) != 0 || !ValidVersion(head[3])) return false;
  const uint8_t version = head[3];
  ReadInt32(stream);  // the total length
  // Version '1' stores the scale as a 4-byte integer, later versions as 8 bytes.
  if (version == '1') {
    loaded.scale = ReadInt32(stream);
  } else {
    stream->ReadBuffer(&loaded.scale, 8);
  }
  if (!std::isfinite(loaded.scale) || loaded.scale <= 0) throw EVectStreamError("Corrupt vector stream: scale");
  const int32_t entries = ReadInt32(stream);
  // Each entry needs at least 4 bytes, so a count above the remaining bytes divided by 4 is
  // refused.
  if (entries < 0 || entries > kMaxBitmapEntries || entries > (stream->Size() - stream->Position()) / 4)
    throw EVectStreamError("Corrupt vector stream: bitmap count");
  // One budget for the stream: its pictures and its objects' memory together.
  const int64_t start = stream->Position();
  vcl::TDecodeBudget decode(uint64_t(std::max<int64_t>(0, stream->Size() - start)), VectStreamCeilings());
  for (int32_t i = 0; i < entries; ++i) {
    std::unique_ptr<TIEBitmap> bitmap;
    // Entries with no use count keep a null slot so later indices stay aligned.
    if (ReadInt32(stream) > 0) {
      bitmap = ReadEmbeddedImage(stream, version <= '2');
      if (version >= '7' && version <= '<') ReadAlphaBlock(stream, bitmap.get());
      try {
        // Charges the pixel rows plus one byte per pixel of alpha to the budget; a refusal becomes
        // a stream error.
        decode.Take(uint64_t(bitmap->Height()) * uint64_t(bitmap->RowLen()) +
                        (bitmap->HasAlphaChannel() ? uint64_t(bitmap->Height()) * uint64_t(bitmap->Width()) : 0),
                    "a shared bitmap");
      } catch (const vcl::EDecodeBudget& refusal) {
        throw EVectStreamError("Corrupt vector stream: " + refusal.Message());
      }
    }
    loaded.table.push_back(std::move(bitmap));
  }
  TVectReadBudget budget;
  budget.Decode = &decode;
  const int64_t block = stream->Position();
  // The inflated object data is capped by what the remaining stored bytes could unpack to under
  // the budget, and never above kMaxInflatedObjectBytes.
  budget.Unpackable = std::min<uint64_t>(
      vcl::TDecodeBudget::MostFrom(decode.CountStored(uint64_t(block - start), uint64_t(stream->Size() - block)),
                                   vcl::kDeflateMostBytesPerStoredByte),
      uint64_t(kMaxInflatedObjectBytes));
  TVectObjectBlockStream packed(stream);
  const int32_t count = ReadInt32(&packed);
  // A count past the ceiling is refused before anything is read or kept.
  if (count < 0 || count > kMaxStoredObjects) throw EVectStreamError("Corrupt vector stream: object count");
  TVectReadDefaults defaults{&template_, this};
  // Each step reads into loaded.records, with fields the stream lacks taken from the template.
  for (int32_t i = 0; i < count; ++i) ReadObjectRecords(&packed, version, defaults, budget, loaded.records);
  return true;
}

std::vector<int32_t> TImageVect::InstallObjects(TLoadedObjects& loaded, bool replace) {
  const bool share = shareBitmaps_;
  // The template's bitmap is copied now because the removal and the table clear below drop its
  // entry.
  std::unique_ptr<TIEBitmap> templateBitmap;
  if (replace) {
    if (TIEBitmap* b = BitmapTableBitmap(template_.BitmapIndex)) {
      templateBitmap = std::make_unique<TIEBitmap>();
      templateBitmap->Assign(b);
    }
    const bool autoUndo = objAutoUndo_;
    objAutoUndo_ = false;  // loading is no edit to undo
    // The removal's events may free the layer: nothing is installed then.
    const std::shared_ptr<const bool> alive = AliveFlag();
    RemoveAllObjects();
    if (!*alive) return {};
    objAutoUndo_ = autoUndo;
    // The whole table goes, the template's re-added entry included; the copy is attached again at
    // the end.
    bitmaps_.clear();
    template_.BitmapIndex = -1;
  }
  // The stream's table goes behind the current entries; its indices move with it.
  const int32_t base = BitmapTableCount();
  // Stream entries start at count 0; the index shift follows base: with 3 entries already present,
  // stream index 1 becomes 4.
  for (auto& bitmap : loaded.table) bitmaps_.push_back(TBitmapEntry{std::move(bitmap), 0});
  shareBitmaps_ = true;
  std::vector<int32_t> handles;
  for (TIEVectorObject& record : loaded.records) {
    // Set aside because AdoptNewObject clears the record's user data; put back on the stored
    // record afterwards.
    std::vector<uint8_t> userData = std::move(record.UserData);
    if (record.BitmapIndex >= 0 && record.BitmapIndex < static_cast<int32_t>(loaded.table.size()))
      record.BitmapIndex += base;
    else
      record.BitmapIndex = -1;
    const int32_t hobj = AdoptNewObject(std::move(record));
    storage_[hobj]->UserData = std::move(userData);
    handles.push_back(hobj);
  }
  // Entries no object took are not kept: a count of 0 means an empty entry.
  for (TBitmapEntry& entry : bitmaps_)
    if (entry.count == 0) entry.bitmap.reset();
  shareBitmaps_ = share;
  // Attached after sharing is restored, so it may share an entry with equal content.
  if (templateBitmap) SetObjBitmap(hobjTemplate, templateBitmap.get());
  return handles;
}

// Installs the read objects in place of the current ones; reader exceptions propagate before
// anything is replaced.
bool TImageVect::LoadObjectsFromStream(vcl::TStream* stream) {
  TLoadedObjects loaded;
  if (!ReadObjectsStream(stream, loaded)) return false;
  // The removal and the events after it may free the layer: the load is complete, and nothing
  // more of the layer is touched.
  const std::shared_ptr<const bool> alive = AliveFlag();
  InstallObjects(loaded, true);
  if (*alive) SetScale(loaded.scale);
  if (*alive) DoVectorialChanged();
  if (*alive) Update();
  return true;
}

// An empty name fails; the file opens read-only and denies writers while loading.
bool TImageVect::LoadObjectsFromFile(const std::string& fileName) {
  if (fileName.empty()) return false;
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  return LoadObjectsFromStream(&file);
}

// A 4-byte placeholder precedes the layers and is patched with the absolute position where the
// objects start.
void TImageVect::SaveLayersAndObjectsToStream(vcl::TStream* stream, int32_t layerFormat) {
  const int64_t start = stream->Position();
  WriteInt32(stream, 0);
  SaveLayersToStream(stream, layerFormat);
  const int64_t objects = stream->Position();
  stream->SetPosition(start);
  WriteInt32(stream, static_cast<int32_t>(objects));
  stream->SetPosition(objects);
  SaveObjectsToStream(stream);
}

// The offset is checked against the stream size before the layers are read; after them the stream
// seeks to the objects.
bool TImageVect::LoadLayersAndObjectsFromStream(vcl::TStream* stream) {
  const int32_t offset = ReadInt32(stream);
  if (offset < 0 || offset > stream->Size()) return false;
  const std::shared_ptr<const bool> alive = AliveFlag();  // the layers' update may free the layer
  if (!LoadLayersFromStream(stream) || !*alive) return false;
  stream->SetPosition(offset);
  return LoadObjectsFromStream(stream);
}

bool TImageVect::LoadLayersAndObjectsFromFile(const std::string& fileName) {
  if (fileName.empty()) return false;
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  return LoadLayersAndObjectsFromStream(&file);
}

}  // namespace imaging

// Metadata longer than one JPEG segment: an XMP packet goes on as extended XMP and a Photoshop
// block with IPTC records in further APP13 segments, which an independent reader joins; an EXIF
// block, which has one APP1 segment by its standard, fails the save with a message and leaves
// the target file as it was. Nothing is dropped without a word, on a new picture or on a loaded
// file whose earlier blocks must stay.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/metadata/iptc.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "vcl/runtime/exceptions.h"

using namespace imaging;
using namespace io_test;
using test_files::Bytes;

namespace {

constexpr int32_t kIPTCRecordApplication = 2;
constexpr int32_t kIPTCCaption = 120;

// A 70 KB XMP packet whose description is a long run of text, and that text.
std::string LongXMPText() { return std::string(70 * 1024, 'd'); }
std::string XMPWithDescription(const std::string& text) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
         "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
         text +
         "</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>";
}

std::string LongCaption() { return std::string(70000, 'c'); }

// One change that outgrows a segment, and what an independent reader must then find.
struct TLongBlock {
  const char* name;
  std::function<void(TIOParamsVals&)> apply;
  // The exiftool tag and the text it must read in full; empty: the save must fail.
  std::string tag, text;
};

std::vector<TLongBlock> LongBlocks() {
  return {
      {"EXIF comment",
       [](TIOParamsVals& p) {
         p.EXIFPresent = true;
         p.EXIFUserCommentCode = "UNICODE";
         p.EXIFUserComment = std::u16string(40000, u'u');
       },
       "", ""},
      {"XMP", [](TIOParamsVals& p) { p.XMPPacket = XMPWithDescription(LongXMPText()); }, "-XMP-dc:Description",
       LongXMPText()},
      {"IPTC caption",
       [](TIOParamsVals& p) {
         const std::string caption = LongCaption();
         p.IPTCInfoList.AddItem(kIPTCRecordApplication, kIPTCCaption, int32_t(caption.size()), caption.data());
       },
       "-IPTC:Caption-Abstract", LongCaption()},
  };
}

class JPEGLongMetadataTest : public IOTest {
 protected:
  void SetUp() override {
    IOTest::SetUp();
    if (!test_files::HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  }
  // The whole value of one tag as exiftool reads it.
  std::string ToolValue(const std::string& file, const std::string& tag) {
    std::string output;
    EXPECT_EQ(test_files::RunShell("exiftool -b " + tag + " '" + folder_.UnixFile(file) + "'", &output), 0) << output;
    return output;
  }
  // The fields a loaded file had before it was edited, as exiftool reads them.
  void ExpectEarlierFields(const std::string& file, const std::string& what) {
    std::string output;
    test_files::RunShell("exiftool -s -Make -GPSLatitude -IPTC:ObjectName -XMP-dc:Title '" + folder_.UnixFile(file) + "'",
                         &output);
    EXPECT_NE(output.find("Make                            : Earlier maker"), std::string::npos) << what << output;
    EXPECT_NE(output.find("GPSLatitude                     : 12 deg"), std::string::npos) << what << output;
    EXPECT_NE(output.find("ObjectName                      : Earlier object"), std::string::npos) << what << output;
    EXPECT_NE(output.find("Title                           : Earlier title"), std::string::npos) << what << output;
  }
  // Saves by name over a file already there: either the independent reader reads the long
  // field in full, or the save raised a message naming the block and the file kept its bytes.
  void SaveAndCheck(TImageIO& io, const TLongBlock& block, const std::string& file) {
    const Bytes before = test_files::ReadFileBytes(folder_.UnixFile(file));
    std::string message;
    try {
      io.SaveToFile(File(file));
    } catch (const vcl::Exception& e) {
      message = e.Message();
    }
    if (block.tag.empty()) {
      EXPECT_NE(message.find("EXIF block of "), std::string::npos) << block.name << ": " << message;
      EXPECT_NE(message.find("bytes"), std::string::npos) << message;
      EXPECT_TRUE(io.Aborting()) << block.name;
      EXPECT_EQ(test_files::ReadFileBytes(folder_.UnixFile(file)), before) << block.name;
      return;
    }
    ASSERT_EQ(message, "") << block.name;
    EXPECT_FALSE(io.Aborting()) << block.name;
    // Read with no complaint (but that the caption passes the IPTC standard's own length limit).
    std::string warnings;
    test_files::RunShell("exiftool -a -warning '" + folder_.UnixFile(file) + "' | grep -v 'exceeds length limit'", &warnings);
    EXPECT_EQ(warnings.find("Warning"), std::string::npos) << block.name << ": " << warnings;
    const std::string read = ToolValue(file, block.tag);
    EXPECT_EQ(read.size(), block.text.size()) << block.name;
    EXPECT_TRUE(read == block.text) << block.name;
  }
};

TEST_F(JPEGLongMetadataTest, ANewPictureKeepsEveryLongBlockOrFailsItsSave) {
  for (const TLongBlock& block : LongBlocks()) {
    TImageIO io(nullptr);
    io.IEBitmap()->Assign(Smooth(13, 7).get());
    io.Params().JPEGQuality = 80;
    io.SaveToFile(File("new.jpg"));
    ASSERT_FALSE(io.Aborting());
    io.Params().EXIFPresent = true;
    io.Params().EXIFMake = "Maker";
    block.apply(io.Params());
    SaveAndCheck(io, block, "new.jpg");
  }
}

TEST_F(JPEGLongMetadataTest, ALoadedFileKeepsItsBlocksBesideALongOne) {
  for (const TLongBlock& block : LongBlocks()) {
    {
      TImageIO writer(nullptr);
      writer.IEBitmap()->Assign(Smooth(13, 7).get());
      writer.SaveToFile(File("loaded.jpg"));
      ASSERT_FALSE(writer.Aborting());
    }
    std::string output;
    ASSERT_EQ(test_files::RunShell("exiftool -q -overwrite_original -Make='Earlier maker' -GPSLatitude=12.5 "
                                   "-GPSLatitudeRef=N -IPTC:ObjectName='Earlier object' -XMP-dc:Title='Earlier title' '" +
                                       folder_.UnixFile("loaded.jpg") + "'",
                                   &output),
              0)
        << output;
    ExpectEarlierFields("loaded.jpg", "made");
    TImageIO io(nullptr);
    io.LoadFromFile(File("loaded.jpg"));
    ASSERT_FALSE(io.Aborting());
    TIOParamsVals& p = io.Params();
    if (std::string(block.name) == "XMP") {
      // The loaded packet with a long description added to its own.
      const size_t end = p.XMPPacket.rfind("</rdf:RDF>");
      ASSERT_NE(end, std::string::npos) << p.XMPPacket;
      p.XMPPacket.insert(end, "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                              "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
                                  LongXMPText() + "</rdf:li></rdf:Alt></dc:description></rdf:Description>");
    } else {
      block.apply(p);
    }
    SaveAndCheck(io, block, "loaded.jpg");
    ExpectEarlierFields("loaded.jpg", block.name);
  }
}

// Extended XMP and a Photoshop block over two APP13 segments, both as exiftool writes them:
// loaded, the long fields are there; saved, exiftool reads them back in full.
TEST_F(JPEGLongMetadataTest, ExtendedXMPAndSplitIPTCOfAnotherWriterLoadAndSave) {
  {
    TImageIO writer(nullptr);
    writer.IEBitmap()->Assign(Smooth(13, 7).get());
    writer.SaveToFile(File("other.jpg"));
    ASSERT_FALSE(writer.Aborting());
  }
  test_files::WriteFileBytes(folder_.UnixFile("description.txt"), test_files::ToBytes(LongXMPText()));
  test_files::WriteFileBytes(folder_.UnixFile("caption.txt"), test_files::ToBytes(LongCaption()));
  std::string output;
  // -m: the caption is longer than the IPTC standard's limit, which exiftool would cut.
  ASSERT_EQ(test_files::RunShell("exiftool -q -m -overwrite_original '-XMP-dc:Description<=" +
                                     folder_.UnixFile("description.txt") + "' '-IPTC:Caption-Abstract<=" +
                                     folder_.UnixFile("caption.txt") + "' -XMP-dc:Title='Short title' '" +
                                     folder_.UnixFile("other.jpg") + "'",
                                 &output),
            0)
      << output;
  ASSERT_EQ(ToolValue("other.jpg", "-XMP-dc:Description"), LongXMPText());
  ASSERT_EQ(test_files::RunShell("exiftool -v1 '" + folder_.UnixFile("other.jpg") + "' | grep -c 'JPEG APP13'", &output),
            0);
  ASSERT_EQ(output, "2\n") << "exiftool split the Photoshop block over two segments";

  TImageIO io(nullptr);
  io.LoadFromFile(File("other.jpg"));
  ASSERT_FALSE(io.Aborting());
  const TIOParamsVals& p = io.Params();
  EXPECT_NE(p.XMPPacket.find(LongXMPText()), std::string::npos);
  EXPECT_NE(p.XMPPacket.find("Short title"), std::string::npos);
  EXPECT_EQ(p.XMPPacket.find("HasExtendedXMP"), std::string::npos);
  std::string caption;
  for (int32_t i = 0; i < p.IPTCInfoList.GetCount(); ++i)
    if (p.IPTCInfoList.GetRecordNumber(i) == kIPTCRecordApplication && p.IPTCInfoList.GetDataSet(i) == kIPTCCaption)
      caption.assign(p.IPTCInfoList.Items(i).Data.begin(), p.IPTCInfoList.Items(i).Data.end());
  EXPECT_TRUE(caption == LongCaption()) << caption.size();

  io.SaveToFile(File("saved.jpg"));
  ASSERT_FALSE(io.Aborting());
  EXPECT_TRUE(ToolValue("saved.jpg", "-XMP-dc:Description") == LongXMPText());
  EXPECT_EQ(ToolValue("saved.jpg", "-XMP-dc:Title"), "Short title");
  EXPECT_TRUE(ToolValue("saved.jpg", "-IPTC:Caption-Abstract") == LongCaption());
  // Saved again unchanged, the blocks stay as they are.
  TImageIO again(nullptr);
  again.LoadFromFile(File("saved.jpg"));
  ASSERT_FALSE(again.Aborting());
  EXPECT_NE(again.Params().XMPPacket.find(LongXMPText()), std::string::npos);
  EXPECT_NE(again.Params().XMPPacket.find("Short title"), std::string::npos);
  EXPECT_EQ(again.Params().IPTCInfoList.GetCount(), p.IPTCInfoList.GetCount());
}

}  // namespace

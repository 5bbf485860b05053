// Metadata longer than one JPEG segment: an XMP packet goes on as extended XMP and a Photoshop
// block with IPTC records in further APP13 segments, which an independent reader joins; an EXIF
// block, which has one APP1 segment by its standard, fails the save with a message and leaves
// the target file as it was. Nothing is dropped without a word, on a new picture or on a loaded
// file whose earlier blocks must stay.
#include <gtest/gtest.h>

#include <algorithm>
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

// What one start of exiftool printed for each of the commands it ran.
struct TToolRuns {
  int status = -1;                   // non-zero when any command failed
  std::vector<std::string> outputs;  // each command's standard output
  std::string errors;                // the error output of them all
};

// The text without its lines that hold `phrase`.
std::string WithoutLinesHolding(const std::string& text, const std::string& phrase) {
  std::string kept;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    const std::string line = text.substr(at, end - at);
    if (line.find(phrase) == std::string::npos) kept += line;
    at = end;
  }
  return kept;
}

class JPEGLongMetadataTest : public IOTest {
 protected:
  void SetUp() override {
    IOTest::SetUp();
    if (!test_files::HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  }
  std::string Quoted(const std::string& file) const { return "'" + folder_.UnixFile(file) + "'"; }
  // Runs the commands (exiftool's arguments, each naming its file) in one start of exiftool: a
  // start costs far more than the reading of a small file. Each command's output ends at a mark
  // it prints when done; the error output is kept apart, as the tool writes it unbuffered.
  TToolRuns Exiftool(const std::vector<std::string>& commands) {
    static const std::string kEnd = "@@@ the command is done";
    std::string line = "exiftool";
    for (size_t i = 0; i < commands.size(); ++i)
      line += (i ? " -execute " : " ") + commands[i] + " -echo3 '" + kEnd + "'";
    const std::string errors = folder_.UnixFile("exiftool-errors.txt");
    TToolRuns runs;
    std::string output;
    runs.status = test_files::RunShell(line + " 2> '" + errors + "'", &output);
    runs.errors = test_files::ToText(test_files::ReadFileBytes(errors));
    for (size_t at = 0, end; (end = output.find(kEnd + "\n", at)) != std::string::npos; at = end + kEnd.size() + 1)
      runs.outputs.push_back(output.substr(at, end - at));
    runs.outputs.resize(commands.size());
    return runs;
  }
  // The command that prints the whole value of one tag.
  std::string ValueOf(const std::string& file, const std::string& tag) const { return "-b " + tag + " " + Quoted(file); }
  // The fields a loaded file had before it was edited, as exiftool reads them.
  std::string EarlierFieldsOf(const std::string& file) const {
    return "-s -Make -GPSLatitude -IPTC:ObjectName -XMP-dc:Title " + Quoted(file);
  }
  void ExpectEarlierFields(const std::string& output, const std::string& what) {
    EXPECT_NE(output.find("Make                            : Earlier maker"), std::string::npos) << what << output;
    EXPECT_NE(output.find("GPSLatitude                     : 12 deg"), std::string::npos) << what << output;
    EXPECT_NE(output.find("ObjectName                      : Earlier object"), std::string::npos) << what << output;
    EXPECT_NE(output.find("Title                           : Earlier title"), std::string::npos) << what << output;
  }
  // Saves by name over a file already there: either the independent reader reads the long
  // field in full, or the save raised a message naming the block and the file kept its bytes.
  // With `earlierFields`, the fields the file had before are read back too, in the same start.
  void SaveAndCheck(TImageIO& io, const TLongBlock& block, const std::string& file, bool earlierFields) {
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
      if (earlierFields) ExpectEarlierFields(Exiftool({EarlierFieldsOf(file)}).outputs[0], block.name);
      return;
    }
    ASSERT_EQ(message, "") << block.name;
    EXPECT_FALSE(io.Aborting()) << block.name;
    std::vector<std::string> commands = {"-a -warning " + Quoted(file), ValueOf(file, block.tag)};
    if (earlierFields) commands.push_back(EarlierFieldsOf(file));
    const TToolRuns runs = Exiftool(commands);
    EXPECT_EQ(runs.status, 0) << block.name << ": " << runs.errors;
    EXPECT_EQ(runs.errors, "") << block.name;
    // Read with no complaint (but that the caption passes the IPTC standard's own length limit).
    const std::string warnings = WithoutLinesHolding(runs.outputs[0], "exceeds length limit");
    EXPECT_EQ(warnings.find("Warning"), std::string::npos) << block.name << ": " << warnings;
    const std::string& read = runs.outputs[1];
    EXPECT_EQ(read.size(), block.text.size()) << block.name;
    EXPECT_TRUE(read == block.text) << block.name;
    if (earlierFields) ExpectEarlierFields(runs.outputs[2], block.name);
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
    SaveAndCheck(io, block, "new.jpg", false);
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
    // Written, then read back in the same start.
    const TToolRuns made = Exiftool({"-q -overwrite_original -Make='Earlier maker' -GPSLatitude=12.5 -GPSLatitudeRef=N "
                                     "-IPTC:ObjectName='Earlier object' -XMP-dc:Title='Earlier title' " +
                                         Quoted("loaded.jpg"),
                                     EarlierFieldsOf("loaded.jpg")});
    ASSERT_EQ(made.status, 0) << made.errors;
    ExpectEarlierFields(made.outputs[1], "made");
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
    SaveAndCheck(io, block, "loaded.jpg", true);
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
  // -m: the caption is longer than the IPTC standard's limit, which exiftool would cut.
  const TToolRuns made = Exiftool({"-q -m -overwrite_original '-XMP-dc:Description<=" + folder_.UnixFile("description.txt") +
                                   "' '-IPTC:Caption-Abstract<=" + folder_.UnixFile("caption.txt") +
                                   "' -XMP-dc:Title='Short title' " + Quoted("other.jpg")});
  ASSERT_EQ(made.status, 0) << made.outputs[0] << made.errors;
  // Read back and its segments listed in one start.
  const TToolRuns read = Exiftool({ValueOf("other.jpg", "-XMP-dc:Description"), "-v1 " + Quoted("other.jpg")});
  ASSERT_EQ(read.status, 0) << read.errors;
  ASSERT_EQ(read.errors, "");
  ASSERT_EQ(read.outputs[0], LongXMPText());
  size_t segments = 0;
  for (size_t at = read.outputs[1].find("JPEG APP13"); at != std::string::npos; at = read.outputs[1].find("JPEG APP13", at + 1))
    ++segments;
  ASSERT_EQ(segments, 2u) << "exiftool split the Photoshop block over two segments";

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
  const TToolRuns saved = Exiftool({ValueOf("saved.jpg", "-XMP-dc:Description"), ValueOf("saved.jpg", "-XMP-dc:Title"),
                                    ValueOf("saved.jpg", "-IPTC:Caption-Abstract")});
  EXPECT_EQ(saved.status, 0) << saved.errors;
  EXPECT_EQ(saved.errors, "");
  EXPECT_TRUE(saved.outputs[0] == LongXMPText());
  EXPECT_EQ(saved.outputs[1], "Short title");
  EXPECT_TRUE(saved.outputs[2] == LongCaption());
  // Saved again unchanged, the blocks stay as they are.
  TImageIO again(nullptr);
  again.LoadFromFile(File("saved.jpg"));
  ASSERT_FALSE(again.Aborting());
  EXPECT_NE(again.Params().XMPPacket.find(LongXMPText()), std::string::npos);
  EXPECT_NE(again.Params().XMPPacket.find("Short title"), std::string::npos);
  EXPECT_EQ(again.Params().IPTCInfoList.GetCount(), p.IPTCInfoList.GetCount());
}

}  // namespace

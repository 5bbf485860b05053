// Loading by address: pictures downloaded from a server this test starts on 127.0.0.1, with
// progress, and every way a transfer can go wrong ending in the aborting flag, never in a hang
// or a half picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "imaging/io/url_download.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/loopback_ftp_server.h"
#include "tests/support/loopback_http_server.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace io_test;

namespace {

// A picture as a BMP file: large enough (about 120 KB) to need several reads.
std::vector<uint8_t> BMPBytes(TIEBitmap& picture) {
  auto io = TImageIO::CreateFromBitmap(&picture);
  vcl::TMemoryStream stream;
  io->SaveBMPToStream(&stream);
  std::vector<uint8_t> bytes(static_cast<size_t>(stream.Size()));
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

class URLTest : public IOTest {
 protected:
  void SetUp() override {
    IOTest::SetUp();
    ASSERT_NE(server_.Port(), 0) << "no loopback port";
    picture_ = Smooth(200, 200);
    bytes_ = BMPBytes(*picture_);
    io_ = TImageIO::CreateFromBitmap(&target_);
    FillSentinel(target_);
    reports_.Attach(*io_);
    // Bounds every stalled transfer of these tests.
    io_->SetURLTimeout(1500);
  }

  LoopbackHttpServer::Reply Picture() {
    LoopbackHttpServer::Reply reply;
    reply.contentType = "image/bmp";
    reply.body = bytes_;
    return reply;
  }

  LoopbackHttpServer server_;
  std::unique_ptr<TIEBitmap> picture_;
  std::vector<uint8_t> bytes_;
  TIEBitmap target_;
  std::unique_ptr<TImageIO> io_;
  TReports reports_;
};

}  // namespace

TEST_F(URLTest, APictureLoadsByAddressWithRisingProgress) {
  LoopbackHttpServer::Reply reply = Picture();
  reply.pauseMs = 5;
  server_.Serve("/pictures/one.bmp", reply);
  io_->LoadFromFile(Wide(server_.Url("/pictures/one.bmp")));
  EXPECT_FALSE(io_->Aborting());
  EXPECT_TRUE(Matches(target_, *picture_, 0));
  EXPECT_EQ(io_->Params().FileType, 5);
  EXPECT_GE(reports_.finished, 1);
  // The transfer's reports come first: rising to 100, from below it; the reader's follow.
  const auto transferEnd = std::find(reports_.progress.begin(), reports_.progress.end(), 100);
  ASSERT_NE(transferEnd, reports_.progress.end());
  EXPECT_NE(transferEnd, reports_.progress.begin());
  EXPECT_TRUE(std::is_sorted(reports_.progress.begin(), transferEnd + 1));
  EXPECT_EQ(reports_.progress.back(), 100);
  ASSERT_EQ(server_.Requests().size(), 1u);
  const std::string head = server_.Requests()[0];
  EXPECT_EQ(head.rfind("GET /pictures/one.bmp HTTP/1.1", 0), 0u) << head;
  EXPECT_NE(head.find("User-Agent: Mozilla/4.*"), std::string::npos) << head;
}

TEST_F(URLTest, WithoutALengthThePictureLoadsAsWell) {
  LoopbackHttpServer::Reply reply = Picture();
  reply.announcedLength = -2;
  server_.Serve("/plain.bmp", reply);
  io_->LoadFromURL(Wide(server_.Url("/plain.bmp")));
  EXPECT_FALSE(io_->Aborting());
  EXPECT_TRUE(Matches(target_, *picture_, 0));
}

TEST_F(URLTest, TheDownloadReportsProgressOnlyWhenTheLengthIsKnown) {
  for (int64_t announced : {int64_t(-1), int64_t(-2)}) {
    SCOPED_TRACE(announced);
    LoopbackHttpServer::Reply reply = Picture();
    reply.announcedLength = announced;
    reply.pauseMs = 5;
    server_.Serve("/p.bmp", reply);
    vcl::TMemoryStream data;
    std::string kind;
    std::vector<int32_t> reports;
    ASSERT_TRUE(DownloadURL(server_.Url("/p.bmp"), &data, TIEDownloadSettings(), kind, nullptr,
                            [&](int32_t per) { reports.push_back(per); }));
    EXPECT_EQ(data.Size(), static_cast<int64_t>(bytes_.size()));
    EXPECT_EQ(kind, "bmp");
    if (announced == -2) {
      EXPECT_TRUE(reports.empty());
    } else {
      ASSERT_GE(reports.size(), 2u);
      EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
      EXPECT_LT(reports.front(), 100);
      EXPECT_EQ(reports.back(), 100);
    }
  }
}

TEST_F(URLTest, TheAbortingFlagStopsADownload) {
  LoopbackHttpServer::Reply reply = Picture();
  reply.pauseMs = 5;
  server_.Serve("/p.bmp", reply);
  vcl::TMemoryStream data;
  std::string kind;
  std::atomic<bool> aborting{false};
  // Set from the progress of the first block, as a cancel from another thread would.
  EXPECT_FALSE(DownloadURL(server_.Url("/p.bmp"), &data, TIEDownloadSettings(), kind, &aborting,
                           [&](int32_t) { aborting = true; }));
  EXPECT_LT(data.Size(), static_cast<int64_t>(bytes_.size()));
}

TEST_F(URLTest, BrokenTransfersEndInTheAbortingFlagAndLeaveTheTarget) {
  struct Case {
    const char* what;
    int64_t announced;
    int64_t sent;
    bool stall;
    int status;
  } cases[] = {
      {"a server that stalls half-way", -1, 40000, true, 200},
      {"a server that stalls before any data", -1, 0, true, 200},
      {"a connection closed early", -1, 40000, false, 200},
      {"a length larger than the data", 200000, -1, false, 200},
      {"an error page", -1, -1, false, 404},
      {"a server error with a picture", -1, -1, false, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackHttpServer::Reply reply = Picture();
    reply.announcedLength = c.announced;
    reply.sendBytes = c.sent;
    reply.stall = c.stall;
    reply.status = c.status;
    server_.Serve("/bad.bmp", reply);
    const int32_t finished = reports_.finished;
    io_->LoadFromURL(Wide(server_.Url("/bad.bmp")));
    EXPECT_TRUE(io_->Aborting());
    EXPECT_TRUE(IsSentinel(target_));
    EXPECT_EQ(reports_.finished, finished + 1);
  }
}

TEST_F(URLTest, AnEarlierFailureDoesNotCutTheNextDownload) {
  server_.Serve("/one.bmp", Picture());
  io_->LoadFromURL(Wide(server_.Url("/missing.bmp")));
  ASSERT_TRUE(io_->Aborting());
  io_->LoadFromURL(Wide(server_.Url("/one.bmp")));
  EXPECT_FALSE(io_->Aborting());
  EXPECT_TRUE(Matches(target_, *picture_, 0));
}

TEST_F(URLTest, DataNothingRecognisesIsAFailedLoad) {
  LoopbackHttpServer::Reply reply;
  const std::string text = "just some text, no picture at all";
  reply.body.assign(text.begin(), text.end());
  server_.Serve("/text.bmp", reply);
  io_->LoadFromURL(Wide(server_.Url("/text.bmp")));
  EXPECT_TRUE(io_->Aborting());
  EXPECT_TRUE(IsSentinel(target_));
}

TEST_F(URLTest, BadAddressesFailWithoutAConnection) {
  for (const char* url : {"http://127.0.0.1", "gopher://127.0.0.1/x.bmp", "http:///x.bmp"}) {
    SCOPED_TRACE(url);
    const int32_t finished = reports_.finished;
    io_->LoadFromURL(Wide(url));
    EXPECT_TRUE(io_->Aborting());
    EXPECT_EQ(reports_.finished, finished + 1);
  }
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(URLTest, AnAsynchronousLoadByAddressReportsOnTheMainThread) {
  server_.Serve("/async.bmp", Picture());
  io_->SetAsynchronous(true);
  io_->LoadFromFile(Wide(server_.Url("/async.bmp")));
  ASSERT_TRUE(PumpUntil([&] { return reports_.finished > 0; }));
  io_->WaitThreads(false);
  EXPECT_FALSE(io_->Aborting());
  EXPECT_TRUE(Matches(target_, *picture_, 0));
  EXPECT_EQ(reports_.threads.back(), GetCurrentThreadId());
}

TEST_F(URLTest, ANamedProxyIsAskedForTheWholeAddress) {
  // The loopback server stands in for the proxy: it is asked for the absolute address.
  server_.Serve("http://pictures.invalid:80/proxied.bmp", Picture());
  io_->ProxyAddress = Wide("127.0.0.1:" + std::to_string(server_.Port()));
  io_->ProxyUser = u"proxyuser";
  io_->ProxyPassword = u"proxypass";
  io_->LoadFromURL(u"http://pictures.invalid/proxied.bmp");
  ASSERT_EQ(server_.Requests().size(), 1u);
  const std::string head = server_.Requests()[0];
  EXPECT_EQ(head.rfind("GET http://pictures.invalid:80/proxied.bmp HTTP/1.1", 0), 0u) << head;
  // The proxy's login is not offered to the server the address names.
  EXPECT_EQ(head.find("\r\nAuthorization:"), std::string::npos) << head;
  EXPECT_FALSE(io_->Aborting());
  EXPECT_TRUE(Matches(target_, *picture_, 0));
}

TEST_F(URLTest, APictureLoadsByFtp) {
  LoopbackFtpServer ftp;
  ASSERT_NE(ftp.Port(), 0);
  ftp.Serve("pub/picture.BMP", bytes_);
  const std::string base = "ftp://reader:secret@127.0.0.1:" + std::to_string(ftp.Port());
  io_->LoadFromURL(Wide(base + "/pub/picture.BMP"));
  EXPECT_FALSE(io_->Aborting());
  EXPECT_TRUE(Matches(target_, *picture_, 0));
  // The login of the address is the server's.
  const std::vector<std::string> commands = ftp.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "USER reader"), commands.end());
  EXPECT_NE(std::find(commands.begin(), commands.end(), "PASS secret"), commands.end());
  // A file the server does not have fails.
  FillSentinel(target_);
  io_->LoadFromURL(Wide(base + "/pub/missing.bmp"));
  EXPECT_TRUE(io_->Aborting());
  EXPECT_TRUE(IsSentinel(target_));
}

TEST(URLParts, AddressesSplitIntoTheirParts) {
  struct Case {
    const char* url;
    bool valid;
    int32_t protocol;
    const char* host;
    int32_t port;
    const char* user;
    const char* password;
    const char* path;
  } cases[] = {
      {"http://example.test/a/b.png", true, 1, "example.test", 80, "", "", "/a/b.png"},
      {"HTTPS://example.test/b.png", true, 2, "example.test", 443, "", "", "/b.png"},
      {"ftp://example.test/pub/c.gif", true, 3, "example.test", 21, "", "", "/pub/c.gif"},
      {"http://me:secret@example.test:8080/d.jpg", true, 1, "example.test", 8080, "me", "secret", "/d.jpg"},
      // The login without a password, and a password holding "@" and ":".
      {"http://me@example.test:8080/x", true, 1, "example.test", 8080, "me", "", "/x"},
      {"ftp://me:p@ss:w@example.test/x", true, 3, "example.test", 21, "me", "p@ss:w", "/x"},
      // A port that is no number (or none that exists) is 80 for every scheme.
      {"https://example.test:abc/x", true, 2, "example.test", 80, "", "", "/x"},
      {"ftp://example.test:99999/x", true, 3, "example.test", 80, "", "", "/x"},
      {"http://example.test", false, 0, "", 0, "", "", ""},
      {"file://example.test/x", false, 0, "", 0, "", "", ""},
      {"http://me:pw@/x", false, 0, "", 0, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    TIEURLParts parts;
    ASSERT_EQ(ParseURL(c.url, parts), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(parts.Protocol, c.protocol);
    EXPECT_EQ(parts.Host, c.host);
    EXPECT_EQ(parts.Port, c.port);
    EXPECT_EQ(parts.User, c.user);
    EXPECT_EQ(parts.Password, c.password);
    EXPECT_EQ(parts.Path, c.path);
  }
}

// The file download against a scripted server (exact request bytes, hostile answers) and nginx.
#include "net/http_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/nginx_fixture.h"
#include "support/script_server.h"
#include "support/temp_folder.h"
#include "vondrel.h"

using namespace vondrel;
using test::ScriptServer;
using test::ScriptStep;
using test::TempFolder;

namespace {

int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

std::string url_of(const ScriptServer& server, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

// Splits text into steps of `size` bytes each, written with a pause, so the client sees many
// small receives.
std::vector<ScriptStep> in_pieces(const std::string& text, std::size_t size, int pause_ms = 1) {
  std::vector<ScriptStep> steps;
  for (std::size_t i = 0; i < text.size(); i += size)
    steps.push_back({text.substr(i, size), pause_ms});
  return steps;
}

}  // namespace

TEST(HttpDownload, FormsTheRequest) {
  struct Case {
    const char* host;
    uint16_t port;
    const char* path;
    const char* request;
  } cases[] = {
      {"h", 80, "a/b.zip",
       "GET /a/b.zip HTTP/1.1\r\nAccept: */*\r\nHost: h\r\nConnection: close\r\n\r\n"},
      {"h", 8080, "x",
       "GET /x HTTP/1.1\r\nAccept: */*\r\nHost: h:8080\r\nConnection: close\r\n\r\n"},
      {"h", 80, "", "GET / HTTP/1.1\r\nAccept: */*\r\nHost: h\r\nConnection: close\r\n\r\n"},
      {"h", 80, "p?q=1#a",
       "GET /p?q=1#a HTTP/1.1\r\nAccept: */*\r\nHost: h\r\nConnection: close\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(net::download_request(c.host, c.port, c.path), c.request);
}

TEST(HttpDownload, SendsTheRequestBytesAndTakesThePortFromTheUrl) {
  ScriptServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
  TempFolder temp;
  std::string port = std::to_string(server.port());
  // A user name before "@" is skipped, and the port part is read as a number from its start.
  DownloadHTTPFile(("http://user:pw@127.0.0.1:" + port + "junk/dir/f.bin?v=2").c_str(),
                   (temp / "f").c_str());
  EXPECT_EQ(server.request(), "GET /dir/f.bin?v=2 HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1:" +
                                  port + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(test::read_file(temp / "f"), "ok");
}

TEST(HttpDownload, RefusesUrlsThatWouldInjectLinesOrHaveNoHost) {
  ScriptServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
  TempFolder temp;
  std::string base = url_of(server, "/");
  for (std::string url :
       {base + "a\r\nX-Injected: 1", base + "a\nb", base + "a\rb", std::string("http:///x"),
        "127.0.0.1:" + std::to_string(server.port()) + "/x"}) {
    EXPECT_EQ(net::download_http_file(url, (temp / "f")), 0);
  }
  EXPECT_EQ(server.connections(), 0);
  EXPECT_FALSE(std::filesystem::exists(temp / "f"));
}

// Answers of every framing, whole or in small pieces. `file` null: no file may be made.
TEST(HttpDownload, WritesTheBodyOfEveryFraming) {
  const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string chunked_body =
      "5;name=value\r\nhello\r\n1\r\n \r\nA\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n";
  struct Case {
    const char* name;
    std::vector<ScriptStep> script;
    const char* file;
  } cases[] = {
      {"content length", {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}}, "hello"},
      {"length cuts a longer body",
       {{"HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 3\r\n\r\nabcdef"}},
       "abc"},
      {"length without a blank", {{"HTTP/1.1 200 OK\r\ncontent-length:4\r\n\r\nabcdef"}}, "abcd"},
      {"zero length", {{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}}, ""},
      {"length wins over chunked",
       {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: "
         "6\r\n\r\n1\r\nx\r\n0\r\n"}},
       "1\r\nx\r\n"},
      {"302 is saved", {{"HTTP/1.1 302 Found\r\nContent-Length: 4\r\n\r\nmove"}}, "move"},
      {"chunked", {{chunked_head + chunked_body}}, "hello 0123456789"},
      {"chunked in 1-byte pieces", in_pieces(chunked_head + chunked_body, 1, 0),
       "hello 0123456789"},
      {"chunked, upper-case name and hex",
       {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\nB\r\nhello world\r\n0\r\n\r\n"}},
       "hello world"},
      {"first chunk empty", {{chunked_head + "0\r\n\r\n"}}, nullptr},
      {"chunk larger than the body", {{chunked_head + "100\r\nshort"}}, "short"},
      {"malformed chunk size", {{chunked_head + "5\r\nhelloXX\r\n3\r\nabc\r\n0\r\n"}}, "hello"},
      {"read to close", {{"HTTP/1.1 200 OK\r\n\r\nline1\r\n"}, {"line2", 50}}, "line1\r\nline2"},
      {"head in 3-byte pieces",
       in_pieces("HTTP/1.1 200 OK\r\nServer: x\r\nContent-Length: 10\r\n\r\n0123456789", 3),
       "0123456789"},
      {"LF of the blank line in the next piece",
       {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r"}, {"\nabc", 30}},
       "abc"},
      {"404", {{"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"}}, nullptr},
      {"no blank line before close", {{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n"}}, nullptr},
      {"endless head",
       {{"HTTP/1.1 200 OK\r\n"}, {std::string(4096, 'X') + "\r\n", 0, 100}},
       nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptServer server(c.script);
    TempFolder temp;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DownloadHTTPFile(url_of(server, "/f").c_str(), (temp / "out").c_str()), 0);
    EXPECT_LT(elapsed_ms(start), 3000);
    bool exists = false;
    std::string got = test::read_file(temp / "out", &exists);
    EXPECT_EQ(exists, c.file != nullptr);
    if (c.file) {
      EXPECT_EQ(got, c.file);
    }
  }
}

TEST(HttpDownload, ARejectedAnswerLeavesAnExistingFileAlone) {
  ScriptServer server({{"HTTP/1.1 500 Oops\r\nContent-Length: 1\r\n\r\nx"}});
  TempFolder temp;
  std::string path = temp / "keep";
  { std::ofstream(path) << "old"; }
  DownloadHTTPFile(url_of(server, "/").c_str(), path.c_str());
  EXPECT_EQ(test::read_file(path), "old");
}

TEST(HttpDownload, SilenceEndsTheWait) {
  // A body of unknown length ends after a second of silence; a stalled server after the full
  // receive limit. None hangs past its limit.
  struct Case {
    std::vector<ScriptStep> script;
    const char* file;
    int64_t min_ms, max_ms;
  } cases[] = {
      {{{"HTTP/1.1 200 OK\r\n\r\npartial"}}, "partial", 900, 2500},
      {{{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n12345"}}, "12345", 9900, 11500},
      {{}, nullptr, 9900, 11500},
      // A head that trickles in byte by byte ends at the same limit.
      {{{"HTTP/1.1 200 OK\r\n"}, {"X", 300, 100}}, nullptr, 9900, 11500},
  };
  // The cases run side by side, so the test takes as long as its longest case.
  std::vector<std::thread> runs;
  for (Case& c : cases) {
    runs.emplace_back([&c] {
      ScriptServer server(c.script, -1);
      TempFolder temp;
      auto start = std::chrono::steady_clock::now();
      DownloadHTTPFile(url_of(server, "/").c_str(), (temp / "out").c_str());
      int64_t took = elapsed_ms(start);
      EXPECT_GE(took, c.min_ms);
      EXPECT_LE(took, c.max_ms);
      bool exists = false;
      std::string got = test::read_file(temp / "out", &exists);
      EXPECT_EQ(exists, c.file != nullptr);
      if (c.file) {
        EXPECT_EQ(got, c.file);
      }
    });
  }
  for (std::thread& run : runs) run.join();
}

TEST(HttpDownload, FetchesFilesFromNginxByteForByte) {
  std::string why;
  auto nginx = test::NginxServer::start(0, &why);
  ASSERT_TRUE(nginx) << why;
  TempFolder temp;
  struct Case {
    const char* path;
    std::size_t size;
    bool text;
  } cases[] = {
      {"one.bin", 1, false},
      {"page.bin", 4097, false},
      {"big.bin", 3 << 20, false},
      {"chunked/small.txt", 10, true},
      {"chunked/large.txt", 300000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string content = nginx->put_file(c.path, c.size, c.text);
    std::string out = temp / "out";
    DownloadHTTPFile(nginx->url(c.path).c_str(), out.c_str());
    EXPECT_TRUE(test::read_file(out) == content);
  }
  // Missing files give a 404: nothing is written.
  std::string missing = temp / "missing";
  DownloadHTTPFile(nginx->url("nowhere.bin").c_str(), missing.c_str());
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// SPDX-License-Identifier: MIT
// The file download against a scripted server (exact request bytes, hostile answers) and nginx.
#include "net/http_download.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/nginx_fixture.h"
#include "support/progress_recorder.h"
#include "support/script_server.h"
#include "support/small_tmpfs.h"
#include "support/temp_folder.h"
#include "support/test_certificates.h"
#include "vondrel.h"

using namespace vondrel;
using test::ScriptServer;
using test::ScriptStep;
using test::TempFolder;

namespace {

// Gives whole milliseconds, with the fraction cut off. The steady clock does not jump when the
// system time is set, so the time bounds in these tests measure real durations.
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
  // A size of zero would never advance the loop. The last piece may be shorter, as substr stops at
  // the end of the text: "hello" in pieces of 2 becomes "he", "ll" and "o".
  for (std::size_t i = 0; i < text.size(); i += size)
    steps.push_back({text.substr(i, size), pause_ms});
  return steps;
}

// The download with short limits, as the tests need them; the reason of a failure in `why`.
int32_t download(const std::string& url, const std::string& path, std::string* why = nullptr,
                 net::DownloadLimits limits = {}) {
  net::Failure failure;
  int32_t result = net::download_file(url, path, limits, &failure);
  if (why) *why = failure.reason;
  return result;
}

}  // namespace

TEST(HttpDownload, FormsTheRequest) {
  const std::string agent = "User-Agent: Vondrel/" VONDREL_VERSION "\r\n";
  // Kept apart from the agent line because the Authorization header, when the URL has credentials,
  // goes between the two. Requests are compared as whole strings, so the order and spelling of the
  // headers count too.
  const std::string end = "Accept: */*\r\nConnection: close\r\n\r\n";
  struct Case {
    const char* url;
    std::string request;
  } cases[] = {
      {"http://h/a/b.zip", "GET /a/b.zip HTTP/1.1\r\nHost: h\r\n" + agent + end},
      {"http://h:8080/x?q=1#frag", "GET /x?q=1 HTTP/1.1\r\nHost: h:8080\r\n" + agent + end},
      {"https://h", "GET / HTTP/1.1\r\nHost: h\r\n" + agent + end},
      {"http://[::1]:81?x", "GET /?x HTTP/1.1\r\nHost: [::1]:81\r\n" + agent + end},
      // Credentials go in a header, never in the request line.
      {"http://user:pw@h/p",
       "GET /p HTTP/1.1\r\nHost: h\r\n" + agent + "Authorization: Basic dXNlcjpwdw==\r\n" + end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Nothing goes over the network here; the request text is built and compared directly. The
    // result of split_url is dereferenced unchecked, so a URL added to the table must be one that
    // it accepts.
    EXPECT_EQ(net::download_request(*net::split_url(c.url)), c.request);
  }
}

TEST(HttpDownload, RefusesUrlsThatWouldInjectLinesOrHaveNoHost) {
  ScriptServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
  TempFolder temp;
  std::string base = url_of(server, "/");
  for (std::string url :
       {base + "a\r\nX-Injected: 1", base + "a\nb", base + "a\rb", base + "a\x0bX: y",
        base + "a\tb", base + "a\x7f", std::string("http:///x"), url_of(server, "junk/x"),
        "127.0.0.1:" + std::to_string(server.port()) + "/x",
        // Bytes a URL cannot hold as they are, and schemes other than http and https.
        base + "a b", base + "caf\xC3\xA9", base + "a<b>",
        "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x",
        "gopher://127.0.0.1:" + std::to_string(server.port()) + "/x"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(DownloadHTTPFile(url.c_str(), (temp / "f").c_str()), -1);
    EXPECT_EQ(std::string(GetLastErrorText()).rfind("DownloadHTTPFile: ", 0), 0u);
  }
  EXPECT_EQ(server.connections(), 0);
  EXPECT_FALSE(std::filesystem::exists(temp / "f"));
}

// Answers of every framing and status, whole or in small pieces. `file` null: the download
// fails and no file is made.
TEST(HttpDownload, SavesWholeTwoHundredBodiesOnly) {
  const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Decodes to "hello 0123456789": 5 bytes after a size line with an extension, 1 byte that is a
  // space, then A in hexadecimal, which is 10 bytes. The zero chunk ends the body, and the trailer
  // line after it must not reach the file.
  const std::string chunked_body =
      "5;name=value\r\nhello\r\n1\r\n \r\nA\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n";
  struct Case {
    const char* name;
    std::vector<ScriptStep> script;
    const char* file;
    // Part of the expected reason. The empty default is found in every string, so the cases that
    // succeed pass the search without a check of their own.
    const char* reason = "";
  } cases[] = {
      {"content length", {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}}, "hello"},
      {"length cuts a longer body",
       {{"HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 3\r\n\r\nabcdef"}},
       "abc"},
      {"zero length", {{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}}, ""},
      {"201 saves", {{"HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok"}}, "ok"},
      {"bare LF head", {{"HTTP/1.1 200 OK\nContent-Length: 2\n\nok"}}, "ok"},
      {"interim answer skipped",
       {{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx"}},
       "x"},
      {"chunked", {{chunked_head + chunked_body}}, "hello 0123456789"},
      {"chunked in 1-byte pieces", in_pieces(chunked_head + chunked_body, 1, 0),
       "hello 0123456789"},
      {"first chunk empty", {{chunked_head + "0\r\n\r\n"}}, ""},
      {"read to close", {{"HTTP/1.1 200 OK\r\n\r\nline1\r\n"}, {"line2", 50}}, "line1\r\nline2"},
      // A server that pauses longer than a second is still waited for.
      {"pause in a body read to close", {{"HTTP/1.1 200 OK\r\n\r\nab"}, {"cd", 1300}}, "abcd"},
      {"LF of the blank line in the next piece",
       {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r"}, {"\nabc", 30}},
       "abc"},
      {"404 with 200 in its text",
       {{"HTTP/1.1 404 Not Found (200 expected)\r\nContent-Length: 4\r\n\r\ngone"}},
       nullptr,
       "server answered 404 Not Found (200 expected)"},
      {"302 without a Location",
       {{"HTTP/1.1 302 Found\r\nContent-Length: 4\r\n\r\nmove"}},
       nullptr,
       "without a Location"},
      {"short body",
       {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort"}},
       nullptr,
       "5 bytes before the end"},
      {"chunk larger than the body", {{chunked_head + "100\r\nshort"}}, nullptr, "last chunk"},
      {"malformed chunk size",
       {{chunked_head + "5\r\nhelloXX\r\n3\r\nabc\r\n0\r\n"}},
       nullptr,
       "malformed"},
      {"no blank line before close",
       {{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n"}},
       nullptr,
       "before the head"},
      {"not HTTP", {{"hello\r\n\r\n"}}, nullptr, "not HTTP"},
      {"endless head",
       {{"HTTP/1.1 200 OK\r\n"}, {std::string(4096, 'X') + "\r\n", 0, 100}},
       nullptr,
       "longer than 64 KiB"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptServer server(c.script);
    TempFolder temp;
    std::string why;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(download(url_of(server, "/f"), temp / "out", &why), c.file ? 0 : -1);
    // Leaves room for the longest scripted pause, 1300 ms, yet catches a client that goes on
    // waiting after the body is complete or the answer has proved bad.
    EXPECT_LT(elapsed_ms(start), 3000);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    bool exists = false;
    std::string got = test::read_file(temp / "out", &exists);
    // Existence is checked apart from the content because an empty body must still make a file: a
    // case with file "" expects an empty one, a case with null expects none.
    EXPECT_EQ(exists, c.file != nullptr);
    if (c.file) {
      EXPECT_EQ(got, c.file);
    }
    // No temporary file is left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()),
                            std::filesystem::directory_iterator()),
              c.file ? 1 : 0);
  }
}

// Every answer that is not whole or whose framing is unclear keeps the old file, with a reason.
TEST(HttpDownload, ReplacesAnExistingFileOnlyWhenTheBodyIsWhole) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  // Holds a full head, status line included. The case with both framings cuts the status line off
  // again with substr(ok.size()), so that its Content-Length header can stand in front of
  // Transfer-Encoding. Going by that length of 1 would save "n" instead of "new".
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* name;
    std::vector<ScriptStep> script;
    const char* after;
    // The number in a reason follows from the script: "new but short" has 13 bytes, so a
    // Content-Length of 100 leaves 87 missing.
    const char* reason = "";
  } cases[] = {
      {"500", {{"HTTP/1.1 500 Oops\r\nContent-Length: 1\r\n\r\nx"}}, "old", "500 Oops"},
      {"short", {{ok + "Content-Length: 100\r\n\r\nnew but short"}}, "old", "87 bytes before"},
      {"empty", {{ok + "Content-Length: 0\r\n\r\n"}}, ""},
      {"whole", {{ok + "Content-Length: 3\r\n\r\nnew"}}, "new"},
      {"chunked wins over a length",
       {{ok + "Content-Length: 1\r\n" + chunked.substr(ok.size()) + "3\r\nnew\r\n0\r\n\r\n"}},
       "new"},
      {"length not a number", {{ok + "Content-Length: abc\r\n\r\nnew"}}, "old", "invalid"},
      {"negative length", {{ok + "Content-Length: -5\r\n\r\nnew"}}, "old", "invalid"},
      {"two lengths",
       {{ok + "Content-Length: 3\r\nContent-Length: 2\r\n\r\nnew"}},
       "old",
       "conflicting"},
      {"unknown coding",
       {{ok + "Transfer-Encoding: notchunked\r\n\r\n3\r\nnew\r\n0\r\n\r\n"}},
       "old",
       "unsupported transfer coding"},
      {"hex prefix in a chunk size", {{chunked + "0x4\r\nnew!\r\n0\r\n\r\n"}}, "old", "malformed"},
      // A reset is no end of a body, whatever the framing.
      {"reset in a body read to close", {{ok + "\r\nnew", 0, 1, true}}, "old", "reset"},
      {"reset in a chunked body", {{chunked + "3\r\nnew\r\n", 0, 1, true}}, "old", "reset"},
  };
  TempFolder temp;
  std::string path = temp / "keep";
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, so the old content is put back before each of them; otherwise the
    // result of one case would decide the next.
    test::write_file(path, "old");
    ScriptServer server(c.script);
    std::string why;
    // The expected content also tells the expected result: "old" means the download must fail,
    // anything else that it must succeed. A case whose good body is itself "old" would therefore
    // be judged wrongly.
    EXPECT_EQ(download(url_of(server, "/"), path, &why), std::string(c.after) == "old" ? -1 : 0);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(test::read_file(path), c.after);
  }
}

TEST(HttpDownload, AFullDiskEndsTheDownloadAtOnce) {
  // 256 KiB hold at most four of the 64 KiB blocks sent below, while the head promises
  // 1,000,000,000 bytes, so a write must fail long before the body could be whole.
  test::SmallTmpfs disk(256 << 10);
  if (!disk.available()) GTEST_SKIP() << disk.reason();
  test::write_file(disk / "f", "old");
  // An endless body: the download must end at the first failed write, not at the server's end.
  ScriptServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n"},
                       {std::string(64 << 10, 'z'), 0, 1000}},
                      -1);
  std::string why;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(download(url_of(server, "/"), disk / "f", &why), -1);
  EXPECT_LT(elapsed_ms(start), 5000);
  EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
  EXPECT_EQ(test::read_file(disk / "f"), "old");
  // One entry means that only "f" is left: the partly written data is gone from the full disk, not
  // just kept out of the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(HttpDownload, FollowsRedirectsWithinTheirLimit) {
  ScriptServer target({{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nhere"}});
  std::string target_url = url_of(target, "/dir/file");
  auto redirect = [](int code, const std::string& location) {
    // The redirect has a 4-byte body of its own, "move". It must not end up in the file, which is
    // why the target answers with a different text of the same length.
    return std::vector<ScriptStep>{{"HTTP/1.1 " + std::to_string(code) + " Moved\r\nLocation: " +
                                    location + "\r\nContent-Length: 4\r\n\r\nmove"}};
  };
  TempFolder temp;
  for (int code : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(code);
    ScriptServer first(redirect(code, target_url));
    // Clears the file of the previous round, since its "here" would make the content check pass
    // even if this download wrote nothing. In the first round there is nothing to remove, and the
    // result is ignored.
    std::remove((temp / "out").c_str());
    EXPECT_EQ(download(url_of(first, "/start"), temp / "out"), 0);
    EXPECT_EQ(test::read_file(temp / "out"), "here");
  }
  // Requests are counted from 0, so this is the fifth one, from the 308 round. It shows that the
  // path of the Location was asked for, not the "/start" of the first server.
  EXPECT_EQ(target.request(4).rfind("GET /dir/file HTTP/1.1\r\n", 0), 0u);

  // Relative locations are resolved against the URL that answered, on the same server.
  ScriptServer::Script same_server = [](test::Peer& peer) {
    peer.read_until("\r\n\r\n", 1000);
    // The script picks its answer by the request line, so the head has to be read first. Only the
    // starting URL is redirected; "c" resolved against "/a/b?x=1" replaces the last segment and
    // drops the query, which gives "/a/c".
    bool first = peer.received.rfind("GET /a/b?x", 0) == 0;
    peer.write(first ? "HTTP/1.1 302 Found\r\nLocation: c\r\nContent-Length: 0\r\n\r\n"
                     : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  };
  ScriptServer relative(same_server, ScriptServer::every());
  EXPECT_EQ(download(url_of(relative, "/a/b?x=1"), temp / "rel"), 0);
  EXPECT_EQ(test::read_file(temp / "rel"), "ok");
  EXPECT_EQ(relative.request(1).rfind("GET /a/c HTTP/1.1\r\n", 0), 0u);

  // A server that redirects to itself forever is left after 10 hops.
  ScriptServer loop(redirect(302, "/again"));
  std::string why;
  EXPECT_EQ(download(url_of(loop, "/"), temp / "loop", &why), -1);
  // The first request and the 10 redirects followed make 11 connections; the eleventh answer is
  // again a redirect and ends the download.
  EXPECT_EQ(loop.connections(), 11);
  EXPECT_NE(why.find("more than 10 redirects"), std::string::npos) << why;
  EXPECT_FALSE(std::filesystem::exists(temp / "loop"));
}

// References resolved as RFC 3986 resolves them (its examples of section 5.4, fragments left out).
TEST(HttpDownload, ResolvesRedirectsAsReferences) {
  const std::string base = "http://a/b/c/d;p?q";
  const net::UrlParts parts = *net::split_url(base);
  const char* cases[][2] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q"},
      {"g?y#s", "http://a/b/c/g?y"},
      {";x", "http://a/b/c/;x"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"https://h/a/./b/../c?x", "https://h/a/c?x"},
      {"//h:81/../x", "http://h:81/x"},
      // What a URL cannot hold as it is goes percent-encoded; escapes already there stay.
      {"/a b/c\"d", "http://a/a%20b/c%22d"},
      {"caf\xC3\xA9?q=a b|c", "http://a/b/c/caf%C3%A9?q=a%20b%7Cc"},
      {"/%41%2", "http://a/%41%2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(net::redirect_target(base, parts, c[0]), c[1]);
  }
  EXPECT_EQ(net::redirect_target("http://h", *net::split_url("http://h"), "x"), "http://h/x");
}

// On the wire: a relative Location with dot segments asks for the resolved path, and a Location
// holding a control byte is never requested.
TEST(HttpDownload, SendsTheResolvedRedirectOnly) {
  ScriptServer::Script answer = [](test::Peer& peer) {
    peer.read_until("\r\n\r\n", 1000);
    // The space after the path makes the match cover the whole path, so a longer path with the
    // same beginning falls through to the 200 answer.
    if (peer.received.starts_with("GET /a/b/c.txt ")) {
      peer.write("HTTP/1.1 302 Found\r\nLocation: ../x/y.txt\r\nContent-Length: 0\r\n\r\n");
    } else if (peer.received.starts_with("GET /bad ")) {
      peer.write("HTTP/1.1 302 Found\r\nLocation: /final\x0bX: y\r\nContent-Length: 0\r\n\r\n");
    } else {
      peer.write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    }
  };
  ScriptServer server(answer, ScriptServer::every());
  TempFolder temp;
  EXPECT_EQ(download(url_of(server, "/a/b/c.txt"), temp / "f"), 0);
  EXPECT_EQ(test::read_file(temp / "f"), "ok");
  // "c.txt" is dropped from "/a/b/c.txt", ".." then removes "b", and "x/y.txt" is added to "/a/".
  EXPECT_TRUE(server.request(1).starts_with("GET /a/x/y.txt HTTP/1.1\r\n")) << server.request(1);
  std::string why;
  EXPECT_EQ(download(url_of(server, "/bad"), temp / "g", &why), -1);
  EXPECT_NE(why.find("control byte"), std::string::npos) << why;
  // Two connections belong to the first download, the request and its redirect, and one to "/bad".
  // A fourth would mean that the Location with the control byte had been followed.
  EXPECT_EQ(server.connections(), 3);
  EXPECT_FALSE(std::filesystem::exists(temp / "g"));
}

// A server that takes the connection and never answers the TLS handshake is left at the
// handshake's limit, not held until the system gives up.
TEST(HttpDownload, TheTlsHandshakeHasALimit) {
  ScriptServer silent(std::vector<ScriptStep>{}, -1);
  net::DownloadLimits limits;
  limits.handshake_ms = 500;
  TempFolder temp;
  std::string why;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(download("https://127.0.0.1:" + std::to_string(silent.port()) + "/", temp / "f", &why,
                     limits),
            -1);
  // The lower bound, a little under the 500 ms limit, shows that the limit was waited out and that
  // the download did not fail early for another reason.
  EXPECT_GE(elapsed_ms(start), 450);
  EXPECT_LT(elapsed_ms(start), 3000);
  EXPECT_NE(why.find("TLS handshake timed out"), std::string::npos) << why;
}

// The limits that end a transfer the server holds up, shortened: a stalled head or body ends
// after the silence, and a body that trickles in too slowly ends at the end of its window.
TEST(HttpDownload, StalledAndTricklingTransfersEnd) {
  net::DownloadLimits limits;
  // The two limits catch different servers. One byte each 100 ms keeps breaking the 600 ms
  // silence, but brings only about 9 bytes in a 900 ms window, below the 100 required. 20 bytes
  // each 100 ms bring about 180 and may go on.
  limits.silence_ms = 600;
  limits.window_ms = 900;
  limits.window_bytes = 100;
  struct Case {
    const char* name;
    std::vector<ScriptStep> script;
    int32_t result;
    const char* reason;
    // The lower bounds lie 50 ms under the limit that should end the case. The slow body needs 15
    // pauses of 100 ms for its 300 bytes, about 1500 ms, so it is given 1300 to 3000. The trickled
    // head has the bounds of a silent server although its bytes keep coming.
    int64_t min_ms, max_ms;
  } cases[] = {
      {"stalled body",
       {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n12345"}},
       -1,
       "no data",
       550,
       2000},
      {"silent server", {}, -1, "no data", 550, 2000},
      {"trickled head", {{"HTTP/1.1 200 OK\r\n"}, {"X", 100, 100}}, -1, "head", 550, 2000},
      {"trickled body",
       {{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"}, {"z", 100, 1000}},
       -1,
       "slower than 100 bytes",
       850,
       2500},
      // Slow but above the floor: it completes.
      {"slow body",
       {{"HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n"}, {std::string(20, 'z'), 100, 15}},
       0,
       "",
       1300,
       3000},
  };
  // The cases spend their time waiting, so they run side by side and the test takes about as long
  // as its slowest case. Each thread has its own server and folder, and limits is only read.
  std::vector<std::thread> runs;
  for (Case& c : cases) {
    runs.emplace_back([&c, &limits] {
      // A trace belongs to the thread that sets it, so it is set inside the thread to name the
      // case in a failure message.
      SCOPED_TRACE(c.name);
      ScriptServer server(c.script, -1);
      TempFolder temp;
      std::string why;
      auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(download(url_of(server, "/"), temp / "out", &why, limits), c.result) << why;
      int64_t took = elapsed_ms(start);
      EXPECT_GE(took, c.min_ms);
      EXPECT_LE(took, c.max_ms);
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
      EXPECT_EQ(std::filesystem::exists(temp / "out"), c.result == 0);
    });
  }
  // The threads refer to cases and limits on this stack frame, so they must end before it does;
  // destroying a thread that was not joined would also end the process.
  for (std::thread& run : runs) run.join();
}

// Real nginx over plain HTTP, over TLS with a certificate from the test's own authority, and on
// the IPv6 loopback address.
TEST(HttpDownload, FetchesFilesFromNginxByteForByte) {
  std::string why;
  const test::TestCertificates* certs = test::TestCertificates::get(&why);
  ASSERT_TRUE(certs) << why;
  certs->trust();
  struct Server {
    const char* name;
    test::NginxOptions options;
  } servers[] = {
      {"http", {}},
      {"https", {certs->loopback.certificate, certs->loopback.key, false}},
      {"http on ::1", {"", "", true}},
  };
  for (const Server& s : servers) {
    SCOPED_TRACE(s.name);
    auto nginx = test::NginxServer::start(0, &why, s.options);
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
      EXPECT_EQ(DownloadHTTPFile(nginx->url(c.path).c_str(), out.c_str()), 0) << GetLastErrorText();
      EXPECT_TRUE(test::read_file(out) == content);
    }
    // Missing files give a 404: nothing is written, and the reason says so.
    std::string missing = temp / "missing";
    EXPECT_EQ(DownloadHTTPFile(nginx->url("nowhere.bin").c_str(), missing.c_str()), -1);
    EXPECT_STREQ(GetLastErrorText(), "DownloadHTTPFile: server answered 404 Not Found");
    EXPECT_EQ(vondrel_last_error_code(), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
}

// A redirect to a path with a space and a byte above 0x7F reaches nginx percent-encoded; sent as
// they are, nginx answers 400.
TEST(HttpDownload, FollowsARedirectToAPathWithSpacesOnNginx) {
  std::string why;
  auto nginx = test::NginxServer::start(0, &why);
  ASSERT_TRUE(nginx) << why;
  std::string content = nginx->put_file("sp ace caf\xC3\xA9.txt", 100, true);
  ScriptServer redirecting(
      {{"HTTP/1.1 302 Found\r\nLocation: " + nginx->url("sp ace caf\xC3\xA9.txt") +
        "\r\nContent-Length: 0\r\n\r\n"}});
  TempFolder temp;
  EXPECT_EQ(download(url_of(redirecting, "/"), temp / "f", &why), 0) << why;
  EXPECT_EQ(test::read_file(temp / "f"), content);
}

// A 256 MiB download reports its body as it arrives, never going back, ending at its length; a
// chunked one reports an unknown length until its end. Cancelled at 8 MiB (the rest of the body
// comes slowly, so the cancel lands mid-way), it keeps the old file.
TEST(HttpDownload, ReportsTheBodyAndACancelKeepsTheOldFile) {
  std::string why;
  auto nginx = test::NginxServer::start(0, &why);
  ASSERT_TRUE(nginx) << why;
  const int64_t size = int64_t{256} << 20;
  nginx->put_file("large.bin", 1);
  std::filesystem::resize_file(nginx->root() + "/large.bin", size);  // sparse: quick to make
  TempFolder temp;
  const std::string out = temp / "out";
  {
    test::ProgressRecorder recorder;
    ASSERT_EQ(DownloadHTTPFile(nginx->url("large.bin").c_str(), out.c_str()), 0)
        << GetLastErrorText();
    recorder.expect_well_formed(size);
    EXPECT_EQ(recorder.calls().front().total, size);
    EXPECT_EQ(std::filesystem::file_size(out), static_cast<uintmax_t>(size));
  }
  {
    const std::string chunked = nginx->put_file("chunked/page.txt", 300000, true);
    test::ProgressRecorder recorder;
    ASSERT_EQ(DownloadHTTPFile(nginx->url("chunked/page.txt").c_str(), out.c_str()), 0);
    recorder.expect_well_formed(static_cast<int64_t>(chunked.size()));
    EXPECT_EQ(recorder.calls().front().total, -1);
  }
  test::write_file(out, "old");
  test::ProgressRecorder recorder(8 << 20);
  EXPECT_EQ(DownloadHTTPFile(nginx->url("slow/large.bin").c_str(), out.c_str()), -1);
  EXPECT_STREQ(GetLastErrorText(), "DownloadHTTPFile: cancelled by the progress function");
  EXPECT_EQ(vondrel_last_error_code(), ECANCELED);
  recorder.expect_well_formed(size, false);
  EXPECT_LT(recorder.last_done(), 16 << 20);
  EXPECT_EQ(test::read_file(out), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
}

// An https URL is fetched over verified TLS or not at all: a certificate for another name, an
// expired one, a server that speaks no TLS and a redirect to http all fail with nothing saved.
TEST(HttpDownload, HttpsNeverFallsBackToClearText) {
  std::string why;
  const test::TestCertificates* certs = test::TestCertificates::get(&why);
  ASSERT_TRUE(certs) << why;
  certs->trust();
  TempFolder temp;
  struct Case {
    const char* name;
    test::NginxOptions options;
    const char* reason;
  } cases[] = {
      {"another name",
       {certs->wrong_name.certificate, certs->wrong_name.key, false},
       "not trusted"},
      {"expired", {certs->expired.certificate, certs->expired.key, false}, "expired"},
      {"no TLS", {}, "TLS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nginx = test::NginxServer::start(0, &why, c.options);
    ASSERT_TRUE(nginx) << why;
    // The file does exist on the server, so a failure cannot come from a 404 and must come from
    // the TLS side.
    nginx->put_file("f.bin", 100);
    // The scheme is https for the server without TLS as well, so the client starts a handshake
    // with a server that speaks plain HTTP.
    std::string url = "https://localhost:" + std::to_string(nginx->port()) + "/f.bin";
    EXPECT_EQ(DownloadHTTPFile(url.c_str(), (temp / "out").c_str()), -1);
    EXPECT_NE(std::string(GetLastErrorText()).find(c.reason), std::string::npos)
        << GetLastErrorText();
    EXPECT_FALSE(std::filesystem::exists(temp / "out"));
  }

  ScriptServer plain({{"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret"}});
  ScriptServer::Options tls = ScriptServer::every();
  tls.tls_certificate = certs->loopback.certificate;
  tls.tls_key = certs->loopback.key;
  // This server has the loopback certificate, so the first request goes through over TLS and the
  // download fails at the change of scheme, not at the certificate.
  ScriptServer redirecting({{"HTTP/1.1 302 Found\r\nLocation: " + url_of(plain, "/x") +
                             "\r\nContent-Length: 0\r\n\r\n"}},
                           0, tls);
  std::string url = "https://localhost:" + std::to_string(redirecting.port()) + "/";
  EXPECT_EQ(download(url, temp / "out", &why), -1);
  EXPECT_NE(why.find("from https to http"), std::string::npos) << why;
  // The plain server would have handed over a whole body. No connection to it means that the
  // redirect was refused before anything was sent in clear text.
  EXPECT_EQ(plain.connections(), 0);
  EXPECT_FALSE(std::filesystem::exists(temp / "out"));
}

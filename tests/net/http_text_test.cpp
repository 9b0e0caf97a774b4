// SPDX-License-Identifier: MIT
// The text fetch against a scripted server on a port of the system's choosing (the export's
// fixed port 80 is covered by the nginx test beside this one).
#include "net/http_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/call/output.h"
#include "net/nginx_fixture.h"
#include "support/progress_recorder.h"
#include "support/script_server.h"
#include "support/test_certificates.h"
#include "vondrel.h"

using namespace vondrel;
using test::ScriptServer;
using test::ScriptStep;

namespace {

struct Fetched {
  std::string text;
  int64_t ms;
  bool ok;
  std::string why;
};

Fetched fetch(const std::string& url, int limit_ms, std::size_t max_bytes = 64 << 20) {
  Output out;
  auto start = std::chrono::steady_clock::now();
  net::Failure why;
  bool ok = net::fetch_http_text(url, limit_ms, max_bytes, out, &why);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start)
                .count();
  return {std::string(out.view()), ms, ok, why.reason};
}

std::string url_of(const ScriptServer& server, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

}  // namespace

TEST(HttpText, SendsTheOriginFormToTheUrlsPortAndReturnsTheBody) {
  ScriptServer server({{"HTTP/1.0 200 OK\r\nX: y\r\n\r\nline one\r\nline two"}});
  Fetched got =
      fetch("http://me:pw@127.0.0.1:" + std::to_string(server.port()) + "/p?q=1#frag", 5000);
  EXPECT_EQ(server.request(),
            "GET /p?q=1 HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nUser-Agent: Vondrel/" VONDREL_VERSION
                "\r\nAuthorization: Basic bWU6cHc=\r\n\r\n");
  EXPECT_EQ(got.text, "line one\r\nline two");
  EXPECT_LT(got.ms, 2000);
}

// An IPv6 literal with its zone ("%25" and the interface) is reached through that interface; the
// Host header leaves the zone out.
TEST(HttpText, ReachesAnIpv6LiteralWithItsZone) {
  ScriptServer::Options options = ScriptServer::every();
  options.ipv6 = true;
  ScriptServer server({{"HTTP/1.0 200 OK\r\n\r\nzoned"}}, 0, options);
  ASSERT_TRUE(server.ok()) << "no IPv6 loopback";
  std::string port = std::to_string(server.port());
  Fetched got = fetch("http://[::1%251]:" + port + "/z", 2000);
  EXPECT_EQ(got.text, "zoned") << got.why;
  EXPECT_TRUE(server.request().starts_with("GET /z HTTP/1.0\r\nHost: [::1]:" + port + "\r\n"))
      << server.request();
}

// URLs that cannot be sent as they are send nothing.
TEST(HttpText, RefusesUrlsItCannotSend) {
  ScriptServer server({{"HTTP/1.0 200 OK\r\n\r\nbody"}});
  std::string port = std::to_string(server.port());
  struct Case {
    std::string url;
    const char* reason;
  } cases[] = {
      {url_of(server, "/a b"), "must be percent-encoded"},
      {url_of(server, "/caf\xC3\xA9"), "must be percent-encoded"},
      {"ftp://127.0.0.1:" + port + "/x", "not http or https"},
      {"gopher://127.0.0.1:" + port + "/x", "not http or https"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(GetHttpString(c.url.c_str()), "") << c.url;
    EXPECT_NE(std::string(GetLastErrorText()).find(c.reason), std::string::npos)
        << GetLastErrorText();
  }
  EXPECT_EQ(server.connections(), 0);
}

// What arrived, shaped into the text; a failure gives the empty text and a reason.
TEST(HttpText, ShapesWhatArrived) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::vector<ScriptStep> script;
    std::string text;
    const char* reason = "";  // empty: success
  } cases[] = {
      {"not a status line", {{"just some text\r\nmore"}}, "", "not HTTP"},
      {"no blank line", {{"HTTP/1.0 200 OK\r\nX: y"}}, "", "before the head"},
      {"bare LF blank line", {{"HTTP/1.0 200 OK\n\nbody"}}, "body"},
      {"body over many writes", {{"HTTP/1.0 200 OK\r\n\r\nab"}, {"cd", 30}, {"ef", 30}}, "abcdef"},
      // A zero byte is part of the body like any other.
      {"zero byte kept", {{"HTTP/1.0 200 OK\r\n\r\nAAA\0BBB"s}, {"CCC", 50}}, "AAA\0BBBCCC"s},
      {"closed without an answer", {{"", 0}}, "", "without an answer"},
      {"reset", {{"HTTP/1.0 200 OK\r\n\r\ncut", 0, 1, true}}, "", "reset"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptServer server(c.script);
    Fetched got = fetch(url_of(server, "/"), 1000);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.ok, *c.reason == 0);
    EXPECT_NE(got.why.find(c.reason), std::string::npos) << got.why;
    EXPECT_LT(got.ms, 500);
  }
}

// The body framed as the download frames it, given as soon as it is whole though the server
// keeps the connection open; a status other than 2xx still gives its body, with a reason.
TEST(HttpText, ReadsTheAnswerAsItsHeadFramesIt) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* name;
    std::vector<ScriptStep> script;
    int hold_ms;  // -1: the server keeps the connection open
    std::string text;
    const char* reason = "";  // empty: success
  } cases[] = {
      {"length", {{ok + "Content-Length: 5\r\n\r\nhello"}}, -1, "hello"},
      {"bytes after the length", {{ok + "Content-Length: 5\r\n\r\nhelloEXTRA"}}, 0, "hello"},
      {"short body", {{ok + "Content-Length: 100\r\n\r\nhello"}}, 0, "", "95 bytes before the end"},
      {"invalid length", {{ok + "Content-Length: abc\r\n\r\nhello"}}, 0, "", "invalid"},
      {"chunked",
       {{chunked + "5\r\nhello\r\n"}, {"6\r\n world\r\n0\r\n\r\n", 30}},
       -1,
       "hello world"},
      {"chunked cut short", {{chunked + "5\r\nhel"}}, 0, "", "last chunk"},
      {"interim answers",
       {{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"},
        {ok + "Content-Length: 2\r\n\r\nok", 30}},
       -1,
       "ok"},
      {"SSH banner", {{"SSH-2.0-OpenSSH_9.2p1\r\n\r\nbanner"}}, -1, "", "not HTTP"},
      {"404 with a body",
       {{"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nno such x"}},
       -1,
       "no such x",
       "server answered HTTP/1.1 404 Not Found"},
      {"500 read to the close",
       {{"HTTP/1.0 500 Oops\r\n\r\n{\"error\": 1}"}},
       0,
       "{\"error\": 1}",
       "server answered HTTP/1.0 500 Oops"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptServer server(c.script, c.hold_ms);
    Fetched got = fetch(url_of(server, "/"), 2000);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.ok, *c.reason == 0);
    EXPECT_NE(got.why.find(c.reason), std::string::npos) << got.why;
    EXPECT_LT(got.ms, 1000);
  }
}

TEST(HttpText, KeepsWithinItsLimit) {
  // A server that keeps the connection open after a body that only its close can end gives
  // what it sent when the limit ends, with a reason; a silent server and an empty body (known to
  // be whole at once, or not) give the empty text at the limit; a closed port and a URL holding a
  // line break give it at once.
  struct Case {
    std::vector<ScriptStep> script;
    int hold_ms;
    std::string text;
    const char* reason;
  } cases[] = {
      {{{"HTTP/1.0 200 OK\r\n\r\nopen"}}, -1, "open", "kept the connection open past 1 s"},
      {{}, -1, "", "no complete answer within 1 s"},
      {{{"HTTP/1.1 204 No Content\r\n\r\n"}},
       -1,
       "",
       "the answer has no body: HTTP/1.1 204 No Content"},
      {{{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}}, -1, "", "no body"},
      {{{"HTTP/1.0 200 OK\r\n\r"}}, 0, "", "no body"},
  };
  std::vector<std::thread> runs;
  for (Case& c : cases) {
    runs.emplace_back([&c] {
      ScriptServer server(c.script, c.hold_ms);
      Fetched got = fetch(url_of(server, "/"), 600);
      EXPECT_EQ(got.text, c.text);
      EXPECT_FALSE(got.ok);
      EXPECT_NE(got.why.find(c.reason), std::string::npos) << got.why;
      EXPECT_GE(got.ms, 550);
      EXPECT_LE(got.ms, 1500);
    });
  }
  for (std::thread& run : runs) run.join();

  ScriptServer server({{"HTTP/1.0 200 OK\r\n\r\nbody"}});
  Fetched injected = fetch(url_of(server, "/a HTTP/1.0\r\nHost: x\r\n"), 600);
  EXPECT_EQ(injected.text, "");
  EXPECT_LT(injected.ms, 100);
  EXPECT_STREQ(GetHttpString(url_of(server, "/a\x0b").c_str()), "");
  EXPECT_STREQ(GetLastErrorText(), "GetHttpString: the URL holds a control byte");
  EXPECT_EQ(server.connections(), 0);

  uint16_t closed_port;
  {
    ScriptServer gone(std::vector<test::ScriptStep>{});
    closed_port = gone.port();
  }
  Fetched refused = fetch("http://127.0.0.1:" + std::to_string(closed_port) + "/", 600);
  EXPECT_EQ(refused.text, "");
  EXPECT_LT(refused.ms, 100);
}

TEST(HttpText, AnswerAboveTheBoundGivesTheEmptyText) {
  // An endless body ends the call as soon as it passes the bound, well before the limit: every
  // byte received counts, also the zero bytes a text would not keep.
  for (char fill : {'e', '\0'}) {
    ScriptServer endless({{"HTTP/1.0 200 OK\r\n\r\n"}, {std::string(4096, fill), 0, 1000000}}, -1);
    Fetched got = fetch(url_of(endless, "/"), 5000, 1 << 20);
    EXPECT_EQ(got.text, "");
    EXPECT_LT(got.ms, 2000);
    EXPECT_NE(got.why.find("larger than 1 MiB"), std::string::npos) << got.why;
  }
  ScriptServer within({{"HTTP/1.0 200 OK\r\n\r\n" + std::string(1000, 'w')}});
  EXPECT_EQ(fetch(url_of(within, "/"), 5000, 2000).text, std::string(1000, 'w'));
}

// https against nginx with the test's own authority; an https URL never falls back to clear
// text, and a certificate for another name gives the empty text.
TEST(HttpText, FetchesOverTlsOnly) {
  std::string why;
  const test::TestCertificates* certs = test::TestCertificates::get(&why);
  ASSERT_TRUE(certs) << why;
  certs->trust();
  for (const test::CertificateFiles* files : {&certs->loopback, &certs->wrong_name}) {
    auto nginx = test::NginxServer::start(0, &why, {files->certificate, files->key, false});
    ASSERT_TRUE(nginx) << why;
    std::string text = nginx->put_file("page.txt", 1024, true);
    std::string url = "https://localhost:" + std::to_string(nginx->port()) + "/page.txt";
    EXPECT_EQ(fetch(url, 5000).text, files == &certs->loopback ? text : "");
  }
  auto plain = test::NginxServer::start(0, &why);
  ASSERT_TRUE(plain) << why;
  plain->put_file("page.txt", 10, true);
  EXPECT_EQ(fetch("https://127.0.0.1:" + std::to_string(plain->port()) + "/page.txt", 2000).text,
            "");
}

// nginx answers HTTP/1.0 with a length for a file, by its close for a file under /chunked/, and a
// page of its own with 404: the body comes back in each case, the 404 with its status as the
// reason.
TEST(HttpText, ReadsNginxAnswersAndTheirStatus) {
  std::string why;
  auto nginx = test::NginxServer::start(0, &why);
  ASSERT_TRUE(nginx) << why;
  std::string text = nginx->put_file("page.txt", 3000, true);
  std::string chunked_text = nginx->put_file("chunked/page.txt", 3000, true);
  EXPECT_EQ(GetHttpString(nginx->url("page.txt").c_str()), text);
  EXPECT_STREQ(GetLastErrorText(), "");
  EXPECT_EQ(GetHttpString(nginx->url("chunked/page.txt").c_str()), chunked_text);
  EXPECT_STREQ(GetLastErrorText(), "");
  std::string missing = GetHttpString(nginx->url("missing.txt").c_str());
  EXPECT_NE(missing.find("404 Not Found"), std::string::npos) << missing;
  EXPECT_STREQ(GetLastErrorText(), "GetHttpString: server answered HTTP/1.1 404 Not Found");
}

// The body's bytes are reported as they come, its length known only at its end; a cancel gives
// the empty text with its reason.
TEST(HttpText, ReportsTheAnswerAndCancels) {
  const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
  const std::vector<ScriptStep> script = {{head}, {"abc", 150}, {"def", 150}};
  {
    ScriptServer server(script);
    test::ProgressRecorder recorder;
    Fetched got = fetch(url_of(server, "/"), 5000);
    EXPECT_EQ(got.text, "abcdef");
    recorder.expect_well_formed(6);
    EXPECT_EQ(recorder.calls().front().total, -1);
  }
  ScriptServer server(script);
  test::ProgressRecorder recorder(1);
  Fetched got = fetch(url_of(server, "/"), 5000);
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.why, "cancelled by the progress function");
  EXPECT_EQ(got.text, "");
  EXPECT_LT(recorder.last_done(), 6);
}

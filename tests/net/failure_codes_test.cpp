// SPDX-License-Identifier: MIT
// The errno value that goes with each kind of network failure, over real failing cases: a port no
// one listens on, a host name that cannot be looked up, peers that stay silent or break their
// protocol. The exports are called as a host calls them; the cases that need short limits go
// through the clients below them.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "base/call/output.h"
#include "net/http_download.h"
#include "net/http_text.h"
#include "net/smtp_client.h"
#include "support/script_server.h"
#include "support/temp_folder.h"
#include "vondrel.h"

using namespace vondrel;
using test::ScriptServer;

namespace {

struct Outcome {
  int result;
  std::string reason;
  int code;
};

Outcome of_export(int result) { return {result, GetLastErrorText(), vondrel_last_error_code()}; }

std::string url_of(uint16_t port, const std::string& path = "/") {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace

TEST(NetFailures, EachCarriesTheErrnoOfItsCause) {
  uint16_t closed_port = 0;
  close(test::listen_on(INADDR_LOOPBACK, &closed_port));
  // No DNS name has a label longer than 63 bytes, so the resolver refuses this one without asking
  // a name server.
  const std::string unknown_host = std::string(70, 'x') + ".invalid";
  ScriptServer silent(std::vector<test::ScriptStep>{}, -1);
  ScriptServer banner({{"SSH-2.0-OpenSSH_9.2\r\n"}});
  ScriptServer short_body({{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello"}});
  test::TempFolder temp;
  const std::string out = temp / "out";

  struct Case {
    const char* name;
    std::function<Outcome()> run;
    Outcome expected;
  } cases[] = {
      {"refused port",
       [&] { return of_export(DownloadHTTPFile(url_of(closed_port).c_str(), out.c_str())); },
       {-1,
        "DownloadHTTPFile: cannot connect to 127.0.0.1 port " + std::to_string(closed_port) +
            ": Connection refused",
        ECONNREFUSED}},
      {"unknown host",
       [&] { return of_export(eMail("a@x", "s", "b", unknown_host.c_str(), 25, "r@y")); },
       {-1, "eMail: cannot find host " + unknown_host + ": Name or service not known", ENOENT}},
      {"silent peer",
       [&] {
         Output text;
         net::Failure why;
         bool ok = net::fetch_http_text(url_of(silent.port()), 300, 1 << 20, text, &why);
         return Outcome{ok, why.reason, why.code};
       },
       {0, "no complete answer within 1 s", ETIMEDOUT}},
      {"another protocol's banner",
       [&] { return of_export(DownloadHTTPFile(url_of(banner.port()).c_str(), out.c_str())); },
       {-1, "DownloadHTTPFile: the answer is not HTTP", EPROTO}},
      {"body cut short",
       [&] {
         net::Failure why;
         int result = net::download_file(url_of(short_body.port()), out, {}, &why);
         return Outcome{result, why.reason, why.code};
       },
       {-1, "the server closed the connection 5 bytes before the end of the body", EPROTO}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome got = c.run();
    EXPECT_EQ(got.result, c.expected.result);
    EXPECT_EQ(got.reason, c.expected.reason);
    EXPECT_EQ(got.code, c.expected.code);
  }
}

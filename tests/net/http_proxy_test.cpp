// SPDX-License-Identifier: MIT
// The HTTP clients through proxies: the choice of proxy from the environment, a scripted proxy
// (the exact requests, the tunnel, its failures) and tinyproxy in front of nginx.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "base/call/output.h"
#include "net/http_connection.h"
#include "net/http_download.h"
#include "net/http_text.h"
#include "net/nginx_fixture.h"
#include "support/script_server.h"
#include "support/temp_folder.h"
#include "support/test_certificates.h"

using namespace vondrel;
using test::ScriptServer;
using test::TempFolder;

namespace {

// Sets the proxy variables a test names and unsets the others; puts them all back at the end.
class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const std::map<std::string, std::string>& values) {
    for (const char* name : kNames) {
      if (const char* old = std::getenv(name)) saved_[name] = old;
      auto it = values.find(name);
      if (it != values.end()) {
        setenv(name, it->second.c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  ~ProxyEnvironment() {
    for (const char* name : kNames) {
      auto it = saved_.find(name);
      if (it != saved_.end()) {
        setenv(name, it->second.c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

 private:
  static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  std::map<std::string, std::string> saved_;
};

std::string proxy_text(const std::string& url) {
  std::optional<net::Proxy> proxy;
  net::Failure why;
  if (!net::proxy_for(*net::split_url(url), &proxy, &why)) return "fails: " + why.reason;
  if (!proxy) return "direct";
  return proxy->host + ":" + std::to_string(proxy->port) +
         (proxy->authorization.empty() ? "" : " " + proxy->authorization);
}

std::string port_text(uint16_t port) { return std::to_string(port); }

}  // namespace

TEST(HttpProxy, ChoosesTheProxyAsCurlDoes) {
  struct Case {
    std::map<std::string, std::string> environment;
    const char* url;
    const char* expected;
  } cases[] = {
      {{}, "http://h/", "direct"},
      {{{"http_proxy", "http://p:3128"}}, "http://h/", "p:3128"},
      {{{"http_proxy", "p"}}, "http://h/", "p:1080"},
      {{{"http_proxy", "http://p:3128/"}}, "https://h/", "direct"},
      // Upper-case HTTP_PROXY may come from a request's "Proxy:" header in CGI programs.
      {{{"HTTP_PROXY", "http://evil:1"}}, "http://h/", "direct"},
      {{{"HTTPS_PROXY", "http://s:8443"}}, "https://h/", "s:8443"},
      {{{"https_proxy", "s:1"}, {"HTTPS_PROXY", "S:2"}}, "https://h/", "s:1"},
      {{{"ALL_PROXY", "a:9"}}, "http://h/", "a:9"},
      {{{"all_proxy", "a:9"}, {"http_proxy", "p:1"}}, "http://h/", "p:1"},
      {{{"http_proxy", ""}, {"all_proxy", "a:9"}}, "http://h/", "a:9"},
      {{{"http_proxy", "http://us%40r:p%3Aw@[::1]:3128"}},
       "http://h/",
       "::1:3128 Basic dXNAcjpwOnc="},
      {{{"http_proxy", "p:1"}, {"no_proxy", "h"}}, "http://h/", "direct"},
      {{{"http_proxy", "p:1"}, {"NO_PROXY", ".example.com"}}, "http://www.example.com/", "direct"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "*"}}, "http://h/", "direct"},
      // A proxy this client cannot speak to fails the call, naming no credentials.
      {{{"https_proxy", "socks5://user:secret@p:1080"}},
       "https://h/",
       "fails: the proxy's scheme socks5:// is not supported (only http:// proxies are)"},
      {{{"http_proxy", "https://p:443"}}, "http://h/", "fails: the proxy's scheme https://"},
      {{{"http_proxy", "http://:8080"}}, "http://h/", "fails: the proxy setting is not"},
  };
  for (const Case& c : cases) {
    ProxyEnvironment environment(c.environment);
    SCOPED_TRACE(c.url);
    std::string got = proxy_text(c.url);
    EXPECT_EQ(got.substr(0, std::string(c.expected).size()), c.expected) << got;
  }
}

TEST(HttpProxy, NoProxyListsNamesSuffixesAndAddresses) {
  struct Case {
    const char* host;
    const char* list;
    bool bypass;
  } cases[] = {
      {"example.com", "example.com", true},
      {"www.example.com", "example.com", true},
      {"www.example.com", ".example.com", true},
      {"example.com", ".example.com", true},
      {"WWW.Example.COM", "example.com", true},
      {"badexample.com", "example.com", false},
      {"example.com.", "example.com", true},
      {"other.org", "a.b, c.d other.org", true},
      {"other.org", "a.b,,c.d", false},
      {"anything", "*", true},
      {"anything", "a, *", true},
      {"anything", "*.example.com", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.10", "127.0.0.1", false},
      {"10.0.0.1", "0.1", false},  // an address is no suffix of another
      {"::1", "[::1]", true},
      {"::1", "::1", true},
      // Ranges hold the addresses of their prefix, of their own family only.
      {"10.1.2.3", "10.0.0.0/8", true},
      {"11.0.0.1", "10.0.0.0/8", false},
      {"127.0.0.1", "a.b 127.0.0.0/8", true},
      {"10.0.0.1", "0.0.0.0/0", true},
      {"192.168.1.130", "192.168.1.128/25", true},
      {"192.168.1.127", "192.168.1.128/25", false},
      {"::1", "::1/128", true},
      {"::2", "[::1]/128", false},
      {"fd12::1", "fd00::/8", true},
      {"10.0.0.1", "::/0", false},
      {"10.0.0.1", "10.0.0.0/33", false},
      {"10.0.0.1", "10.0.0.0/", false},
      {"ten.example", "10.0.0.0/8", false},
      {"h", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " / " + c.list);
    EXPECT_EQ(net::bypasses_proxy(c.host, c.list), c.bypass);
  }
}

// A scripted proxy: the request in absolute form with the proxy's credentials for http, and for
// https a tunnel whose request carries no proxy credentials, with the origin's certificate checked
// against the URL's host inside it.
TEST(HttpProxy, SpeaksToAScriptedProxy) {
  std::string why;
  const test::TestCertificates* certs = test::TestCertificates::get(&why);
  ASSERT_TRUE(certs) << why;
  certs->trust();
  auto proxy_script = [](const test::CertificateFiles* origin) {
    return [origin](test::Peer& peer) {
      peer.read_until("\r\n\r\n", 2000);
      if (peer.received.starts_with("CONNECT ")) {
        // An interim answer before the proxy's own is skipped.
        peer.write("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 Connection established\r\n\r\n");
        if (!peer.start_tls(origin->certificate, origin->key)) return;
        peer.read_until("\r\n\r\n", 2000);
      }
      peer.write("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nbody");
    };
  };
  TempFolder temp;
  for (const test::CertificateFiles* origin : {&certs->loopback, &certs->wrong_name}) {
    bool trusted = origin == &certs->loopback;
    SCOPED_TRACE(trusted ? "trusted origin" : "origin with another name");
    ScriptServer proxy(proxy_script(origin), ScriptServer::every());
    std::string proxy_url = "http://me:secret@127.0.0.1:" + port_text(proxy.port());
    ProxyEnvironment environment({{"http_proxy", proxy_url}, {"https_proxy", proxy_url}});
    std::remove((temp / "f").c_str());
    net::Failure why_http, why_https;
    int32_t http = net::download_file("http://origin.test:81/a?b", temp / "f",
                                      net::DownloadLimits{}, &why_http);
    int32_t https = net::download_file("https://localhost:8443/s", temp / "s",
                                       net::DownloadLimits{}, &why_https);
    const std::string agent = "User-Agent: Vondrel/" VONDREL_VERSION "\r\n";
    EXPECT_EQ(proxy.request(0),
              "GET http://origin.test:81/a?b HTTP/1.1\r\nHost: origin.test:81\r\n" + agent +
                  "Proxy-Authorization: Basic bWU6c2VjcmV0\r\n" +
                  "Accept: */*\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(http, 0) << why_http.reason;
    EXPECT_EQ(test::read_file(temp / "f"), "body");
    std::string tunnel = proxy.request(1);
    EXPECT_EQ(tunnel.substr(0, tunnel.find("\r\n\r\n") + 4),
              "CONNECT localhost:8443 HTTP/1.1\r\nHost: localhost:8443\r\n" + agent +
                  "Proxy-Authorization: Basic bWU6c2VjcmV0\r\n\r\n");
    if (trusted) {
      EXPECT_EQ(https, 0) << why_https.reason;
      EXPECT_EQ(test::read_file(temp / "s"), "body");
    } else {
      EXPECT_EQ(https, -1);
      EXPECT_NE(why_https.reason.find("not trusted"), std::string::npos) << why_https.reason;
    }

    // The text fetch takes the same ways.
    Output out;
    net::Failure failure;
    EXPECT_EQ(net::fetch_http_text("https://localhost:8443/t", 5000, 1 << 20, out, &failure),
              trusted)
        << failure.reason;
    EXPECT_EQ(out.view(), trusted ? "body" : "");
  }
}

TEST(HttpProxy, ProxyFailuresFailTheCall) {
  ScriptServer::Script refuse = [](test::Peer& peer) {
    peer.read_until("\r\n\r\n", 2000);
    if (peer.received.find("Proxy-Authorization") == std::string::npos) {
      peer.write("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
    } else {
      peer.write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    }
  };
  ScriptServer proxy(refuse, ScriptServer::every());
  uint16_t closed_port;
  {
    ScriptServer gone(std::vector<test::ScriptStep>{});
    closed_port = gone.port();
  }
  struct Case {
    std::string proxy;
    const char* reason;
  } cases[] = {
      {"127.0.0.1:" + port_text(proxy.port()), "the proxy wants credentials: 407"},
      {"http://u:secret@127.0.0.1:" + port_text(proxy.port()),
       "the proxy refused the tunnel: 403 Forbidden"},
      {"127.0.0.1:" + port_text(closed_port), "the proxy: cannot connect to 127.0.0.1 port"},
  };
  TempFolder temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    ProxyEnvironment environment({{"https_proxy", c.proxy}});
    net::Failure why;
    EXPECT_EQ(net::download_file("https://localhost/x", temp / "f", {}, &why), -1);
    EXPECT_NE(why.reason.find(c.reason), std::string::npos) << why.reason;
    EXPECT_EQ(why.reason.find("secret"), std::string::npos) << why.reason;
    EXPECT_FALSE(std::filesystem::exists(temp / "f"));
  }
}

namespace {

// tinyproxy on 127.0.0.1 with a configuration of the test's own, optionally asking for Basic
// credentials.
class Tinyproxy {
 public:
  Tinyproxy(const std::string& user, const std::string& password) {
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
      int fd = test::bound_loopback_socket(0);
      port_ = test::local_port(fd);
      close(fd);
      std::string conf = folder_ / "tinyproxy.conf";
      std::ofstream(conf) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\n"
                          << "LogFile \"" << folder_ / "log"
                          << "\"\nLogLevel Info\nMaxClients 20\n"
                          << "PidFile \"" << folder_ / "pid"
                          << "\"\n"
                          << (user.empty() ? "" : "BasicAuth " + user + " " + password + "\n");
      pid_t pid = fork();
      if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execl("/usr/bin/tinyproxy", "tinyproxy", "-d", "-c", conf.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
      }
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
        int probe = test::connect_from(INADDR_LOOPBACK, INADDR_LOOPBACK, port_);
        if (probe >= 0) {
          close(probe);
          pid_ = pid;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (pid_ < 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  }
  ~Tinyproxy() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0; }
  uint16_t port() const { return port_; }

 private:
  TempFolder folder_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace

// Through a real proxy: files from nginx over http and https byte for byte, with and without the
// proxy's credentials, by both clients; no_proxy takes the direct way around a proxy that is not
// there.
TEST(HttpProxy, WorksThroughTinyproxy) {
  std::string why;
  const test::TestCertificates* certs = test::TestCertificates::get(&why);
  ASSERT_TRUE(certs) << why;
  certs->trust();
  auto plain = test::NginxServer::start(0, &why);
  ASSERT_TRUE(plain) << why;
  auto tls = test::NginxServer::start(0, &why, {certs->loopback.certificate, certs->loopback.key});
  ASSERT_TRUE(tls) << why;
  std::string plain_file = plain->put_file("big.bin", 3 << 20);
  std::string tls_file = tls->put_file("big.bin", 3 << 20);
  std::string page = tls->put_file("page.txt", 1024, true);
  TempFolder temp;
  net::Failure failure;
  for (bool credentials : {false, true}) {
    SCOPED_TRACE(credentials ? "with credentials" : "open proxy");
    Tinyproxy proxy(credentials ? "user" : "", "secret");
    ASSERT_TRUE(proxy.running());
    std::string url = "http://" + std::string(credentials ? "user:secret@" : "") +
                      "127.0.0.1:" + port_text(proxy.port());
    ProxyEnvironment environment({{"http_proxy", url}, {"https_proxy", url}});
    std::string out = temp / "out";
    EXPECT_EQ(net::download_file(plain->url("big.bin"), out, {}, &failure), 0) << failure.reason;
    EXPECT_TRUE(test::read_file(out) == plain_file);
    EXPECT_EQ(net::download_file(tls->url("big.bin"), out, {}, &failure), 0) << failure.reason;
    EXPECT_TRUE(test::read_file(out) == tls_file);
    Output text;
    EXPECT_TRUE(net::fetch_http_text(tls->url("page.txt"), 5000, 1 << 20, text, &failure))
        << failure.reason;
    EXPECT_EQ(text.view(), page);
  }
  {
    Tinyproxy proxy("user", "secret");
    ASSERT_TRUE(proxy.running());
    ProxyEnvironment environment({{"https_proxy", "127.0.0.1:" + port_text(proxy.port())}});
    EXPECT_EQ(net::download_file(tls->url("big.bin"), temp / "no", {}, &failure), -1);
    EXPECT_NE(failure.reason.find("407"), std::string::npos) << failure.reason;
  }
  uint16_t closed_port;
  {
    ScriptServer gone(std::vector<test::ScriptStep>{});
    closed_port = gone.port();
  }
  ProxyEnvironment environment(
      {{"http_proxy", "127.0.0.1:" + port_text(closed_port)}, {"no_proxy", "localhost,127.0.0.1"}});
  EXPECT_EQ(net::download_file(plain->url("big.bin"), temp / "direct", {}, &failure), 0)
      << failure.reason;
}

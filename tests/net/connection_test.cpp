// SPDX-License-Identifier: MIT
// The connection layer and the URL part rules, against real sockets on the loopback interface.
#include "net/connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/url_parts.h"
#include "platform/clock.h"
#include "support/script_server.h"
#include "support/test_certificates.h"

using namespace vondrel;
using net::Connection;
using net::ReceiveEvent;
using net::Server;

namespace {

// Both ends of one loopback connection with the listener it came through. Members go in reverse
// order, so the accepted end closes first, then the outgoing end, then the listener. A test can
// also drop one end early with reset() to play a peer that hangs up.
struct Pair {
  std::unique_ptr<Server> server;
  std::unique_ptr<Connection> outgoing;
  std::unique_ptr<Connection> accepted;
};

// Port 0 asks the system for a free port, which port() then reports. Opening before accepting
// works in a single thread because the kernel finishes the handshake for a listening socket and
// queues the connection until accept takes it. The checks are EXPECT because ASSERT needs a
// function that returns void.
Pair connected_pair() {
  Pair p;
  p.server = Server::open({net::kIpv4Loopback, 0});
  EXPECT_TRUE(p.server);
  p.outgoing = Connection::open("127.0.0.1", p.server->port(), 2000);
  EXPECT_TRUE(p.outgoing);
  p.accepted = p.server->accept(2000);
  EXPECT_TRUE(p.accepted);
  return p;
}

// A raw client socket bound to a chosen source address, to reach a server from another peer.
int connect_from(uint32_t source, net::Ipv4Endpoint to) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in src{};
  src.sin_family = AF_INET;
  src.sin_addr.s_addr = htonl(source);
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_addr.s_addr = htonl(to.address);
  dst.sin_port = htons(to.port);
  // src.sin_port is still 0 from the initialiser, so bind fixes the source address and leaves the
  // port to the system. It must come before connect, which would otherwise choose the source
  // address itself. Either failure gives the caller -1 with nothing left to close.
  if (bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A listener that takes no more connections: its backlog holds one that is never accepted, so
// the system drops every further SYN, as a firewalled host does. The connect attempts hang.
struct SilentListener {
  int listener = -1, filler = -1;
  uint16_t port = 0;
  SilentListener() {
    listener = test::bound_loopback_socket(0);
    // With a backlog of 0 Linux still queues one finished connection, and that is the place the
    // filler takes.
    listen(listener, 0);
    port = test::local_port(listener);
    filler = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    // The kernel completes this handshake without any accept, so the blocking connect returns at
    // once. The queue is full from here on, as no code accepts from the listener.
    connect(filler, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  ~SilentListener() {
    close(filler);
    close(listener);
  }
};

// The port 0 has two uses below: as a bind address it asks for any free port, and as the expected
// peer in accept_from it stands beside an address whose real port the test cannot know.
platform::Endpoint ipv6_loopback(uint16_t port) { return *platform::numeric_address("::1", port); }

}  // namespace

TEST(UrlParts, ReadTheAuthorityOnly) {
  struct Case {
    const char* url;
    const char* host;  // null: the URL is refused
    uint16_t port;
    const char* target;
    const char* host_header;
    bool tls;
  } cases[] = {
      // "@" and ":" in the path or query are not part of the authority.
      {"http://h/cgi?mail=a@b.example", "h", 80, "/cgi?mail=a@b.example", "h", false},
      {"http://h/x?t=12:30", "h", 80, "/x?t=12:30", "h", false},
      {"http://h:8080/a/b?x=1#frag", "h", 8080, "/a/b?x=1", "h:8080", false},
      {"http://h?q=1", "h", 80, "/?q=1", "h", false},
      {"http://h#top", "h", 80, "/", "h", false},
      {"http://h:/x", "h", 80, "/x", "h", false},
      {"http://user:pw@h:81/x", "h", 81, "/x", "h:81", false},
      {"http://[::1]/", "::1", 80, "/", "[::1]", false},
      {"http://[::1]:8080/p", "::1", 8080, "/p", "[::1]:8080", false},
      {"https://h", "h", 443, "/", "h", true},
      {"HTTPS://h:443/", "h", 443, "/", "h", true},
      {"https://h:80/", "h", 80, "/", "h:80", true},
      {"h/path", nullptr, 0, "", "", false},
      {"http:///x", nullptr, 0, "", "", false},
      {"http://user@/x", nullptr, 0, "", "", false},
      {"http://[::1/x", nullptr, 0, "", "", false},
      {"http://[::1]x/", nullptr, 0, "", "", false},
      {"http://h:99999/", nullptr, 0, "", "", false},
      {"http://h:80x/", nullptr, 0, "", "", false},
      // A zone goes to the connection, never to the server.
      {"http://[fe80::1%25eth0]:8080/", "fe80::1", 8080, "/", "[fe80::1]:8080", false},
      {"http://[fe80::1%eth0]/", nullptr, 0, "", "", false},
      {"http://[fe80::1%25]/", nullptr, 0, "", "", false},
      {"http://[fe80::1%25e/t]/", nullptr, 0, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<net::UrlParts> parts = net::split_url(c.url);
    // One check covers both outcomes: a null host expects no parts, as for port 99999, which is
    // above 65535. A mismatch ends the test here, so the continue below is reached just for URLs
    // that were meant to be refused.
    ASSERT_EQ(parts.has_value(), c.host != nullptr);
    if (!parts) continue;
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->port, c.port);
    EXPECT_EQ(net::request_target(*parts), c.target);
    EXPECT_EQ(net::host_header(*parts), c.host_header);
    EXPECT_EQ(parts->tls, c.tls);
  }
  // The zone is left out of parts->host but comes back here, with "%25" decoded to the "%" that an
  // address with a zone is written with.
  EXPECT_EQ(net::connect_host(*net::split_url("http://[fe80::1%25eth0]/")), "fe80::1%eth0");
  EXPECT_EQ(net::connect_host(*net::split_url("http://[::1]/")), "::1");
  // User information ends at the last "@" of the authority and is percent-decoded for Basic.
  std::optional<net::UrlParts> parts = net::split_url("http://me%40home:p@ss@h/x?a@b");
  // The authority is "me%40home:p@ss@h". Its last "@" stands before "h", so the one in "p@ss"
  // belongs to the password, and the one in the query comes too late to count. "%40" decodes to
  // "@", which gives the 12 bytes "me@home:p@ss" and so 16 Base64 characters without padding.
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->host, "h");
  EXPECT_EQ(net::decoded_user_info(*parts), "me@home:p@ss");
  EXPECT_EQ(net::basic_authorization(*parts), "Basic bWVAaG9tZTpwQHNz");
}

TEST(UrlParts, SplitsAServerTextIntoHostAndPort) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: refused
    uint16_t port;
  } cases[] = {
      {"ftp.example.org", "ftp.example.org", 21},
      {"h:2121", "h", 2121},
      {"[::1]", "::1", 21},
      {"[::1]:2121", "::1", 2121},
      {"::1", "::1", 21},
      {"fe80::1", "fe80::1", 21},
      {"h:", nullptr, 0},
      {"h:0", nullptr, 0},
      {"h:65536", nullptr, 0},
      {"h:21x", nullptr, 0},
      {":21", nullptr, 0},
      {"", nullptr, 0},
      {"[::1", nullptr, 0},
      {"[::1]x", nullptr, 0},
      {"[]:21", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The 21 is the default port, returned when the text names none. Without brackets a text with
    // several colons is one IPv6 address, so "::1" keeps port 21, and a port needs the form
    // "[::1]:2121". Unlike in a URL, a colon with nothing after it is refused.
    std::optional<net::HostAndPort> split = net::split_host_port(c.text, 21);
    ASSERT_EQ(split.has_value(), c.host != nullptr);
    if (!split) continue;
    EXPECT_EQ(split->host, c.host);
    EXPECT_EQ(split->port, c.port);
  }
}

TEST(Connection, OpensByAddressAndByNameAndFailsCleanly) {
  auto server = Server::open({net::kIpv4Loopback, 0});
  ASSERT_TRUE(server);
  // Nothing accepts these connections. Each one succeeds as soon as the kernel has queued it on
  // the listener, and the temporary closes it at the end of the statement.
  EXPECT_TRUE(Connection::open("127.0.0.1", server->port()));
  EXPECT_TRUE(Connection::open("localhost", server->port()));
  EXPECT_TRUE(Connection::open("127.1", server->port()));  // the short dotted form

  // The number must be saved before reset() destroys the server that reports it.
  uint16_t unused = server->port();
  server.reset();  // nothing listens there any more
  EXPECT_FALSE(Connection::open("127.0.0.1", unused));
  EXPECT_FALSE(Connection::open("", 80));
  // The top-level name "invalid" is reserved and never resolves, so this fails in the name lookup
  // and not in a connect.
  EXPECT_FALSE(Connection::open("no-such-host.invalid", 80));
  // The explicit length of 11 keeps the NUL and the "x" in the view: nine characters of address
  // plus two. A view made from the pointer alone would end at the NUL.
  EXPECT_FALSE(Connection::open(std::string_view("127.0.0.1\0x", 11), unused));
}

TEST(Connection, ReachesIpv6AndTriesTheNextAddressOfAHost) {
  auto server = Server::open(ipv6_loopback(0));
  ASSERT_TRUE(server) << "no IPv6 loopback";
  auto to_v6 = Connection::open("::1", server->port());
  ASSERT_TRUE(to_v6);
  EXPECT_TRUE(to_v6->peer().ipv6);
  EXPECT_EQ(platform::address_text(to_v6->peer()), "::1");
  // The client's port was chosen by the system and is not 0, so this passes just when accept_from
  // compares the address and leaves the port out.
  auto accepted = server->accept_from(ipv6_loopback(0), 2000);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->send("six"), 3);
  char buf[8];
  EXPECT_EQ(to_v6->receive(buf, sizeof buf), 3);

  // An address with its zone: by number for any address, by name for a link-local one.
  EXPECT_TRUE(Connection::open("::1%1", server->port()));
  EXPECT_TRUE(server->accept_from(ipv6_loopback(0), 2000));
  std::optional<platform::Endpoint> zoned = platform::numeric_address("fe80::1%lo", 80);
  ASSERT_TRUE(zoned);
  EXPECT_NE(zoned->scope_id, 0u);
  // On Linux the loopback interface "lo" has index 1, so the name and the number must give the
  // same scope.
  EXPECT_EQ(platform::numeric_address("fe80::1%1", 80)->scope_id, zoned->scope_id);
  EXPECT_FALSE(platform::numeric_address("fe80::1%no-such-interface", 80));

  // A host's addresses are tried in turn: a refused one hands over at once, a silent one after
  // the stagger, and the first that answers wins.
  SilentListener silent;
  uint16_t refused;
  {
    // Opening a server and dropping it yields a port number where nothing listens, so a connect
    // there is refused at once instead of hanging.
    auto gone = Server::open({net::kIpv4Loopback, 0});
    refused = gone->port();
  }
  auto v4 = [](uint16_t port) { return platform::Endpoint::from({net::kIpv4Loopback, port}); };
  struct Case {
    const char* name;
    std::vector<platform::Endpoint> candidates;
    bool connects;
    int64_t min_ms, max_ms;
  } cases[] = {
      {"refused, then good", {v4(refused), ipv6_loopback(server->port())}, true, 0, 150},
      {"silent, then good", {v4(silent.port), ipv6_loopback(server->port())}, true, 200, 800},
      {"silent alone ends at the attempt's limit", {v4(silent.port)}, false, 280, 1000},
      {"nothing to try", {}, false, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t start = platform::monotonic_ms();
    // Here 300 is the limit of one attempt in milliseconds and 250 the stagger. "Silent, then
    // good" therefore starts its second address after about 250 ms, inside 200 to 800, while
    // "silent alone" gives up at about 300 ms, above its minimum of 280. The refused address must
    // not wait for the stagger, hence its maximum of 150.
    int fd = platform::tcp_connect_first(c.candidates, 300, 250, -1);
    int64_t took = platform::monotonic_ms() - start;
    EXPECT_EQ(fd >= 0, c.connects);
    EXPECT_GE(took, c.min_ms);
    EXPECT_LE(took, c.max_ms);
    // A descriptor that is returned belongs to the caller.
    if (fd >= 0) close(fd);
  }
  // The whole call keeps the caller's limit too.
  int64_t start = platform::monotonic_ms();
  net::Failure why;
  EXPECT_FALSE(Connection::open("127.0.0.1", silent.port, 300, net::Security::plain, &why));
  EXPECT_LT(platform::monotonic_ms() - start, 1500);
  EXPECT_NE(why.reason.find("timed out"), std::string::npos) << why.reason;
  // The same Failure is passed again, so the reason checked next must have replaced the timeout
  // text of the call before.
  EXPECT_FALSE(Connection::open("no-such-host.invalid", 80, 1000, net::Security::plain, &why));
  EXPECT_NE(why.reason.find("no-such-host.invalid"), std::string::npos) << why.reason;
}

// TLS from the start against a scripted TLS peer: the trusted certificate for the name or the
// address works both ways; a certificate for another name, an expired one and one from an
// authority the system does not trust fail the connection with a reason.
TEST(Connection, TlsChecksTheCertificateAndTheName) {
  std::string why;
  const test::TestCertificates* certs = test::TestCertificates::get(&why);
  ASSERT_TRUE(certs) << why;
  certs->trust();
  // The peer answers a single "ping" and then its script returns, which ends the connection. In
  // the refused cases below the client gives up during the handshake, so no "ping" reaches it.
  auto serve = [](const test::CertificateFiles& files) {
    test::ScriptServer::Options options = test::ScriptServer::every();
    options.tls_certificate = files.certificate;
    options.tls_key = files.key;
    return std::make_unique<test::ScriptServer>(
        [](test::Peer& peer) {
          if (peer.read_line() == "ping") peer.write("pong\r\n");
        },
        options);
  };
  // The same certificate has to match as a DNS name and as an IP address, which are separate kinds
  // of entry in a certificate.
  for (const char* host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    auto server = serve(certs->loopback);
    net::Failure failure;
    auto c = Connection::open(host, server->port(), 5000, net::Security::tls, &failure);
    ASSERT_TRUE(c) << failure.reason;
    EXPECT_TRUE(c->is_tls());
    EXPECT_TRUE(c->send_all("ping\r\n", 2000));
    EXPECT_EQ(c->wait_event(2000), ReceiveEvent::data);
    char buf[16];
    EXPECT_EQ(c->receive(buf, sizeof buf), 6);
    EXPECT_EQ(std::string(buf, 6), "pong\r\n");
    // The peer ends with a TLS close.
    EXPECT_EQ(c->wait_event(2000), ReceiveEvent::closed);
    EXPECT_EQ(c->receive(buf, sizeof buf), 0);
    EXPECT_TRUE(c->closed_cleanly());
  }
  struct Case {
    const char* name;
    const test::CertificateFiles* files;
    bool trusted;
    const char* reason;
  } cases[] = {
      {"another name", &certs->wrong_name, true, "not trusted"},
      {"expired", &certs->expired, true, "expired"},
      {"unknown authority", &certs->loopback, false, "not trusted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.trusted) {
      certs->trust();
    } else {
      // OpenSSL reads its default trusted authorities from the file this variable names. An empty
      // one leaves no authority, so the loopback certificate that passed above must now fail.
      setenv("SSL_CERT_FILE", "/dev/null", 1);
    }
    auto server = serve(*c.files);
    net::Failure failure;
    EXPECT_FALSE(Connection::open("localhost", server->port(), 5000, net::Security::tls, &failure));
    EXPECT_NE(failure.reason.find(c.reason), std::string::npos) << failure.reason;
    // The code is the same for all three cases, so a caller can tell an expired certificate from
    // the others by the text alone.
    EXPECT_EQ(failure.code, EPERM);
  }
  // The environment belongs to the whole process, so the empty trust file of the last case would
  // otherwise stay in force for later tests.
  certs->trust();
}

TEST(Connection, StartsTlsOnAnOpenConnection) {
  std::string why;
  const test::TestCertificates* certs = test::TestCertificates::get(&why);
  ASSERT_TRUE(certs) << why;
  certs->trust();
  // Both rounds exchange the same lines and both end in the event "closed". What differs is
  // closed_cleanly(), which tells a finished TLS stream from one that may have been cut short.
  for (bool clean_close : {true, false}) {
    SCOPED_TRACE(clean_close ? "TLS close" : "bare TCP close");
    test::ScriptServer server([&](test::Peer& peer) {
      peer.write("220 ready\r\n");
      if (peer.read_line() != "STARTTLS") return;
      peer.write("220 go ahead\r\n");
      if (!peer.start_tls(certs->loopback.certificate, certs->loopback.key)) return;
      if (peer.read_line() == "HELLO") peer.write("250 secret\r\n");
      peer.hang_up(clean_close);
    });
    auto c = Connection::open("localhost", server.port(), 5000);
    ASSERT_TRUE(c);
    char buf[64];
    // Collects pieces until a newline has come, since one reply may arrive in several reads. A
    // timeout, a close or an error ends the loop too, and the partial text is returned so that the
    // comparison shows what did arrive.
    auto read_reply = [&] {
      std::string got;
      while (got.find('\n') == std::string::npos && c->wait_event(2000) == ReceiveEvent::data) {
        long n = c->receive(buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
      }
      return got;
    };
    EXPECT_EQ(read_reply(), "220 ready\r\n");
    EXPECT_TRUE(c->send_all("STARTTLS\r\n", 2000));
    EXPECT_EQ(read_reply(), "220 go ahead\r\n");
    net::Failure failure;
    // The go-ahead line must be read in full before this call, as it is the last clear text on the
    // stream. The peer then waits for the client to begin the handshake, so no TLS bytes can have
    // been mixed into that reply.
    ASSERT_TRUE(c->start_tls("localhost", 5000, &failure)) << failure.reason;
    EXPECT_TRUE(c->send_all("HELLO\r\n", 2000));
    EXPECT_EQ(read_reply(), "250 secret\r\n");
    EXPECT_EQ(c->wait_event(2000), ReceiveEvent::closed);
    EXPECT_EQ(c->closed_cleanly(), clean_close);
    // Writing on after the peer has gone fails; it raises no SIGPIPE, which would end this test.
    std::string block(1 << 16, 'x');
    // The first writes may still succeed, because the kernel takes bytes into its buffer before it
    // learns that the peer is gone. Their results are ignored, and the check is left to the fourth
    // write.
    for (int i = 0; i < 3; ++i) c->send_all(block, 500);
    EXPECT_FALSE(c->send_all(block, 500));
  }
}

TEST(Connection, PollsDataThenTheClose) {
  Pair p = connected_pair();
  EXPECT_EQ(p.outgoing->receive_event(), ReceiveEvent::nothing);
  EXPECT_EQ(p.accepted->send("hello"), 5);
  EXPECT_EQ(p.outgoing->wait_event(2000), ReceiveEvent::data);
  p.accepted.reset();  // the peer closes with unread data on our side
  EXPECT_EQ(p.outgoing->receive_event(), ReceiveEvent::data);
  char buf[16];
  EXPECT_EQ(p.outgoing->receive(buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // The close is a lasting state and is not used up by asking: once the five bytes are read, each
  // poll reports it again.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p.outgoing->receive_event(), ReceiveEvent::closed);
  EXPECT_EQ(p.outgoing->receive(buf, sizeof buf), 0);
  EXPECT_EQ(p.outgoing->send(""), 0);
}

TEST(Connection, WaitEventReturnsAsSoonAsDataArrives) {
  Pair p = connected_pair();
  int64_t start = platform::monotonic_ms();
  EXPECT_EQ(p.outgoing->wait_event(150), ReceiveEvent::nothing);
  EXPECT_GE(platform::monotonic_ms() - start, 140);

  std::thread writer([&] {
    platform::delay(50);
    p.accepted->send("x");
  });
  start = platform::monotonic_ms();
  EXPECT_EQ(p.outgoing->wait_event(5000), ReceiveEvent::data);
  // The byte is sent after about 50 ms. A wait that slept through its whole limit would take 5000
  // ms and fail this bound.
  EXPECT_LT(platform::monotonic_ms() - start, 2000);
  // The thread uses p by reference, so it has to end before p is destroyed. Destroying a
  // std::thread that was not joined would also end the program.
  writer.join();
}

TEST(Connection, SendAllWaitsForRoomWithinItsLimit) {
  // 8 MiB, meant to be more than the socket buffers of both ends hold together.
  std::vector<char> block(8 << 20, 'z');
  // Nobody reads: the buffers fill and send_all gives up when its limit is over, on the accepted
  // (non-blocking) side and on the outgoing (blocking) side alike.
  for (bool from_accepted : {true, false}) {
    SCOPED_TRACE(from_accepted ? "accepted" : "outgoing");
    Pair p = connected_pair();
    Connection& sender = from_accepted ? *p.accepted : *p.outgoing;
    if (from_accepted) {
      // A short count shows that the buffers are full before send_all starts. The outgoing side
      // skips this step because its plain send would block with nobody reading.
      EXPECT_LT(sender.send(block.data(), block.size()), static_cast<long>(block.size()));
    }
    int64_t start = platform::monotonic_ms();
    EXPECT_FALSE(sender.send_all(block.data(), block.size(), 200));
    // Separates running out of time from a broken connection, as send_all returns false for both.
    EXPECT_TRUE(sender.would_block());
    EXPECT_LT(platform::monotonic_ms() - start, 2000);
  }

  // With a reader, every byte arrives.
  Pair q = connected_pair();
  std::size_t received = 0;
  std::thread reader([&] {
    std::vector<char> buf(65536);
    for (long n; (n = q.outgoing->receive(buf.data(), buf.size())) > 0;) received += n;
  });
  EXPECT_TRUE(q.accepted->send_all(block.data(), block.size(), 10000));
  // The close is what ends the reader's loop, whose receive then returns 0. Without it the join
  // below would wait forever. The count needs no lock, as it is read after the join.
  q.accepted.reset();
  reader.join();
  EXPECT_EQ(received, block.size());
}

TEST(Server, AcceptsOnlyTheExpectedPeerWithinTheLimit) {
  auto server = Server::open({net::kIpv4Loopback, 0});
  ASSERT_TRUE(server);
  EXPECT_EQ(server->endpoint().address, net::kIpv4Loopback);

  int64_t start = platform::monotonic_ms();
  EXPECT_FALSE(server->accept(100));
  EXPECT_GE(platform::monotonic_ms() - start, 90);

  // 0x7f000002 is 127.0.0.2. The stranger connects before accept_from is called and so is first in
  // the queue: the call has to turn it away and go on waiting for the right peer, which comes
  // about 50 ms later.
  int stranger = connect_from(0x7f000002, server->endpoint());
  ASSERT_GE(stranger, 0);
  std::thread later([&] {
    platform::delay(50);
    auto ok = Connection::open("127.0.0.1", server->port());
    ok->send("!");
    // Keeps this end open for a while, so the main thread can inspect the accepted connection
    // before the peer closes.
    platform::delay(200);
  });
  auto accepted = server->accept_from(net::kIpv4Loopback, 3000);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->peer_endpoint().address, net::kIpv4Loopback);
  EXPECT_EQ(accepted->local_endpoint().port, server->port());
  char c = 0;
  // The stranger was turned away: its socket sees the end of the stream (or a reset).
  EXPECT_LE(recv(stranger, &c, 1, 0), 0);
  later.join();
  close(stranger);

  // With a limit of 0 and an empty queue the call must come back without a connection instead of
  // waiting.
  EXPECT_FALSE(server->accept_from(net::kIpv4Loopback, 0));
}

TEST(Server, BindsOnlyTheAddressItIsGiven) {
  auto server = Server::open({net::kIpv4Loopback, 0});
  ASSERT_TRUE(server);
  EXPECT_LT(connect_from(0x7f000002, {0x7f000002, server->port()}), 0);
  // The first server is still open here, so a second one on the same address and port must be
  // refused and not share it.
  auto taken = Server::open({net::kIpv4Loopback, server->port()});
  EXPECT_FALSE(taken);
}

// The connection layer and the URL part rules, against real sockets on the loopback interface.
#include "net/connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/url_parts.h"
#include "platform/clock.h"

using namespace vondrel;
using net::Connection;
using net::ReceiveEvent;
using net::Server;

namespace {

struct Pair {
  std::unique_ptr<Server> server;
  std::unique_ptr<Connection> outgoing;
  std::unique_ptr<Connection> accepted;
};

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
  if (bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TEST(UrlParts, CutsHostPortAndPath) {
  using std::nullopt;
  using Part = std::optional<std::string_view>;
  struct Case {
    const char* url;
    Part host, port, path;
  } cases[] = {
      {"s://name@host:8080/a/b?x=1#y", "host", "8080", "a/b?x=1#y"},
      {"s://user:secret@host/x", "host", nullopt, "x"},
      {"s://user:secret@host:21", "host", "21", nullopt},
      {"s://host/a@b/c", "b", nullopt, "a@b/c"},
      {"s://host/p:q", "host", "q", "p:q"},
      {"host/path", nullopt, nullopt, nullopt},
      {"s://host", "host", nullopt, nullopt},
      {"s://host/", "host", nullopt, ""},
      {"http://h:/x", "h", "", "x"},
      {"://", "", nullopt, nullopt},
      {"", nullopt, nullopt, nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(net::host_part(c.url), c.host);
    EXPECT_EQ(net::port_part(c.url), c.port);
    EXPECT_EQ(net::path_part(c.url), c.path);
  }
}

TEST(Connection, OpensByAddressAndByNameAndFailsCleanly) {
  auto server = Server::open({net::kIpv4Loopback, 0});
  ASSERT_TRUE(server);
  EXPECT_TRUE(Connection::open("127.0.0.1", server->port()));
  EXPECT_TRUE(Connection::open("localhost", server->port()));
  EXPECT_TRUE(Connection::open("127.1", server->port()));  // the short dotted form

  uint16_t unused = server->port();
  server.reset();  // nothing listens there any more
  EXPECT_FALSE(Connection::open("127.0.0.1", unused));
  EXPECT_FALSE(Connection::open("", 80));
  EXPECT_FALSE(Connection::open("no-such-host.invalid", 80));
  EXPECT_FALSE(Connection::open(std::string_view("127.0.0.1\0x", 11), unused));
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
  EXPECT_LT(platform::monotonic_ms() - start, 2000);
  writer.join();
}

TEST(Connection, SendAllWaitsForRoomWithinItsLimit) {
  std::vector<char> block(8 << 20, 'z');
  // Nobody reads: the buffers fill and send_all gives up when its limit is over, on the accepted
  // (non-blocking) side and on the outgoing (blocking) side alike.
  for (bool from_accepted : {true, false}) {
    SCOPED_TRACE(from_accepted ? "accepted" : "outgoing");
    Pair p = connected_pair();
    Connection& sender = from_accepted ? *p.accepted : *p.outgoing;
    if (from_accepted) {
      EXPECT_LT(sender.send(block.data(), block.size()), static_cast<long>(block.size()));
    }
    int64_t start = platform::monotonic_ms();
    EXPECT_FALSE(sender.send_all(block.data(), block.size(), 200));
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

  int stranger = connect_from(0x7f000002, server->endpoint());
  ASSERT_GE(stranger, 0);
  std::thread later([&] {
    platform::delay(50);
    auto ok = Connection::open("127.0.0.1", server->port());
    ok->send("!");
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

  EXPECT_FALSE(server->accept_from(net::kIpv4Loopback, 0));
}

TEST(Server, BindsOnlyTheAddressItIsGiven) {
  auto server = Server::open({net::kIpv4Loopback, 0});
  ASSERT_TRUE(server);
  EXPECT_LT(connect_from(0x7f000002, {0x7f000002, server->port()}), 0);
  auto taken = Server::open({net::kIpv4Loopback, server->port()});
  EXPECT_FALSE(taken);
}

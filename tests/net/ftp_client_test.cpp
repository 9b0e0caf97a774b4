// SPDX-License-Identifier: MIT
// FTP upload against a real server (pyftpdlib, also one that refuses passive mode) and a scripted
// one that checks the dialogue, the choice of data connection, the PORT line and who may open an
// active data connection.
#include "net/ftp_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/lifecycle/lifecycle.h"
#include "mail_ftp_python_server.h"
#include "support/machine_lock.h"
#include "support/progress_recorder.h"
#include "support/script_server.h"
#include "support/small_tmpfs.h"
#include "support/temp_folder.h"
#include "support/test_certificates.h"
#include "vsftpd_fixture.h"

using namespace vondrel;
using net::FtpOutcome;
using vondrel::test::Peer;
using vondrel::test::PythonServer;
using vondrel::test::ScriptServer;
using vondrel::test::TempFolder;

namespace {

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so an upload started right after the call sees all of it. The length comes from the view,
// so zero bytes inside the content are written like others.
void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// std::mt19937 gives the same sequence for the same seed on every platform, so a failing
// comparison can be repeated. The cast keeps the low 8 bits of each 32-bit number, so the content
// also holds zero bytes, CR and LF, which a transfer in text mode could change. A count of 0 gives
// an empty string.
std::string random_bytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& b : bytes) b = static_cast<char>(generator());
  return bytes;
}

// Compares in blocks of 1 MiB, so the 100 MiB file never sits in memory whole. A file that cannot
// be opened counts as different, so a missing upload fails the check. Two files of 4097 bytes give
// 4097 on the first round and are compared; the next read finds both streams at their end, gives 0
// and ends the loop with true. Files of different length part at the first round whose counts
// differ.
bool same_files(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  std::vector<char> p(1 << 20), q(1 << 20);
  while (true) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount()) return false;
    if (x.gcount() == 0) return true;
    if (std::memcmp(p.data(), q.data(), static_cast<std::size_t>(x.gcount())) != 0) return false;
  }
}

// The lines of the server's event file, once `expected` lines have appeared (the server writes
// them as it handles the client's commands) or 10 s have passed.
std::vector<std::string> events(const std::string& path, std::size_t expected) {
  std::vector<std::string> lines;
  for (int64_t end = vondrel::test::now_ms() + 10'000;;) {
    lines.clear();
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= expected || vondrel::test::now_ms() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return lines;
}

// The order of the members matters: they are initialised as declared, and the server's arguments
// use `remote` and `events_file`, which itself needs `local`. They are destroyed in reverse, the
// server before its folders. The event file lies in `local`, so `remote` holds nothing but uploads
// and a test can check that it is empty.
struct RealServer {
  explicit RealServer(const char* mode = "", const char* host = "127.0.0.1")
      : server("ftp_server.py", {remote.path(), events_file, "alice", "s3cret", "0", mode, host}) {}
  TempFolder local, remote;
  std::string events_file = local / "events";
  PythonServer server;
};

// The scripted server's side of a passive data connection: a listener on 127.0.0.1 named in the
// reply `format` (a printf pattern for the port, or with `as_bytes` for its two bytes), then
// STOR, 150, the data until the client closes, and 226. What arrived goes to `stored`.
void serve_passive(Peer& peer, const char* format, std::string& stored, bool as_bytes = false) {
  uint16_t port = 0;
  int listener = vondrel::test::listen_on(INADDR_LOOPBACK, &port);
  char reply[128];
  // PASV names the port as its high and low byte: port 50000 is written as 195,80, since 195 * 256
  // + 80 = 50000.
  if (as_bytes)
    std::snprintf(reply, sizeof reply, format, port >> 8, port & 0xFF);
  else
    std::snprintf(reply, sizeof reply, format, port);
  // The listener is already open when the reply leaves, so the client may connect as soon as it
  // has read the port.
  peer.write(reply);
  // accept4() would block for good if the client never came, so the wait is limited to 5 seconds;
  // after that the function returns and `stored` keeps the caller's starting value.
  bool connected = vondrel::test::readable(listener, 5000);
  int data = connected ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  close(listener);
  if (data < 0 || peer.read_line().rfind("STOR ", 0) != 0) return;
  peer.write("150 go\r\n");
  Peer data_peer(data);
  // The client marks the end of the file by closing the data connection, so 226 may only follow
  // once that close has been seen. The last read_line() then takes the client's next command, the
  // QUIT with which the expected transcripts end.
  data_peer.wait_for_close(10000);
  stored = data_peer.received;
  peer.write("226 done\r\n");
  peer.read_line();
}

// What the client asks before it logs in, and a server without TLS answers: FEAT, then AUTH TLS
// all the same.
const std::string kAsksForTls = "FEAT\r\nAUTH TLS\r\n";
void decline_tls(Peer& peer) {
  // FEAT is answered with 500 as well, so TLS was never on offer and the client goes on to USER in
  // clear text. Had FEAT listed AUTH TLS, the refusal would end the login, as
  // TlsOnOfferThatFailsEndsTheLogin checks.
  for (const char* command : {"FEAT", "AUTH TLS"}) {
    if (peer.read_line() != command) return;
    peer.write("500 unknown command\r\n");
  }
}

// A server that offers active mode only: EPSV and PASV refused.
void refuse_passive(Peer& peer) {
  for (const char* command : {"EPSV", "PASV"}) {
    if (peer.read_line() != command) return;
    peer.write("502 passive mode is off\r\n");
  }
}

// The greeting, USER and PASS of every scripted login.
void log_in(Peer& peer) {
  // USER and PASS are read but not compared here; the tests check them afterwards in the
  // transcript, where a wrong line shows up in full.
  peer.write("220 hi\r\n");
  decline_tls(peer);
  peer.read_line();
  peer.write("331 pw\r\n");
  peer.read_line();
  peer.write("230 in\r\n");
}

}  // namespace

TEST(FtpUpload, RealServerStoresFilesByteForByte) {
  // The same uploads in passive mode and to a server that only offers active mode (PORT, or EPRT
  // over IPv6), over IPv4 and IPv6.
  struct Server {
    const char *mode, *host;
  } servers[] = {{"", "127.0.0.1"}, {"active", "127.0.0.1"}, {"", "::1"}, {"active", "::1"}};
  for (auto [mode, host] : servers) {
    RealServer real(mode, host);
    ASSERT_NE(real.server.port(), 0) << "pyftpdlib did not start";
    struct Case {
      const char* name;
      std::size_t size;
    } cases[] = {{"empty.bin", 0}, {"page.bin", 4097}, {"big.bin", 100u << 20}};
    std::vector<std::string> expected_events;
    for (const Case& c : cases) {
      std::string path = real.local / c.name;
      if (c.size > (1u << 20)) {
        // A large file of repeated random blocks, so writing it costs little.
        std::string block = random_bytes(1 << 20, 7);
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < c.size >> 20; ++i) out.write(block.data(), block.size());
      } else {
        write_file(path, random_bytes(c.size, static_cast<unsigned>(c.size)));
      }
      net::FtpResult result = net::ftp_upload(host, real.server.port(), "alice", "s3cret", path);
      EXPECT_EQ(result.outcome, FtpOutcome::uploaded)
          << mode << host << c.name << ": " << result.reason;
      EXPECT_TRUE(same_files(path, real.remote / c.name)) << mode << host << c.name;
      std::filesystem::remove(real.remote / c.name);
      // Each call ends the login the previous one left open.
      if (!expected_events.empty()) expected_events.push_back("QUIT");
      expected_events.push_back("LOGIN alice");
      expected_events.push_back(std::string("STORED ") + c.name);
    }
    base::unload();  // the unload sequence ends the login left open
    expected_events.push_back("QUIT");
    EXPECT_EQ(events(real.events_file, expected_events.size()), expected_events) << mode << host;
  }
}

// The worker thread's bytes are reported through the calling thread. A cancel aborts the
// transfer and removes what arrived of it, so no part passes for the file; an upload started
// from inside the progress function would wait for the login this upload holds, and is refused.
TEST(FtpUpload, ReportsThroughTheCallingThreadAndACancelLeavesNoPart) {
  RealServer real;
  ASSERT_NE(real.server.port(), 0) << "pyftpdlib did not start";
  const std::string path = real.local / "big.bin";
  // More than the sockets' buffers between the two ends hold, so a cancel comes before the end.
  const int64_t size = int64_t{32} << 20;
  write_file(path, random_bytes(static_cast<std::size_t>(size), 3));
  {
    test::ProgressRecorder recorder;
    net::FtpResult result =
        net::ftp_upload("127.0.0.1", real.server.port(), "alice", "s3cret", path);
    EXPECT_EQ(result.outcome, FtpOutcome::uploaded) << result.reason;
    recorder.expect_well_formed(size);
    EXPECT_TRUE(same_files(path, real.remote / "big.bin"));
  }
  {
    // A server that takes the bytes slowly, so the cancel comes while they are sent.
    RealServer slow("slow");
    test::ProgressRecorder recorder(1);
    net::FtpResult result =
        net::ftp_upload("127.0.0.1", slow.server.port(), "alice", "s3cret", path);
    EXPECT_EQ(result.outcome, FtpOutcome::upload_failed);
    EXPECT_EQ(result.reason, "cancelled by the progress function");
    recorder.expect_well_formed(size, false);
    EXPECT_LT(recorder.last_done(), size);
    EXPECT_FALSE(std::filesystem::exists(slow.remote / "big.bin"));
  }
  struct Nested {
    uint16_t port;
    std::string path;
    std::string reason;
  } nested{real.server.port(), path, "not called"};
  vondrel_set_progress(
      [](void* context, int64_t, int64_t) {
        auto* n = static_cast<Nested*>(context);
        n->reason = net::ftp_upload("127.0.0.1", n->port, "alice", "s3cret", n->path).reason;
        return 0;
      },
      &nested);
  net::FtpResult result = net::ftp_upload("127.0.0.1", real.server.port(), "alice", "s3cret", path);
  vondrel_set_progress(nullptr, nullptr);
  EXPECT_EQ(result.outcome, FtpOutcome::uploaded) << result.reason;
  EXPECT_EQ(nested.reason, "called from the progress function of this thread's upload");
}

TEST(FtpUpload, RealServerRefusalsAndMissingFiles) {
  RealServer real;
  ASSERT_NE(real.server.port(), 0) << "pyftpdlib did not start";
  std::string path = real.local / "note.txt";
  write_file(path, "hello");

  net::FtpResult result = net::ftp_upload("127.0.0.1", real.server.port(), "alice", "wrong", path);
  EXPECT_EQ(result.outcome, FtpOutcome::login_failed);
  EXPECT_EQ(result.reason, "server answered 530 Authentication failed. to PASS");
  EXPECT_EQ(result.code, EACCES);
  EXPECT_EQ(net::ftp_upload("127.0.0.1", real.server.port(), "mallory", "s3cret", path).outcome,
            FtpOutcome::login_failed);
  // A missing file or a folder fails the upload but keeps the login.
  result = net::ftp_upload("127.0.0.1", real.server.port(), "alice", "s3cret",
                           real.local / "missing.txt");
  EXPECT_EQ(result.outcome, FtpOutcome::upload_failed);
  EXPECT_EQ(result.reason,
            "cannot read " + real.local / "missing.txt" + ": No such file or directory");
  EXPECT_EQ(result.code, ENOENT);
  result = net::ftp_upload("127.0.0.1", real.server.port(), "alice", "s3cret", real.local.path());
  EXPECT_EQ(result.outcome, FtpOutcome::upload_failed);
  EXPECT_EQ(result.reason, "cannot read " + real.local.path() + ": Is a directory");
  net::close_ftp_login();
  EXPECT_TRUE(std::filesystem::is_empty(real.remote.path()));
  // Failed logins quit too; only the right password logged in.
  EXPECT_EQ(events(real.events_file, 6), (std::vector<std::string>{"QUIT", "QUIT", "LOGIN alice",
                                                                   "QUIT", "LOGIN alice", "QUIT"}));

  uint16_t closed_port = 0;
  close(vondrel::test::listen_on(INADDR_LOOPBACK, &closed_port));
  result = net::ftp_upload("127.0.0.1", closed_port, "alice", "s3cret", path);
  EXPECT_EQ(result.outcome, FtpOutcome::login_failed);
  EXPECT_EQ(
      result.reason.rfind("cannot connect to 127.0.0.1 port " + std::to_string(closed_port), 0), 0u)
      << result.reason;
}

TEST(FtpUpload, AServerThatGivesUpSaysWhy) {
  // The server's disk fills during the upload: it ends the transfer with a reply that names the
  // cause, and the reason quotes it rather than the send that failed with it.
  vondrel::test::SmallTmpfs disk(1 << 20);
  if (!disk.available()) GTEST_SKIP() << disk.reason();
  vondrel::test::VsftpdServer server(disk.path(), {});
  ASSERT_NE(server.port(), 0);
  TempFolder local;
  std::string path = local / "big.bin";
  // 8 MiB cannot fit on the small disk, so the server runs out of space in mid-transfer. The
  // source file lies in a folder of its own, outside that disk.
  write_file(path, random_bytes(8 << 20, 3));
  net::FtpResult result = net::ftp_upload("127.0.0.1", server.port(), "anonymous", "x", path);
  net::close_ftp_login();
  EXPECT_EQ(result.outcome, FtpOutcome::upload_failed);
  EXPECT_EQ(result.reason, "server answered 451 Failure writing to local file. to the transfer");
}

TEST(FtpUpload, UploadsFromSeveralThreadsTakeTurns) {
  RealServer real;
  ASSERT_NE(real.server.port(), 0) << "pyftpdlib did not start";
  constexpr int kThreads = 4, kUploadsEach = 3;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread has its own file with its own seed, so data that strayed from one upload into
    // another would show in the comparison at the end.
    write_file(real.local / ("t" + std::to_string(t)), random_bytes(1 << 20, 100 + t));
  }
  std::vector<std::thread> threads;
  std::atomic<int> uploaded{0};
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied because the loop changes it while the threads run. The rest is taken by
    // reference, which holds because every thread is joined before those variables go away. The
    // threads only count successes; the check against 4 * 3 = 12 is made after the joins.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kUploadsEach; ++i) {
        net::FtpResult result = net::ftp_upload("127.0.0.1", real.server.port(), "alice", "s3cret",
                                                real.local / ("t" + std::to_string(t)));
        if (result.outcome == FtpOutcome::uploaded) ++uploaded;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  net::close_ftp_login();
  EXPECT_EQ(uploaded, kThreads * kUploadsEach);
  for (int t = 0; t < kThreads; ++t) {
    std::string name = "t" + std::to_string(t);
    EXPECT_TRUE(same_files(real.local / name, real.remote / name)) << name;
  }
}

TEST(FtpUpload, HoldsTheDialogueAndTakesDataOnlyFromTheServer) {
  TempFolder local;
  std::string path = local / "data.bin";
  std::string content = random_bytes(300000, 3);
  write_file(path, content);
  std::string port_line, stored, intruder_saw = "<not run>";
  bool other_address_refused = false;
  ScriptServer server([&](Peer& peer) {
    peer.write_slowly("220-Welcome\r\n220-to the\r\n220 test server\r\n", 5);
    decline_tls(peer);
    if (peer.read_line() != "USER bob") return;
    peer.write("331 password please\r\n");
    if (peer.read_line() != "PASS pw") return;
    peer.write("230-Logged in\r\n fine\r\n230 go on\r\n");
    if (peer.read_line() != "TYPE I") return;
    peer.write("200 binary\r\n");
    refuse_passive(peer);
    port_line = peer.read_line();
    std::smatch m;
    if (!std::regex_match(port_line, m, std::regex("PORT 127,0,0,1,(\\d+),(\\d+)"))) return;
    uint16_t port = static_cast<uint16_t>(std::stoi(m[1]) * 256 + std::stoi(m[2]));
    peer.write("200 port ok\r\n");
    if (peer.read_line() != "STOR data.bin") return;
    // The listener is bound to the address the control connection uses, not to all of them.
    int elsewhere = vondrel::test::connect_from(0x7f000002, 0x7f000002, port);
    other_address_refused = elsewhere < 0;
    if (elsewhere >= 0) close(elsewhere);
    // A peer on another address reaches the port first; it is turned away unread.
    int intruder = vondrel::test::connect_from(0x7f000002, 0x7f000001, port);
    peer.write("150 opening\r\n");
    int data = vondrel::test::connect_from(0x7f000001, 0x7f000001, port);
    if (intruder >= 0) {
      Peer intruder_peer(intruder);
      intruder_saw = intruder_peer.wait_for_close(3000) ? intruder_peer.received : "<left open>";
    }
    if (data < 0) return;
    Peer data_peer(data);
    data_peer.wait_for_close(10000);
    stored = data_peer.received;
    peer.write("226 done\r\n");
    peer.read_line();
  });
  EXPECT_EQ(net::ftp_upload("127.0.0.1", server.port(), "bob", "pw", path).outcome,
            FtpOutcome::uploaded);
  net::close_ftp_login();
  EXPECT_TRUE(server.closed_by_client());
  EXPECT_TRUE(std::regex_match(
      server.transcript(),
      std::regex(kAsksForTls + "USER bob\r\nPASS pw\r\nTYPE I\r\nEPSV\r\nPASV\r\nPORT "
                               "127,0,0,1,\\d+,\\d+\r\nSTOR data.bin\r\nQUIT\r\n")))
      << server.transcript();
  EXPECT_TRUE(other_address_refused);
  EXPECT_EQ(intruder_saw, "");
  EXPECT_TRUE(stored == content) << "received " << stored.size() << " bytes";
}

TEST(FtpUpload, RefusedGreetingsLoginsAndLineBreaks) {
  TempFolder local;
  std::string path = local / "f.txt";
  write_file(path, "x");
  // USER answered with 230 (no password needed) is not a login that this client accepts.
  ScriptServer no_password([](Peer& peer) {
    peer.write("220 hi\r\n");
    decline_tls(peer);
    peer.read_line();
    peer.write("230 welcome\r\n");
    peer.read_line();
  });
  EXPECT_EQ(net::ftp_upload("127.0.0.1", no_password.port(), "anon", "pw", path).outcome,
            FtpOutcome::login_failed);
  EXPECT_EQ(no_password.transcript(), kAsksForTls + "USER anon\r\nQUIT\r\n");

  // A greeting that turns the client away is the reason; a 120 before the 220 only delays it.
  struct Greeting {
    const char* lines;
    const char* reason;
    std::string transcript;
  } greetings[] = {
      {"421 Too many users, try later\r\n", "server answered 421 Too many users, try later",
       "QUIT\r\n"},
      {"120 ready in 1 minute\r\n220 ready\r\n", "server answered 530 no such user to USER",
       kAsksForTls + "USER anon\r\nQUIT\r\n"},
      // A server that only ever delays is not waited for without end.
      {"120 soon\r\n120 soon\r\n120 soon\r\n120 soon\r\n120 soon\r\n120 soon\r\n120 soon\r\n",
       "the server said it was not ready (120) 6 times without greeting", "QUIT\r\n"},
  };
  for (const Greeting& g : greetings) {
    ScriptServer server([&](Peer& peer) {
      peer.write(g.lines);
      if (peer.read_line() == "QUIT") return;
      peer.write("500 unknown command\r\n");  // FEAT, then AUTH TLS
      peer.read_line();
      peer.write("500 unknown command\r\n");
      peer.read_line();
      peer.write("530 no such user\r\n");
      peer.read_line();
    });
    net::FtpResult result = net::ftp_upload("127.0.0.1", server.port(), "anon", "pw", path);
    EXPECT_EQ(result.outcome, FtpOutcome::login_failed);
    EXPECT_EQ(result.reason, g.reason);
    EXPECT_EQ(server.transcript(), g.transcript);
  }

  std::string broken_path = local / "f\r\nDELE x";
  write_file(broken_path, "x");
  struct Case {
    std::string user, password, path;
  } cases[] = {{"u\r\nDELE x", "pw", path}, {"u", "pw\nRMD y", path}, {"u", "pw", broken_path}};
  for (const Case& c : cases) {
    ScriptServer server([](Peer& peer) { peer.write("220 hi\r\n"); }, 300);
    EXPECT_EQ(net::ftp_upload("127.0.0.1", server.port(), c.user, c.password, c.path).outcome,
              FtpOutcome::refused);
    EXPECT_FALSE(server.connected());
  }
}

TEST(FtpUpload, PassiveModeFirstActiveOnlyWhenBothAreRefused) {
  TempFolder local;
  std::string path = local / "p.bin";
  std::string content = random_bytes(200000, 11);
  write_file(path, content);
  struct Case {
    const char* name;
    bool knows_epsv, knows_pasv;
    const char* commands;  // after TYPE I and before QUIT
    const char* reason;    // empty: uploaded
  } cases[] = {
      // Behind NAT, where PORT would be taken and never connected back, nothing waits.
      {"EPSV", true, true, "EPSV\r\nSTOR p\\.bin\r\n", ""},
      {"PASV", false, true, "EPSV\r\nPASV\r\nSTOR p\\.bin\r\n", ""},
      {"active, never connected", false, false, "EPSV\r\nPASV\r\nPORT [0-9,]+\r\nSTOR p\\.bin\r\n",
       "passive mode: server answered 500 EPSV unknown to EPSV, server answered 502 PASV is off "
       "to PASV; active mode: the server did not connect back within 1 s"},
  };
  for (const Case& c : cases) {
    std::string stored = "<none>";
    ScriptServer server([&](Peer& peer) {
      log_in(peer);
      if (peer.read_line() != "TYPE I") return;
      peer.write("200 binary\r\n");
      if (peer.read_line() != "EPSV") return;
      if (c.knows_epsv)
        return serve_passive(peer, "229 Extended Passive Mode (|||%u|)\r\n", stored);
      peer.write("500 EPSV unknown\r\n");
      if (peer.read_line() != "PASV") return;
      // The address in the reply is not the server's: the client connects to the server anyway.
      if (c.knows_pasv)
        return serve_passive(peer, "227 Entering Passive Mode (10,9,8,7,%u,%u).\r\n", stored, true);
      peer.write("502 PASV is off\r\n");
      peer.read_line();  // PORT
      peer.write("200 ok\r\n");
      peer.read_line();  // STOR
      peer.write("150 opening\r\n");
      peer.read_line();
    });
    int64_t start = vondrel::test::now_ms();
    net::FtpResult result =
        net::ftp_upload("127.0.0.1", server.port(), "u", "p", path, {.data_connection_ms = 300});
    int64_t took = vondrel::test::now_ms() - start;
    net::close_ftp_login();
    EXPECT_EQ(result.outcome, *c.reason ? FtpOutcome::upload_failed : FtpOutcome::uploaded)
        << c.name;
    EXPECT_EQ(result.reason, c.reason) << c.name;
    EXPECT_TRUE(*c.reason || stored == content) << c.name << ": " << stored.size() << " bytes";
    EXPECT_LT(took, 3000) << c.name;
    EXPECT_TRUE(std::regex_match(
        server.transcript(),
        std::regex(kAsksForTls + "USER u\r\nPASS p\r\nTYPE I\r\n" + c.commands + "QUIT\r\n")))
        << c.name << ": " << server.transcript();
  }
}

TEST(FtpUpload, SpeaksEpsvAndEprtOverIpv6) {
  TempFolder local;
  std::string path = local / "six.bin";
  std::string content = random_bytes(100000, 6);
  write_file(path, content);
  for (bool passive_refused : {false, true}) {
    std::string stored = "<none>", eprt_line;
    ScriptServer::Options options;
    options.ipv6 = true;
    ScriptServer server(
        [&](Peer& peer) {
          log_in(peer);
          if (peer.read_line() != "TYPE I") return;
          peer.write("200 binary\r\n");
          if (peer.read_line() != "EPSV") return;
          int data = -1;
          if (!passive_refused) {
            int listener = vondrel::test::bound_ipv6_loopback_socket(0);
            listen(listener, 1);
            peer.write("229 ok (|||" + std::to_string(vondrel::test::local_port(listener)) +
                       "|)\r\n");
            if (vondrel::test::readable(listener, 5000)) data = accept(listener, nullptr, nullptr);
            close(listener);
            if (peer.read_line() != "STOR six.bin") return;
            peer.write("150 go\r\n");
          } else {
            // PASV cannot name an IPv6 port, so EPRT comes next.
            peer.write("502 use EPRT\r\n");
            eprt_line = peer.read_line();
            std::smatch m;
            if (!std::regex_match(eprt_line, m, std::regex("EPRT \\|2\\|::1\\|(\\d+)\\|"))) return;
            peer.write("200 ok\r\n");
            if (peer.read_line() != "STOR six.bin") return;
            peer.write("150 go\r\n");
            data = socket(AF_INET6, SOCK_STREAM, 0);
            sockaddr_in6 to{};
            to.sin6_family = AF_INET6;
            to.sin6_addr = in6addr_loopback;
            to.sin6_port = htons(static_cast<uint16_t>(std::stoi(m[1])));
            connect(data, reinterpret_cast<sockaddr*>(&to), sizeof to);
          }
          if (data < 0) return;
          Peer data_peer(data);
          data_peer.wait_for_close(10000);
          stored = data_peer.received;
          peer.write("226 done\r\n");
          peer.read_line();
        },
        options);
    ASSERT_TRUE(server.ok()) << "no IPv6 loopback";
    net::FtpResult result = net::ftp_upload("::1", server.port(), "u", "p", path);
    EXPECT_EQ(result.outcome, FtpOutcome::uploaded) << result.reason << " / " << eprt_line;
    net::close_ftp_login();
    EXPECT_TRUE(stored == content) << passive_refused << ": " << stored.size() << " bytes";
  }
}

TEST(FtpUpload, AFailedStepEndsTheUploadAndKeepsTheLogin) {
  TempFolder local;
  std::string path = local / "f.bin";
  {
    // Larger than what the socket buffers hold, so a server that stops reading stalls the send.
    std::string block = random_bytes(1 << 20, 5);
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 64; ++i) out.write(block.data(), block.size());
  }
  struct Case {
    // To TYPE and the commands after it; "%u" in a 229 reply is the port of a listener the
    // server opens, and a 150 at the end is followed by a data connection it never reads.
    std::vector<const char*> replies;
    const char* commands_after_login;  // then QUIT from close_ftp_login()
    const char* reason;
  } cases[] = {
      {{"500 no binary"}, "TYPE I\r\n", "server answered 500 no binary to TYPE"},
      {{"200 ok", "501 no", "502 no", "502 not either"},
       "TYPE I\r\nEPSV\r\nPASV\r\nPORT [0-9,]+\r\n",
       "passive mode: server answered 501 no to EPSV, server answered 502 no to PASV; active mode: "
       "server answered 502 not either to PORT"},
      {{"200 ok", "229 no port here"},
       "TYPE I\r\nEPSV\r\n",
       "server answered 229 no port here without a port"},
      {{"200 ok", "229 ok (|||%u|)", "550 denied"},
       "TYPE I\r\nEPSV\r\nSTOR f\\.bin\r\n",
       "server answered 550 denied to STOR"},
      {{"200 ok", "229 ok (|||%u|)", "150 go, but nobody reads"},
       "TYPE I\r\nEPSV\r\nSTOR f\\.bin\r\n",
       "server answered 426 aborted to the transfer"},
  };
  for (const Case& c : cases) {
    ScriptServer server([&](Peer& peer) {
      log_in(peer);
      int listener = -1;
      for (const char* reply : c.replies) {
        peer.read_line();
        char line[128];
        if (std::strstr(reply, "%u")) {
          uint16_t port = 0;
          listener = vondrel::test::listen_on(INADDR_LOOPBACK, &port);
          std::snprintf(line, sizeof line, reply, port);
        } else {
          std::snprintf(line, sizeof line, "%s", reply);
        }
        peer.write(std::string(line) + "\r\n");
      }
      if (std::string(c.replies.back()).rfind("150", 0) == 0) {
        int data = vondrel::test::readable(listener, 5000)
                       ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)
                       : -1;
        std::this_thread::sleep_for(std::chrono::seconds(6));
        peer.write("426 aborted\r\n");
        if (data >= 0) close(data);
      }
      if (listener >= 0) close(listener);
      peer.read_line();
    });
    int64_t start = vondrel::test::now_ms();
    net::FtpResult result = net::ftp_upload("127.0.0.1", server.port(), "u", "p", path);
    int64_t took = vondrel::test::now_ms() - start;
    EXPECT_EQ(result.outcome, FtpOutcome::upload_failed);
    EXPECT_EQ(result.reason, c.reason);
    net::close_ftp_login();
    EXPECT_TRUE(std::regex_match(
        server.transcript(),
        std::regex(kAsksForTls + "USER u\r\nPASS p\r\n" + c.commands_after_login + "QUIT\r\n")))
        << server.transcript();
    // The stalled send gives up after its 5 seconds, then the server's final reply is read.
    if (std::string(c.replies.back()).rfind("150", 0) == 0) {
      EXPECT_GE(took, 5900);
      EXPECT_LT(took, 9000);
    } else {
      EXPECT_LT(took, 2000);
    }
  }
}

TEST(Ftps, UploadsToServersThatDemandTls) {
  std::string why;
  const vondrel::test::TestCertificates* certificates = vondrel::test::TestCertificates::get(&why);
  ASSERT_TRUE(certificates) << why;
  certificates->trust();
  const vondrel::test::CertificateFiles& good = certificates->loopback;
  TempFolder local, vsftpd_root;
  // vsftpd also insists that each data connection resumes the control connection's session.
  vondrel::test::VsftpdServer vsftpd(vsftpd_root.path(), {good.certificate, good.key});
  ASSERT_NE(vsftpd.port(), 0);
  TempFolder pyftpdlib_root;
  PythonServer pyftpdlib("ftp_server.py",
                         {pyftpdlib_root.path(), local / "events", "alice", "s3cret", "0", "tls",
                          "127.0.0.1", good.certificate, good.key});
  ASSERT_NE(pyftpdlib.port(), 0) << "pyftpdlib did not start";
  struct Server {
    const char* name;
    uint16_t port;
    const char *user, *password;
    std::string root;
  } servers[] = {
      {"vsftpd", vsftpd.port(), "anonymous", "x", vsftpd_root.path()},
      {"pyftpdlib", pyftpdlib.port(), "alice", "s3cret", pyftpdlib_root.path()},
  };
  for (const Server& server : servers) {
    // Both servers get the same names and contents, f0, f5000 and f12582912, because the seed is
    // the size; separate root folders keep their copies apart. The empty file covers a data
    // connection over TLS that carries no data.
    for (std::size_t size : {std::size_t{0}, std::size_t{5000}, std::size_t{12} << 20}) {
      std::string name = "f" + std::to_string(size);
      write_file(local / name, random_bytes(size, static_cast<unsigned>(size)));
      net::FtpResult result =
          net::ftp_upload("127.0.0.1", server.port, server.user, server.password, local / name);
      EXPECT_EQ(result.outcome, FtpOutcome::uploaded)
          << server.name << " " << size << ": " << result.reason;
      EXPECT_TRUE(same_files(local / name, server.root + "/" + name)) << server.name << size;
    }
  }
  // Ends the last login while both servers are still alive. The first upload to pyftpdlib has
  // already ended the one at vsftpd.
  net::close_ftp_login();
}

TEST(Ftps, TlsOnOfferThatFailsEndsTheLogin) {
  std::string why;
  const vondrel::test::TestCertificates* certificates = vondrel::test::TestCertificates::get(&why);
  ASSERT_TRUE(certificates) << why;
  certificates->trust();
  TempFolder local, root;
  write_file(local / "f.txt", "secret");
  // A certificate for another name: no login, in clear text or otherwise.
  vondrel::test::VsftpdServer vsftpd(
      root.path(), {certificates->wrong_name.certificate, certificates->wrong_name.key});
  net::FtpResult result =
      net::ftp_upload("127.0.0.1", vsftpd.port(), "anonymous", "x", local / "f.txt");
  EXPECT_EQ(result.outcome, FtpOutcome::login_failed);
  EXPECT_NE(result.reason.find("certificate of 127.0.0.1 not trusted"), std::string::npos)
      << result.reason;
  // The failed check of the certificate came before any transfer, so nothing may have reached the
  // server's folder.
  EXPECT_TRUE(std::filesystem::is_empty(root.path()));

  // A server that offers AUTH TLS and then refuses it gets no password in clear text.
  ScriptServer refusing([](Peer& peer) {
    peer.write("220 hi\r\n");
    if (peer.read_line() != "FEAT") return;
    // The feature lines start with a space and "211 End" closes the reply. Because AUTH TLS is
    // listed, the client must hold the server to it: the 431 that follows ends the login, where
    // decline_tls() leads to one in clear text.
    peer.write("211-Features:\r\n AUTH TLS\r\n PBSZ\r\n PROT\r\n211 End\r\n");
    if (peer.read_line() != "AUTH TLS") return;
    peer.write("431 not now\r\n");
    peer.read_line();
  });
  result = net::ftp_upload("127.0.0.1", refusing.port(), "u", "pw", local / "f.txt");
  EXPECT_EQ(result.outcome, FtpOutcome::login_failed);
  EXPECT_EQ(result.reason, "server answered 431 not now to AUTH");
  // The exact transcript shows that neither USER nor PASS was sent after the refusal, only QUIT.
  EXPECT_EQ(refusing.transcript(), "FEAT\r\nAUTH TLS\r\nQUIT\r\n");
}

TEST(FtpExport, ReachesTheServerOnThePortItsTextNames) {
  for (const char* host : {"127.0.0.1", "::1"}) {
    RealServer real("", host);
    ASSERT_NE(real.server.port(), 0) << "pyftpdlib did not start";
    std::string path = real.local / "port.txt";
    write_file(path, host);
    std::string port = std::to_string(real.server.port());
    std::string server = *host == ':' ? "[::1]:" + port : std::string(host) + ":" + port;
    EXPECT_EQ(net::ftp(server, "alice", "s3cret", path), 0) << server;
    net::close_ftp_login();
    EXPECT_TRUE(same_files(path, real.remote / "port.txt")) << server;
  }
}

// Without a port the export logs in on 21; other test runs on this machine may want the port
// too.
TEST(FtpExport, UsesPort21WhenTheServerTextNamesNone) {
  vondrel::test::MachineLock port21("port21");
  ASSERT_TRUE(port21.held()) << "port 21 stayed taken by another test run";
  TempFolder local, remote;
  PythonServer server("ftp_server.py", {remote.path(), local / "events", "alice", "s3cret", "21"});
  if (server.port() != 21) GTEST_SKIP() << "port 21 cannot be bound here";
  std::string path = local / "report.csv";
  write_file(path, "a,b\r\n1,2\r\n");
  EXPECT_EQ(net::ftp("127.0.0.1", "alice", "s3cret", path), 0);
  net::close_ftp_login();
  EXPECT_TRUE(same_files(path, remote / "report.csv"));
}

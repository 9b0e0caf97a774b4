// SPDX-License-Identifier: MIT
#include "net/ftp_client.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/call/last_error.h"
#include "base/call/progress.h"
#include "base/desktop/notice.h"
#include "base/lifecycle/lifecycle.h"
#include "base/text/ascii.h"
#include "base/text/path_part.h"
#include "net/command_dialogue.h"
#include "net/connection.h"
#include "net/server_replies.h"
#include "net/url_parts.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace vondrel::net {
namespace {

constexpr uint16_t kFtpPort = 21;
constexpr int kControlLimitMs = 30'000;  // for each command and each reply
constexpr int kDataSendLimitMs = 5'000;  // for the server to take the next byte of the file
constexpr int kAcceptSliceMs = 50;       // between looks at the control connection
constexpr std::size_t kBlockSize = 256 * 1024;
// Replies awaited after the ABOR of a cancelled upload before its own 2xx: one for the open
// STOR, a few more at most.
constexpr int kMaxAbortReplies = 4;
// The 120 lines a greeting may begin with: each gets the reply limit, so a server that kept on
// sending them would hold the call without end.
constexpr int kMaxGreetingDelays = 5;

class FtpLogin {
 public:
  FtpLogin(std::unique_ptr<Connection> control, std::string_view server)
      : control_(std::move(control)), dialogue_(*control_, kControlLimitMs), server_(server) {}

  // Ends the login: QUIT without waiting for its reply, then the connection is closed. A
  // connection whose TLS handshake failed is only closed.
  ~FtpLogin() {
    if (!abandoned_) dialogue_.quit();
  }

  Connection& control() { return *control_; }
  CommandDialogue& dialogue() { return dialogue_; }
  // The host name the server's certificates are checked against.
  const std::string& server() const { return server_; }
  // Whether data connections are protected (PROT P): they run TLS too. A login under TLS has
  // sent PBSZ and PROT, or it was not kept.
  bool protects_data() const { return control_->is_tls(); }
  // Whether the login may end with QUIT: not while, or after, a TLS handshake fails.
  void set_quits(bool quits) { abandoned_ = !quits; }

 private:
  std::unique_ptr<Connection> control_;
  CommandDialogue dialogue_;
  std::string server_;
  bool abandoned_ = false;
};

// The open login and the lock that makes uploads from several threads take turns on it. The
// login is kept until the next upload or the unload sequence, which ends it with QUIT. The mutex
// may be used that late because it has no destructor to run.
static_assert(std::is_trivially_destructible_v<std::mutex>);
std::mutex g_login_mutex;
// The login ends (QUIT, over TLS where it logged in so) before the TLS objects go (order 300).
constinit base::UntilUnload<std::unique_ptr<FtpLogin>> g_login{base::ReleaseOrder{200}};

// Whether this thread is uploading: it holds g_login_mutex while its progress function runs, so
// an upload from inside that function would wait for itself, and is refused.
thread_local bool t_uploading = false;

void close_login_locked() {
  if (auto* kept = g_login.get_if()) kept->reset();
}

// Whether the FEAT reply lists AUTH with TLS among its mechanisms (" AUTH TLS", " AUTH SSL;TLS").
bool offers_auth_tls(const Reply& features) {
  for (std::size_t i = 1; i + 1 < features.lines.size(); ++i) {
    std::string_view line = features.lines[i];
    std::size_t word = line.find_first_not_of(' ');
    if (word == std::string_view::npos ||
        !text::starts_with_ignoring_case(line.substr(word), "AUTH ")) {
      continue;
    }
    for (std::size_t at = word + 5; at + 3 <= line.size(); ++at) {
      if (text::equal_ignoring_case(line.substr(at, 3), "TLS")) return true;
    }
  }
  return false;
}

// Turns the control connection to TLS before the login when the server can: its FEAT reply
// offers AUTH TLS, or it accepts the command all the same. A server that offered TLS and then
// fails it fails the login: the password never goes in clear text once TLS was on offer. One that
// knows neither FEAT nor AUTH is logged in to in clear text, as before.
bool secure_control(FtpLogin& login, Failure* why) {
  CommandDialogue& dialogue = login.dialogue();
  auto refused = [&dialogue] {
    const std::string& code = dialogue.refused_code();
    return !code.empty() && (code[0] == '4' || code[0] == '5');
  };
  // Any reply to FEAT will do; only none at all ends the login.
  std::optional<Reply> features = dialogue.command("FEAT", "", "211");
  if (!features && dialogue.refused_code().empty()) return fail(why, dialogue.failure());
  const bool offered = features && offers_auth_tls(*features);
  if (!dialogue.command("AUTH ", "TLS", "234")) {
    return offered || !refused() ? fail(why, dialogue.failure()) : true;
  }
  // Bytes after the reply came in clear text; taken as replies under TLS, they would let someone
  // on the path answer in the server's name.
  login.set_quits(false);
  if (dialogue.has_unread_bytes())
    return fail(why, "the server sent more than its reply to AUTH TLS", EPROTO);
  if (!login.control().start_tls(login.server(), kControlLimitMs, why)) return false;
  login.set_quits(true);
  return true;
}

std::unique_ptr<FtpLogin> log_in(std::string_view server, uint16_t port, std::string_view user,
                                 std::string_view password, Failure* why) {
  std::unique_ptr<Connection> control =
      Connection::open(server, port, kNoTimeLimit, Security::plain, why);
  if (!control) return nullptr;
  auto login = std::make_unique<FtpLogin>(std::move(control), server);
  CommandDialogue& dialogue = login->dialogue();
  // A server that is not ready says so in its greeting (421 Too many users): its words are the
  // reason. 120 lines only say that the 220 is on its way.
  std::optional<Reply> greeting;
  int delays = 0;
  do {
    greeting = dialogue.expect("120;220");
  } while (greeting && greeting->code == "120" && ++delays <= kMaxGreetingDelays);
  if (!greeting) {
    fail(why, dialogue.failure());
    return nullptr;
  }
  if (greeting->code == "120") {
    fail(why,
         "the server said it was not ready (120) " + std::to_string(delays) +
             " times without greeting",
         ETIMEDOUT);
    return nullptr;
  }
  if (!secure_control(*login, why)) return nullptr;
  if (!dialogue.command("USER ", user, "331") || !dialogue.command("PASS ", password, "230")) {
    dialogue.set_refusal_code(EACCES);
    fail(why, dialogue.failure());
    return nullptr;  // the login's destructor sends QUIT and closes the connection
  }
  // Under TLS the files go protected too: PBSZ 0 (TLS needs no buffer size) and PROT P.
  if (login->control().is_tls()) {
    if (!dialogue.command("PBSZ ", "0", "200") || !dialogue.command("PROT ", "P", "200")) {
      fail(why, dialogue.failure());
      return nullptr;
    }
  }
  return login;
}

// The argument of PORT for an IPv4 listener ("127,0,0,1,4,1") or of EPRT for an IPv6 one
// ("|2|::1|1025|").
std::string active_argument(const Endpoint& listener) {
  if (listener.ipv6) {
    return "|2|" + platform::address_text(listener) + "|" + std::to_string(listener.port) + "|";
  }
  const std::array<uint8_t, 16>& a = listener.address;
  char text[40];
  std::snprintf(text, sizeof text, "%u,%u,%u,%u,%u,%u", a[0], a[1], a[2], a[3], listener.port >> 8,
                listener.port & 0xFF);
  return text;
}

}  // namespace

std::optional<uint16_t> epsv_port(const Reply& reply) {
  std::string_view line = reply.lines.front();
  std::size_t open = line.find('(');
  if (open == std::string_view::npos || line.size() < open + 6) return std::nullopt;
  char d = line[open + 1];
  if (line[open + 2] != d || line[open + 3] != d) return std::nullopt;
  unsigned port = 0;
  std::size_t at = open + 4, digits = 0;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9' && digits < 5; ++at, ++digits) {
    port = port * 10 + static_cast<unsigned>(line[at] - '0');
  }
  if (digits == 0 || at >= line.size() || line[at] != d || port == 0 || port > 65535) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(port);
}

std::optional<uint16_t> pasv_port(const Reply& reply) {
  std::string_view line = reply.lines.front();
  std::size_t at = line.find_first_of("0123456789", 3);
  if (at == std::string_view::npos) return std::nullopt;
  unsigned numbers[6];
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      if (at >= line.size() || line[at] != ',') return std::nullopt;
      ++at;
    }
    std::size_t digits = 0;
    numbers[i] = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9' && digits < 3; ++at, ++digits) {
      numbers[i] = numbers[i] * 10 + static_cast<unsigned>(line[at] - '0');
    }
    if (digits == 0 || numbers[i] > 255) return std::nullopt;
  }
  unsigned port = numbers[4] * 256 + numbers[5];
  if (port == 0) return std::nullopt;
  return static_cast<uint16_t>(port);
}

namespace {

class Upload {
 public:
  Upload(FtpLogin& login, FtpLimits limits, base::PartProgress& counts)
      : login_(login), dialogue_(login.dialogue()), limits_(limits), counts_(counts) {}

  // The transfer, run on the worker thread. False with failure() when the file did not arrive.
  bool run(platform::File& file, const std::string& remote_name) {
    if (!dialogue_.command("TYPE ", "I", "200")) return dialogue_failed();

    // Passive mode first: it works behind NAT and firewalls, where a server's connection back
    // to us never arrives. Active mode only for a server that refuses both passive commands.
    std::unique_ptr<Connection> data;
    std::string refusals;
    switch (passive(remote_name, data, refusals)) {
      case Step::done:
        break;
      case Step::failed:
        return false;
      case Step::refused:
        if (!active(remote_name, data))
          return fail(&failure_, refusals + "; active mode: ", failure_);
        break;
    }
    // Under PROT P the data connection runs TLS too, with this side as the client whichever side
    // connected, resuming the control connection's session: servers take that as proof that
    // both connections come from the client that logged in.
    if (login_.protects_data()) {
      Failure why;
      if (!data->start_tls(login_.server(), kControlLimitMs, &why, &login_.control()))
        return fail(&failure_, "TLS on the data connection: ", why);
    }
    bool sent = send_file(file, *data);
    if (counts_.stopped()) return abort_transfer(remote_name, data);
    // Closing the data connection marks the end of the file; the server then reports the
    // transfer. Under TLS the close waits for the server's: closing a connection with TLS bytes
    // still unread would reset it, and the server could lose the file's last bytes.
    if (sent && login_.protects_data()) data->close_gracefully(kControlLimitMs);
    data.reset();
    dialogue_.name_step("the transfer");
    std::optional<Reply> final_reply = dialogue_.expect("2xx");
    // A server that gives up on the transfer (a full disk, a quota) says why in its reply, which
    // tells more than the failed send it caused.
    if (!final_reply && (sent || reply_is_refusal())) return dialogue_failed();
    return sent;
  }

  const Failure& failure() const { return failure_; }

 private:
  enum class Step { done, failed, refused };

  // The dialogue's failure as the upload's.
  bool dialogue_failed() { return fail(&failure_, dialogue_.failure()); }

  // EPSV, or PASV when the server refuses EPSV, then our connection to the port it names and
  // STOR. `refused` when the server refused both (or EPSV over IPv6, where PASV cannot name a
  // port), with their replies in `refusals`.
  Step passive(const std::string& remote_name, std::unique_ptr<Connection>& data,
               std::string& refusals) {
    std::optional<uint16_t> port;
    const Endpoint server = login_.control().peer();
    std::optional<Reply> reply = dialogue_.command("EPSV", "", "229");
    if (reply) {
      port = epsv_port(*reply);
    } else if (!reply_is_refusal()) {
      return failed();
    } else {
      refusals = "passive mode: " + dialogue_.failure().reason;
      if (server.ipv6) return Step::refused;  // PASV names IPv4 ports only
      if ((reply = dialogue_.command("PASV", "", "227"))) {
        port = pasv_port(*reply);
      } else if (!reply_is_refusal()) {
        return failed();
      } else {
        refusals += ", " + dialogue_.failure().reason;
        return Step::refused;
      }
    }
    if (!port) {
      fail(&failure_, "server answered " + reply->lines.front() + " without a port", EPROTO);
      return Step::failed;
    }
    Endpoint to = server;
    to.port = *port;
    Failure why;
    data = Connection::open(to, kConnectLimitMs, &why);
    if (!data) {
      fail(&failure_, "data connection: ", why);
      return Step::failed;
    }
    if (!dialogue_.command("STOR ", remote_name, "125;150")) return failed();
    return Step::done;
  }

  // PORT (EPRT over IPv6) and STOR, then the server's connection to our listener. The listener is
  // bound to the local address of the control connection, not to every interface, and only the
  // server may connect to it: anyone else who finds the port first is turned away.
  bool active(const std::string& remote_name, std::unique_ptr<Connection>& data) {
    Endpoint local = login_.control().local();
    local.port = 0;
    const Endpoint server = login_.control().peer();
    std::unique_ptr<Server> listener = Server::open(local);
    if (!listener) return fail(&failure_, "no port to listen on for the data connection", errno);
    const char* word = local.ipv6 ? "EPRT " : "PORT ";
    if (!dialogue_.command(word, active_argument(listener->address()), "200") ||
        !dialogue_.command("STOR ", remote_name, "125;150")) {
      return dialogue_failed();
    }
    const platform::Deadline deadline(limits_.data_connection_ms);
    while (!deadline.expired()) {
      data = listener->accept_from(server, deadline.left_ms(kAcceptSliceMs));
      if (data) return true;
      if (login_.control().receive_event() != ReceiveEvent::nothing) {
        // The server gave up on its connection (425 or 426) before we did.
        dialogue_.name_step("STOR");
        if (dialogue_.expect("1xx")) continue;
        return dialogue_failed();
      }
    }
    // Behind NAT the server's connection never comes.
    return fail(&failure_,
                "the server did not connect back within " +
                    std::to_string((limits_.data_connection_ms + 999) / 1000) + " s",
                ETIMEDOUT);
  }

  Step failed() {
    dialogue_failed();
    return Step::failed;
  }

  // Whether the reply that expect() did not accept was a refusal (4xx or 5xx), rather than none.
  bool reply_is_refusal() const {
    const std::string& code = dialogue_.refused_code();
    return !code.empty() && (code[0] == '4' || code[0] == '5');
  }

  bool send_file(platform::File& file, Connection& data) {
    std::vector<char> block(kBlockSize);
    while (true) {
      int64_t n = file.read_some(block.data(), block.size());
      if (n == 0) return true;
      if (n < 0) {
        int error = errno;
        return fail(&failure_, "cannot read the file: " + base::error_text(error), error);
      }
      if (!data.send_steadily(block.data(), static_cast<std::size_t>(n), kDataSendLimitMs)) {
        return fail(&failure_,
                    data.would_block() ? "the server took no data for 5 s"
                                       : "the data connection failed while sending",
                    data.send_error());
      }
      if (!counts_.add(n, false)) return false;
    }
  }

  // A cancelled transfer. Closing the data connection alone would end the file as if it were
  // whole, so ABOR comes first, and DELE then removes what arrived of it: a part under the
  // file's name would pass for the file. What the server held under that name before was
  // replaced when STOR began.
  bool abort_transfer(const std::string& remote_name, std::unique_ptr<Connection>& data) {
    if (dialogue_.send_command("ABOR", "")) {
      data.reset();
      dialogue_.name_step("ABOR");
      for (int replies = 0; replies < kMaxAbortReplies; ++replies) {
        std::optional<Reply> reply = dialogue_.next_reply();
        if (!reply || reply->code[0] == '2') break;
      }
      dialogue_.command("DELE ", remote_name, "250");
    }
    return fail(&failure_, std::string(base::kCancelledReason), ECANCELED);
  }

  FtpLogin& login_;
  CommandDialogue& dialogue_;
  FtpLimits limits_;
  base::PartProgress& counts_;
  Failure failure_;
};

// Runs the transfer on a worker thread and waits for it. The worker adds the bytes it sends to
// `counts`; this thread reports them, since the progress function is only ever called on the
// caller's thread, and a cancel stops the worker after its next block.
bool run_worker(Upload& upload, platform::File& file, const std::string& remote_name,
                base::Progress& progress, base::PartProgress& counts) {
  std::mutex lock;
  std::condition_variable wake;
  bool ended = false, uploaded = false;
  std::thread worker([&] {
    bool done = upload.run(file, remote_name);
    std::lock_guard<std::mutex> hold(lock);
    uploaded = done;
    ended = true;
    wake.notify_one();
  });
  if (progress.on()) {
    const auto interval = std::chrono::milliseconds(base::kProgressIntervalMs);
    std::unique_lock<std::mutex> hold(lock);
    while (!wake.wait_for(hold, interval, [&] { return ended; })) {
      hold.unlock();  // the function may take its time; the worker must not wait for it
      counts.add(0, true);
      hold.lock();
    }
  }
  worker.join();
  return uploaded;
}

}  // namespace

void close_ftp_login() {
  std::lock_guard lock(g_login_mutex);
  close_login_locked();
}

FtpResult ftp_upload(std::string_view server, uint16_t port, std::string_view user,
                     std::string_view password, std::string_view path, FtpLimits limits) {
  if (t_uploading)
    return {FtpOutcome::refused, "called from the progress function of this thread's upload",
            EDEADLK};
  // A CR or LF in any of these would end its command line early and send the rest as commands
  // of the caller's choosing.
  std::string_view remote_name = files::file_part(path);
  if (text::has_line_break(user) || text::has_line_break(password) || text::has_line_break(path)) {
    return {FtpOutcome::refused, "a user name, password or path holds a line break", EINVAL};
  }
  std::lock_guard lock(g_login_mutex);
  t_uploading = true;
  struct Uploading {
    ~Uploading() { t_uploading = false; }
  } uploading;
  close_login_locked();
  Failure why;
  std::unique_ptr<FtpLogin> login = log_in(server, port, user, password, &why);
  if (!login) return {FtpOutcome::login_failed, why.reason, why.code};
  FtpLogin& kept = *login;
  g_login.get() = std::move(login);
  if (remote_name.empty()) return {FtpOutcome::upload_failed, "the path names no file", EINVAL};
  platform::File file = platform::File::open_regular(path);
  if (!file.is_open()) {
    int error = errno;
    return {FtpOutcome::upload_failed,
            "cannot read " + std::string(path) + ": " + base::error_text(error), error};
  }

  // The file's bytes as they are sent. The last report comes once the server has the file: a
  // cancel then takes nothing back.
  base::Progress progress;
  if (!progress.start(file.size()))
    return {FtpOutcome::upload_failed, std::string(base::kCancelledReason), ECANCELED};
  base::PartProgress counts(progress);
  Upload upload(kept, limits, counts);
  bool uploaded = false;
  try {
    uploaded = run_worker(upload, file, std::string(remote_name), progress, counts);
  } catch (const std::system_error& e) {
    return {FtpOutcome::upload_failed, "no thread could be started for the transfer",
            e.code().value()};
  }
  if (!uploaded) return {FtpOutcome::upload_failed, upload.failure().reason, upload.failure().code};
  counts.finish();
  return {FtpOutcome::uploaded, {}};
}

int32_t ftp(std::string_view server, std::string_view user, std::string_view password,
            std::string_view path) {
  std::optional<HostAndPort> to = split_host_port(server, kFtpPort);
  FtpResult result =
      to ? ftp_upload(to->host, to->port, user, password, path)
         : FtpResult{FtpOutcome::login_failed,
                     "the server " + std::string(server.substr(0, 200)) + " is not host[:port]",
                     EINVAL};
  // The box waits for the user, so it is shown after the login's lock is given back.
  if (result.outcome == FtpOutcome::login_failed) {
    base::notice_box("Error", "Can't connect to FTP server");
  }
  if (result.outcome == FtpOutcome::uploaded) return 0;
  return base::fail("FTP", result.reason, result.code);
}

}  // namespace vondrel::net

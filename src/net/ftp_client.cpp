#include "net/ftp_client.h"

#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/lifecycle.h"
#include "base/notice.h"
#include "base/path_part.h"
#include "net/connection.h"
#include "net/mail_message.h"
#include "net/reply_lines.h"
#include "platform/file_system.h"

namespace vondrel::net {
namespace {

constexpr uint16_t kFtpPort = 21;
constexpr int kControlTimeLimitMs = 30'000;  // for each command and each reply
constexpr int kDataConnectionTimeLimitMs = 30'000;
constexpr int kDataSendTimeLimitMs = 5'000;  // for each block of the file
constexpr std::size_t kBlockSize = 256 * 1024;

class FtpLogin {
 public:
  explicit FtpLogin(std::unique_ptr<Connection> control) : control_(std::move(control)) {}

  Connection& control() { return *control_; }

  // The next whole reply on the control connection, or nothing when none came in time or the
  // connection ended.
  std::optional<Reply> next_reply() {
    return receive_reply(*control_, reader_, kControlTimeLimitMs);
  }

  bool expect(std::string_view accepted) {
    std::optional<Reply> reply = next_reply();
    return reply && reply->has_code(accepted);
  }

  bool send_command(std::string_view word, std::string_view argument) {
    std::string line;
    line.reserve(word.size() + argument.size() + 2);
    line.append(word).append(argument).append("\r\n");
    return control_->send_all(line, kControlTimeLimitMs);
  }

  bool command(std::string_view word, std::string_view argument, std::string_view accepted) {
    return send_command(word, argument) && expect(accepted);
  }

  // Ends the login: QUIT without waiting for its reply, then the connection is closed.
  ~FtpLogin() { send_command("QUIT", ""); }

 private:
  std::unique_ptr<Connection> control_;
  ReplyReader reader_;
};

// The open login, in storage no destructor frees: the unload sequence ends it with QUIT, after
// the library's static objects are gone at process exit.
FtpLogin*& open_login() {
  static FtpLogin* login = nullptr;
  return login;
}

std::unique_ptr<FtpLogin> log_in(std::string_view server, uint16_t port, std::string_view user,
                                 std::string_view password) {
  std::unique_ptr<Connection> control = Connection::open(server, port);
  if (!control) return nullptr;
  auto login = std::make_unique<FtpLogin>(std::move(control));
  login->next_reply();  // the greeting, whatever its code
  if (!login->command("USER ", user, "331") || !login->command("PASS ", password, "230")) {
    return nullptr;  // the login's destructor sends QUIT and closes the connection
  }
  return login;
}

std::string port_argument(Ipv4Endpoint listener) {
  char text[40];
  std::snprintf(text, sizeof text, "%u,%u,%u,%u,%u,%u", listener.address >> 24,
                (listener.address >> 16) & 0xFF, (listener.address >> 8) & 0xFF,
                listener.address & 0xFF, listener.port >> 8, listener.port & 0xFF);
  return text;
}

bool send_file(platform::File& file, Connection& data) {
  std::vector<char> block(kBlockSize);
  while (true) {
    int64_t n = file.read_some(block.data(), block.size());
    if (n == 0) return true;
    if (n < 0 || !data.send_all(block.data(), static_cast<std::size_t>(n), kDataSendTimeLimitMs)) {
      return false;
    }
  }
}

// The transfer, run on the worker thread.
bool upload(FtpLogin& login, const std::string& path, const std::string& remote_name) {
  platform::File file = platform::File::open_regular(path);
  if (!file.is_open()) return false;
  if (!login.command("TYPE ", "I", "200")) return false;

  // The listener is bound to the local address of the control connection, not to every
  // interface, and only the server may connect to it: anyone else who finds the port first is
  // turned away.
  Ipv4Endpoint local = login.control().local_endpoint();
  uint32_t server_address = login.control().peer_endpoint().address;
  std::unique_ptr<Server> listener = Server::open({local.address, 0});
  if (!listener) return false;
  if (!login.command("PORT ", port_argument(listener->endpoint()), "200")) return false;
  if (!login.command("STOR ", remote_name, "125;150")) return false;

  std::unique_ptr<Connection> data =
      listener->accept_from(server_address, kDataConnectionTimeLimitMs);
  if (!data) return false;
  bool sent = send_file(file, *data);
  // Closing the data connection marks the end of the file; the server then reports the transfer.
  data.reset();
  listener.reset();
  std::optional<Reply> final_reply = login.next_reply();
  return sent && final_reply && final_reply->code.size() == 3 && final_reply->code[0] == '2';
}

}  // namespace

void close_ftp_login() {
  delete open_login();
  open_login() = nullptr;
}

FtpOutcome ftp_upload(std::string_view server, uint16_t port, std::string_view user,
                      std::string_view password, std::string_view path) {
  // A CR or LF in any of these would end its command line early and send the rest as commands
  // of the caller's choosing.
  std::string_view remote_name = files::file_part(path);
  if (has_line_break(user) || has_line_break(password) || has_line_break(path)) {
    return FtpOutcome::refused;
  }
  close_ftp_login();
  std::unique_ptr<FtpLogin> login = log_in(server, port, user, password);
  if (!login) return FtpOutcome::login_failed;
  base::on_unload(base::ReleaseStage::ftp, close_ftp_login);
  FtpLogin& kept = *login;
  open_login() = login.release();
  if (remote_name.empty()) return FtpOutcome::upload_failed;

  bool uploaded = false;
  try {
    std::thread worker(
        [&] { uploaded = upload(kept, std::string(path), std::string(remote_name)); });
    worker.join();
  } catch (const std::system_error&) {
    uploaded = false;  // no thread could be started
  }
  return uploaded ? FtpOutcome::uploaded : FtpOutcome::upload_failed;
}

int32_t ftp(std::string_view server, std::string_view user, std::string_view password,
            std::string_view path) {
  if (ftp_upload(server, kFtpPort, user, password, path) == FtpOutcome::login_failed) {
    base::notice_box("Error", "Can't connect to FTP server");
  }
  return 0;
}

}  // namespace vondrel::net

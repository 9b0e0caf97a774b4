#include "net/smtp_client.h"

#include <string>

#include "net/connection.h"
#include "net/mail_local.h"
#include "net/reply_lines.h"

namespace vondrel::net {
namespace {

constexpr int kReplyTimeLimitMs = 10'000;
// The connection blocks in send, so a message goes out in small pieces, each only once the
// socket has room: a server that stops reading for the reply time limit ends the call, while a
// slow one that keeps reading does not.
constexpr std::size_t kSendPiece = 4096;

class SmtpDialogue {
 public:
  explicit SmtpDialogue(Connection& connection) : connection_(connection) {}

  // Waits for the next whole reply and tells whether it carries `code`.
  bool expect(std::string_view code) {
    std::optional<Reply> reply = receive_reply(connection_, reader_, kReplyTimeLimitMs);
    return reply && reply->code == code;
  }

  bool send(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += kSendPiece) {
      std::string_view piece = bytes.substr(at, kSendPiece);
      if (!connection_.wait_writable(kReplyTimeLimitMs) ||
          !connection_.send_all(piece, kReplyTimeLimitMs)) {
        return false;
      }
    }
    return true;
  }

  bool command(std::string_view word, std::string_view argument, std::string_view code) {
    std::string line;
    line.reserve(word.size() + argument.size() + 2);
    line.append(word).append(argument).append("\r\n");
    return send(line) && expect(code);
  }

 private:
  Connection& connection_;
  ReplyReader reader_;
};

std::string in_angle_brackets(std::string_view address) {
  std::string text;
  text.reserve(address.size() + 2);
  text.append("<").append(address).append(">");
  return text;
}

}  // namespace

SmtpOutcome send_mail(const MailRecord& mail, std::string_view server, int32_t port) {
  // A CR or LF in the sender or recipient would end the MAIL FROM or RCPT TO line early and send
  // the rest as commands of the caller's choosing; in the subject it would add header fields.
  if (has_line_break(mail.sender) || has_line_break(mail.subject) ||
      has_line_break(mail.recipient) || port < 1 || port > 65535) {
    return SmtpOutcome::refused;
  }
  std::unique_ptr<Connection> connection = Connection::open(server, static_cast<uint16_t>(port));
  if (!connection) return SmtpOutcome::unreachable;

  SmtpDialogue dialogue(*connection);
  if (!dialogue.expect("220")) return SmtpOutcome::rejected;
  if (!dialogue.command("EHLO ", client_name(), "250")) return SmtpOutcome::rejected;
  if (!dialogue.command("MAIL FROM:", in_angle_brackets(mail.sender), "250")) {
    return SmtpOutcome::rejected;
  }
  if (!mail.recipient.empty() &&
      !dialogue.command("RCPT TO:", in_angle_brackets(mail.recipient), "250")) {
    return SmtpOutcome::rejected;
  }
  if (!dialogue.command("DATA", "", "354")) return SmtpOutcome::rejected;
  // Every "." of the body is encoded, so the data needs no dot doubling before its end line.
  if (!dialogue.send(compose_message(mail, local_date_line())) || !dialogue.send("\r\n.\r\n") ||
      !dialogue.expect("250")) {
    return SmtpOutcome::rejected;
  }
  dialogue.send("QUIT\r\n");
  return SmtpOutcome::delivered;
}

int32_t email(std::string_view sender, std::string_view subject, std::string_view body,
              std::string_view server, int32_t port, std::string_view recipient) {
  send_mail({sender, subject, body, recipient}, server, port);
  return 0;
}

}  // namespace vondrel::net

#include "net/smtp_client.h"

#include <memory>
#include <string>

#include "base/ascii.h"
#include "base/last_error.h"
#include "net/command_dialogue.h"
#include "net/connection.h"
#include "net/mail_local.h"

namespace vondrel::net {
namespace {

constexpr int kReplyLimitMs = 10'000;
constexpr int32_t kImplicitTlsPort = 465;

// Whether the EHLO reply lists the extension: its lines after the first name one keyword each,
// followed by parameters.
bool offers(const Reply& ehlo, std::string_view keyword) {
  for (std::size_t i = 1; i < ehlo.lines.size(); ++i) {
    std::string_view line = ehlo.lines[i];
    if (line.size() < 4) continue;
    std::string_view word = line.substr(4, line.find(' ', 4) - 4);
    if (text::equal_ignoring_case(word, keyword)) return true;
  }
  return false;
}

std::string in_angle_brackets(std::string_view address) {
  std::string text;
  text.reserve(address.size() + 2);
  text.append("<").append(address).append(">");
  return text;
}

std::string_view broken_field(const MailRecord& mail) {
  if (text::has_line_break(mail.sender)) return "sender";
  if (text::has_line_break(mail.subject)) return "subject";
  if (text::has_line_break(mail.recipient)) return "recipient";
  return {};
}

}  // namespace

SmtpResult send_mail(const MailRecord& mail, std::string_view server, int32_t port, SmtpTls tls) {
  // A CR or LF in the sender or recipient would end the MAIL FROM or RCPT TO line early and send
  // the rest as commands of the caller's choosing; in the subject it would add header fields.
  if (std::string_view field = broken_field(mail); !field.empty()) {
    return {SmtpOutcome::refused, "the " + std::string(field) + " holds a line break"};
  }
  if (port < 1 || port > 65535) {
    return {SmtpOutcome::refused, "port " + std::to_string(port) + " is out of range"};
  }
  // The message is ready before the server is asked to wait for it.
  const std::string message = compose_message(mail, local_date_line());
  const bool ends_line = message.size() >= 2 && message.compare(message.size() - 2, 2, "\r\n") == 0;

  // Each address of the server gets the connect limit; the whole connection, a TLS handshake
  // included, gets that and one reply's wait.
  std::string why;
  std::unique_ptr<Connection> connection =
      Connection::open(server, static_cast<uint16_t>(port), kConnectLimitMs + kReplyLimitMs,
                       tls == SmtpTls::implicit ? Security::tls : Security::plain, &why);
  if (!connection) return {SmtpOutcome::unreachable, why};

  CommandDialogue dialogue(*connection, kReplyLimitMs);
  // The server learns that the dialogue ends here, rather than seeing a lost connection.
  auto rejected = [&dialogue] {
    SmtpResult result{SmtpOutcome::rejected, dialogue.failure()};
    dialogue.quit();
    return result;
  };
  const std::string name = client_name();
  if (!dialogue.expect("220")) return rejected();
  std::optional<Reply> ehlo = dialogue.command("EHLO ", name, "250");
  if (!ehlo) return rejected();
  if (!connection->is_tls() && offers(*ehlo, "STARTTLS")) {
    if (!dialogue.command("STARTTLS", "", "220")) return rejected();
    // Bytes after the reply came in clear text; taken as replies after the handshake, they would
    // let someone on the path answer in the server's name.
    if (dialogue.has_unread_bytes()) {
      return {SmtpOutcome::rejected, "the server sent more than its reply to STARTTLS"};
    }
    // After a failed handshake the connection can only be closed: there is no QUIT to send.
    if (!connection->start_tls(server, kReplyLimitMs, &why)) return {SmtpOutcome::rejected, why};
    // The server forgets what it knew of the client, so the client greets it again.
    if (!dialogue.command("EHLO ", name, "250")) return rejected();
  }
  if (!dialogue.command("MAIL FROM:", in_angle_brackets(envelope_address(mail.sender)), "250")) {
    return rejected();
  }
  for (std::string_view address : envelope_addresses(mail.recipient)) {
    if (!dialogue.command("RCPT TO:", in_angle_brackets(address), "250")) return rejected();
  }
  if (!dialogue.command("DATA", "", "354")) return rejected();
  // Every "." of the body is encoded, so the data needs no dot doubling before its end line; a
  // message that already ends its last line only needs the "." line.
  dialogue.name_step("the message");
  if (!dialogue.send(message) || !dialogue.send(ends_line ? ".\r\n" : "\r\n.\r\n") ||
      !dialogue.expect("250")) {
    return rejected();
  }
  dialogue.quit();
  return {SmtpOutcome::delivered, {}};
}

int32_t email(std::string_view sender, std::string_view subject, std::string_view body,
              std::string_view server, int32_t port, std::string_view recipient) {
  SmtpResult result =
      send_mail({sender, subject, body, recipient}, server, port,
                port == kImplicitTlsPort ? SmtpTls::implicit : SmtpTls::when_offered);
  return result.outcome == SmtpOutcome::delivered ? 0 : base::fail("eMail", result.reason);
}

}  // namespace vondrel::net

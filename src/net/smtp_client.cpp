// SPDX-License-Identifier: MIT
#include "net/smtp_client.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "base/call/last_error.h"
#include "base/encoding/base64.h"
#include "base/text/ascii.h"
#include "net/command_dialogue.h"
#include "net/connection.h"
#include "net/mail_local.h"
#include "net/netrc.h"
#include "net/server_replies.h"

namespace vondrel::net {
namespace {

constexpr int kReplyLimitMs = 10'000;
constexpr int32_t kImplicitTlsPort = 465;

}  // namespace

bool offers(const Reply& ehlo, std::string_view keyword) {
  for (std::size_t i = 1; i < ehlo.lines.size(); ++i) {
    std::string_view line = ehlo.lines[i];
    if (line.size() < 4) continue;
    std::string_view word = line.substr(4, line.find(' ', 4) - 4);
    if (text::equal_ignoring_case(word, keyword)) return true;
  }
  return false;
}

namespace {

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

// Why the envelope cannot be sent, or empty. Without a recipient the server would be sent DATA
// for a message that goes nowhere.
std::string envelope_fault(std::string_view sender, const std::vector<std::string_view>& to) {
  if (to.empty()) return "the message has no recipient";
  if (!is_envelope_address(sender)) return "the sender's address is not one address";
  for (std::string_view address : to) {
    if (!is_envelope_address(address)) return "a recipient's address is not one address";
  }
  return {};
}

// The greeting and EHLO (HELO after a 5xx to EHLO), then STARTTLS and EHLO again when the server
// offers it: the EHLO reply that holds for the rest of the dialogue, or nothing with the reason in
// the dialogue's failure. `can_quit` turns false when the connection can only be closed;
// `without_extensions` says why the dialogue goes on after HELO.
std::optional<Reply> greet(CommandDialogue& dialogue, Connection& connection,
                           std::string_view server, std::string_view name, bool& can_quit,
                           std::string& without_extensions) {
  if (!dialogue.expect("220")) return std::nullopt;
  std::optional<Reply> ehlo = dialogue.command("EHLO ", name, "250");
  if (!ehlo && dialogue.refused_code().starts_with('5')) {
    // A server that does not know EHLO may still take HELO, without any extension: its reply
    // stands for an EHLO reply that offers nothing.
    std::optional<Reply> helo = dialogue.command("HELO ", name, "250");
    if (!helo) return std::nullopt;
    helo->lines.resize(1);
    without_extensions = "the server refused EHLO, so no STARTTLS or AUTH was possible";
    return helo;
  }
  if (!ehlo || connection.is_tls() || !offers(*ehlo, "STARTTLS")) return ehlo;
  if (!dialogue.command("STARTTLS", "", "220")) return std::nullopt;
  // Bytes after the reply came in clear text; taken as replies after the handshake, they would
  // let someone on the path answer in the server's name.
  can_quit = false;
  if (dialogue.has_unread_bytes()) {
    dialogue.set_failure({"the server sent more than its reply to STARTTLS", EPROTO});
    return std::nullopt;
  }
  // After a failed handshake the connection can only be closed: there is no QUIT to send.
  Failure why;
  if (!connection.start_tls(server, kReplyLimitMs, &why)) {
    dialogue.set_failure(why);
    return std::nullopt;
  }
  can_quit = true;
  // The server forgets what it knew of the client, so the client greets it again.
  return dialogue.command("EHLO ", name, "250");
}

// The mechanisms that the EHLO reply's AUTH line lists ("PLAIN LOGIN"), empty when it has none.
std::string_view auth_mechanisms(const Reply& ehlo) {
  for (std::size_t i = 1; i < ehlo.lines.size(); ++i) {
    std::string_view line = ehlo.lines[i];
    if (line.size() > 9 && text::starts_with_ignoring_case(line.substr(4), "AUTH") &&
        (line[8] == ' ' || line[8] == '=')) {
      return line.substr(9);
    }
  }
  return {};
}

bool lists(std::string_view words, std::string_view word) {
  while (!words.empty()) {
    std::size_t end = std::min(words.find(' '), words.size());
    if (text::equal_ignoring_case(words.substr(0, end), word)) return true;
    words.remove_prefix(std::min(end + 1, words.size()));
  }
  return false;
}

std::string base64_of(std::string_view bytes) {
  std::string text;
  text::append_base64(bytes, text);
  return text;
}

// The steps of a login with PLAIN (in one) or LOGIN; false when one of them failed.
bool send_login(CommandDialogue& dialogue, bool plain, const NetrcLogin& login) {
  if (plain) {
    std::string secret = '\0' + login.login + '\0' + login.password;
    return dialogue.command("AUTH ", "PLAIN " + base64_of(secret), "235").has_value();
  }
  if (!dialogue.command("AUTH ", "LOGIN", "334")) return false;
  if (!dialogue.send_command("", base64_of(login.login))) return false;
  dialogue.name_step("the user name");
  if (!dialogue.expect("334")) return false;
  if (!dialogue.send_command("", base64_of(login.password))) return false;
  dialogue.name_step("the password");
  return dialogue.expect("235").has_value();
}

// Logs in with the netrc login for the server when the server offers AUTH and the file has one,
// with PLAIN, else LOGIN. Both show the password to anyone who can read the connection, so a
// login is only ever sent under TLS; without it the dialogue goes on without one, and `withheld`
// says why. False when the server refused the login (EACCES) or the dialogue failed. The failure
// reasons name the steps, never the lines sent.
bool authenticate(CommandDialogue& dialogue, const Reply& ehlo, bool tls, std::string_view server,
                  std::string& withheld) {
  std::string_view mechanisms = auth_mechanisms(ehlo);
  if (mechanisms.empty()) return true;
  std::optional<NetrcLogin> login = netrc_login(server, &withheld);
  if (!login) return true;
  if (!tls) {
    withheld = "the netrc login for " + std::string(server) + " is not sent without TLS";
    return true;
  }
  const bool plain = lists(mechanisms, "PLAIN");
  if (!plain && !lists(mechanisms, "LOGIN")) {
    withheld =
        "the server offers no login method the client knows (" + std::string(mechanisms) + ")";
    return true;
  }
  if (send_login(dialogue, plain, *login)) return true;
  dialogue.set_refusal_code(EACCES);
  return false;
}

}  // namespace

SmtpResult send_mail(const MailRecord& mail, std::string_view server, int32_t port, SmtpTls tls) {
  // A CR or LF in the sender or recipient would end the MAIL FROM or RCPT TO line early and send
  // the rest as commands of the caller's choosing; in the subject it would add header fields.
  if (std::string_view field = broken_field(mail); !field.empty()) {
    return {SmtpOutcome::refused, "the " + std::string(field) + " holds a line break", EINVAL};
  }
  if (port < 1 || port > 65535) {
    return {SmtpOutcome::refused, "port " + std::to_string(port) + " is out of range", EINVAL};
  }
  const std::string_view sender = envelope_address(mail.sender);
  const std::vector<std::string_view> recipients = envelope_addresses(mail.recipient);
  if (std::string why = envelope_fault(sender, recipients); !why.empty()) {
    return {SmtpOutcome::refused, why, EINVAL};
  }
  // The message is ready before the server is asked to wait for it.
  // The name 127.0.0.1 maps back to, looked up once for the message ID and the EHLO line.
  const std::string name = client_name();
  const std::string message = compose_message(mail, local_date_line(), new_message_id(name));
  const bool ends_line = message.size() >= 2 && message.compare(message.size() - 2, 2, "\r\n") == 0;

  // Each address of the server gets the connect limit; the whole connection, a TLS handshake
  // included, gets that and one reply's wait.
  Failure why;
  std::unique_ptr<Connection> connection =
      Connection::open(server, static_cast<uint16_t>(port), kConnectLimitMs + kReplyLimitMs,
                       tls == SmtpTls::implicit ? Security::tls : Security::plain, &why);
  if (!connection) return {SmtpOutcome::unreachable, why.reason, why.code};

  CommandDialogue dialogue(*connection, kReplyLimitMs);
  // Why a netrc login was not sent, or why no extension could be used, which may explain a
  // refusal later on.
  std::string withheld;
  // The server learns that the dialogue ends here, rather than seeing a lost connection.
  auto rejected = [&dialogue, &withheld] {
    SmtpResult result{SmtpOutcome::rejected, dialogue.failure().reason, dialogue.failure().code};
    if (!withheld.empty()) result.reason += "; " + withheld;
    dialogue.quit();
    return result;
  };
  bool can_quit = true;
  std::optional<Reply> ehlo = greet(dialogue, *connection, server, name, can_quit, withheld);
  if (!ehlo && !can_quit)
    return {SmtpOutcome::rejected, dialogue.failure().reason, dialogue.failure().code};
  if (!ehlo || !authenticate(dialogue, *ehlo, connection->is_tls(), server, withheld)) {
    return rejected();
  }
  if (!dialogue.command("MAIL FROM:", in_angle_brackets(sender), "250")) return rejected();
  for (std::string_view address : recipients) {
    // 251: not local, but the server forwards it.
    if (!dialogue.command("RCPT TO:", in_angle_brackets(address), "250;251")) return rejected();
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
  if (result.outcome == SmtpOutcome::delivered) return 0;
  return base::fail("eMail", result.reason, result.code);
}

}  // namespace vondrel::net

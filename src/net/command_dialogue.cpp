// SPDX-License-Identifier: MIT
#include "net/command_dialogue.h"

#include <cerrno>

#include "base/text/ascii.h"
#include "net/connection.h"
#include "platform/clock.h"

namespace vondrel::net {
namespace {

// A failure reason stays one short line, whatever the server wrote.
constexpr std::size_t kMaxQuotedReply = 200;

std::string seconds_text(int ms) { return std::to_string((ms + 999) / 1000) + " s"; }

// The command word as a reader knows it: "MAIL FROM:" is "MAIL FROM", "USER " is "USER".
std::string_view bare_word(std::string_view word) {
  while (!word.empty() && (word.back() == ' ' || word.back() == ':')) word.remove_suffix(1);
  return word;
}

}  // namespace

CommandDialogue::CommandDialogue(Connection& connection, int limit_ms)
    : connection_(connection), limit_ms_(limit_ms) {}

bool CommandDialogue::send(std::string_view bytes) {
  // The limit bounds a peer that stops reading, not the length of a slow transfer.
  if (connection_.send_steadily(bytes, limit_ms_)) return true;
  return fail(&failure_,
              connection_.would_block() ? "the server took no data for " + seconds_text(limit_ms_)
                                        : "the connection failed while sending",
              connection_.send_error());
}

bool CommandDialogue::send_command(std::string_view word, std::string_view argument) {
  last_command_ = bare_word(word);
  refused_code_.clear();
  // A CR or LF would end the line early and send the rest as a command of the caller's choosing.
  if (text::has_line_break(argument))
    return fail(&failure_, "the argument of " + last_command_ + " holds a line break", EINVAL);
  std::string line;
  line.reserve(word.size() + argument.size() + 2);
  line.append(word).append(argument).append("\r\n");
  return send(line);
}

void CommandDialogue::quit() { connection_.send_all(std::string_view("QUIT\r\n"), 0); }

std::optional<Reply> CommandDialogue::next_reply() {
  const std::string what = last_command_.empty() ? "greeting" : "reply to " + last_command_;
  const platform::Deadline deadline(limit_ms_);
  while (true) {
    if (std::optional<Reply> reply = reader_.next_reply()) return reply;
    ReceiveEvent event =
        deadline.expired() ? ReceiveEvent::nothing : connection_.wait_event(deadline.left_ms());
    if (event == ReceiveEvent::nothing) {
      fail(&failure_, "no " + what + " within " + seconds_text(limit_ms_), ETIMEDOUT);
      return std::nullopt;
    }
    char buffer[4096];
    long received = event == ReceiveEvent::data ? connection_.receive(buffer, sizeof buffer) : 0;
    if (received <= 0) {
      // A server that closes before its reply breaks the dialogue (one that gives up says 421
      // first); a failed receive is a broken connection instead.
      fail(&failure_, "the server closed the connection before its " + what,
           received < 0 ? ECONNRESET : EPROTO);
      return std::nullopt;
    }
    if (!reader_.feed({buffer, static_cast<std::size_t>(received)})) {
      fail(&failure_, "the server's " + what + " is not a reply", EPROTO);
      return std::nullopt;
    }
  }
}

std::optional<Reply> CommandDialogue::expect(std::string_view accepted) {
  refused_code_.clear();
  std::optional<Reply> reply = next_reply();
  if (!reply) return std::nullopt;
  if (reply->has_code(accepted)) return reply;
  refused_code_ = reply->code;
  std::string_view line = reply->lines.front();
  if (line.size() > kMaxQuotedReply) line = line.substr(0, kMaxQuotedReply);
  std::string reason = "server answered ";
  // The reason is one line of text: any other control byte of the reply is shown as "?".
  for (char c : line) reason.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
  if (!last_command_.empty()) reason += " to " + last_command_;
  fail(&failure_, std::move(reason), EIO);
  return std::nullopt;
}

std::optional<Reply> CommandDialogue::command(std::string_view word, std::string_view argument,
                                              std::string_view accepted) {
  if (!send_command(word, argument)) return std::nullopt;
  return expect(accepted);
}

}  // namespace vondrel::net

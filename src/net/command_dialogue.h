// SPDX-License-Identifier: MIT
// The command/reply exchange that the SMTP and FTP clients share: a command is a word and an
// argument on one line ending in CR LF, and the server answers each with a reply that starts with
// a three-digit code (reply_lines.h). The dialogue also keeps why its last step failed, so that a
// client can hand that on as its failure (net/failure.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/failure.h"
#include "net/reply_lines.h"

namespace vondrel::net {

class Connection;

class CommandDialogue {
 public:
  // `limit_ms` bounds every wait for a reply, and how long a send may go without the peer taking a
  // byte.
  CommandDialogue(Connection& connection, int limit_ms);

  Connection& connection() { return connection_; }

  // Sends the bytes as they are. A peer that takes no byte within the limit ends the send, while
  // a slow one that keeps reading does not.
  bool send(std::string_view bytes);

  // Sends "<word><argument>" CR LF. An argument holding CR or LF is refused and nothing is sent.
  bool send_command(std::string_view word, std::string_view argument);

  // The next whole reply, or nothing when none came within the limit, the peer closed or it sent
  // something other than replies.
  std::optional<Reply> next_reply();

  // Waits for the next reply and gives it when its code is one of `accepted` ("250", "125;150").
  std::optional<Reply> expect(std::string_view accepted);

  // send_command(), then expect().
  std::optional<Reply> command(std::string_view word, std::string_view argument,
                               std::string_view accepted);

  // Sends QUIT without waiting for room in the send buffer or for the reply: the dialogue ends
  // either way, and a server that no longer reads must not hold the caller.
  void quit();

  // Names the step whose reply comes next in failure() ("the message"), where it is not the
  // command just sent.
  void name_step(std::string_view step) { last_command_ = step; }

  // Whether bytes have arrived that no reply has taken yet. Before the connection turns to TLS
  // there must be none: they were sent in clear text and would pass as protected replies.
  bool has_unread_bytes() const { return reader_.has_pending(); }

  // Why the last step failed, such as "server answered 550 no such user to RCPT TO" (EIO) or "no
  // reply to EHLO within 10 s" (ETIMEDOUT); no reason while nothing failed. A reply that is not
  // the one expected counts as EIO: only the client knows what a refusal means at its step.
  const Failure& failure() const { return failure_; }

  // The code of the last reply that expect() did not accept; empty when the last failure had no
  // reply.
  const std::string& refused_code() const { return refused_code_; }

  // Records a failure of the caller's own (one that is not about a reply).
  void set_failure(Failure failure) { failure_ = std::move(failure); }

  // Gives the last failure `code` when it was a reply that expect() did not accept, rather than
  // no reply at all: a refusal of USER, PASS or AUTH is a refused login (EACCES).
  void set_refusal_code(int code) {
    if (!refused_code_.empty()) failure_.code = code;
  }

 private:
  Connection& connection_;
  ReplyReader reader_;
  int limit_ms_;
  std::string last_command_;  // the word of the command whose reply is awaited, for failure()
  Failure failure_;
  std::string refused_code_;
};

}  // namespace vondrel::net

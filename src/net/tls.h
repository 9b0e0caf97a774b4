// SPDX-License-Identifier: MIT
// The client side of TLS over a connected socket, for the connection layer: the handshake with
// the peer's certificate checked against the system's trust store (SSL_CERT_FILE and SSL_CERT_DIR
// are honoured) and against the host name the caller meant (sent as SNI too), then reads and
// writes that each keep a time limit. The socket is switched to non-blocking mode; waits happen
// here, with poll.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "net/failure.h"
#include "platform/clock.h"

namespace vondrel::net {

class TlsSession {
 public:
  // Results of read() and write() besides a count.
  static constexpr long kClosed = 0;     // read: the peer has ended the stream
  static constexpr long kFailed = -1;    // the connection or the session failed
  static constexpr long kTimedOut = -2;  // nothing could move before the limit

  // Runs the handshake on `socket` for `host` (a name or a numeric address) within the limit,
  // offering to resume the session of `resume` when given. Null on failure, with the reason in
  // `why` (ETIMEDOUT, EPERM for a certificate that is not trusted for the host, EPROTO for
  // another failed handshake). The socket stays the caller's to close.
  static std::unique_ptr<TlsSession> start(int socket, std::string_view host,
                                           const platform::Deadline& deadline, Failure* why,
                                           const TlsSession* resume = nullptr);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Up to `capacity` bytes of the stream, waiting until at least one byte is there or the limit
  // ends (a limit of 0 only takes what has arrived).
  long read(void* buffer, std::size_t capacity, const platform::Deadline& deadline);
  // Some of `bytes` (at least one unless it fails), waiting for room within the limit.
  long write(const void* bytes, std::size_t count, const platform::Deadline& deadline);

  // Sends the close alert without waiting; reads may go on until the peer's own close.
  void send_close();

  // Bytes decrypted and not yet read.
  bool has_buffered() const;
  // Whether the peer ended the stream with a TLS close (not a bare TCP close, which could be an
  // attacker cutting the stream short).
  bool closed_cleanly() const { return clean_close_; }

 private:
  TlsSession(void* ssl, int socket) : ssl_(ssl), socket_(socket) {}
  // Waits for what the last call said it needs; false when the limit ended or the socket failed.
  bool wait_for(int ssl_error, const platform::Deadline& deadline);

  void* ssl_;  // SSL*, kept opaque so the header needs no OpenSSL include
  int socket_;
  bool clean_close_ = false;
  bool failed_ = false;
};

}  // namespace vondrel::net

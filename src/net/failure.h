// SPDX-License-Identifier: MIT
// How the network clients fail. A step that fails says why in words and classifies the cause with
// an errno value; the two travel together, a step's caller adding where it happened, up to the
// export, which records both (base::fail):
//
//   if (!connection.send_all(request, limit_ms))
//     return fail(why, "cannot send the request", ECONNRESET);
//   if (!route.connection) return fail(why, "the proxy: ", connect_failure);
//
// The codes, so that a host can branch on them without reading the words:
// - the system's own errno where it refused or could not make a connection (ECONNREFUSED,
//   EHOSTUNREACH, ENETUNREACH, ...) and for a local file that cannot be read or written;
// - ETIMEDOUT when a limit ended a step: the connect, a reply or answer awaited, a transfer that
//   stalled or crawled, a TLS handshake;
// - ECONNRESET when an open connection broke: a reset, a send the peer no longer takes;
// - EPROTO when the server broke its protocol: an answer that is not HTTP, a malformed reply,
//   chunk or Location, a close before the reply or before the body's end, bytes sent in clear
//   text after a reply that turns the connection to TLS, a failed TLS handshake;
// - EACCES when the server refused the login (FTP's USER or PASS, SMTP's AUTH) or refused access
//   (HTTP 401 and 403, a proxy's 407);
// - EPERM when this client refused where the server led it: a certificate it does not trust, a
//   redirect from https to http;
// - ENOENT for a host name that has no address (the resolver's words stay in the reason; EAGAIN
//   when the lookup may work later) and for HTTP 404 and 410;
// - ELOOP for more redirects than the client follows, EMSGSIZE for an answer larger than it takes,
//   ENODATA for an answer without a body where one is the result;
// - EINVAL for an argument refused before anything is sent (a URL that cannot be used, a line
//   break in a command's argument, a port out of range);
// - EIO where none of these fits, such as a server's refusal of a command (FTP's
//   451 to STOR, SMTP's 550 to RCPT TO) or an HTTP status such as 500.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vondrel::net {

struct Failure {
  std::string reason;  // one line of words: "cannot connect to example.com port 80: ..."
  int code = 0;        // the errno value that classifies it; 0 while nothing failed
};

// Records the failure in `*why`, when given, and gives false.
inline bool fail(Failure* why, std::string reason, int code) {
  if (why) *why = {std::move(reason), code};
  return false;
}

// Hands on the failure of a step as it is.
inline bool fail(Failure* why, const Failure& cause) {
  if (why) *why = cause;
  return false;
}

// The same with the words `context` puts before its reason ("the proxy: "); the code stays.
inline bool fail(Failure* why, std::string_view context, const Failure& cause) {
  return fail(why, std::string(context) + cause.reason, cause.code);
}

}  // namespace vondrel::net

// SPDX-License-Identifier: MIT
// nginx on 127.0.0.1 (or ::1) with a configuration of the test's own in a temporary folder: static
// files from root() (with Content-Length), a 404 for anything missing, and under /chunked/ the
// same files sent with chunked coding (server-side includes drop the length), under /slow/ the
// same files at 8 MB/s after their first 8 MiB; over TLS when given a certificate.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace vondrel::test {

struct NginxOptions {
  std::string tls_certificate, tls_key;  // PEM files: serve https with them
  bool ipv6 = false;                     // listen on [::1] instead of 127.0.0.1
};

class NginxServer {
 public:
  // Starts nginx on `port`, or on a free port when it is 0. Null on failure, with the reason in
  // `why`.
  static std::unique_ptr<NginxServer> start(uint16_t port, std::string* why,
                                            const NginxOptions& options = {});
  ~NginxServer();

  uint16_t port() const { return port_; }
  // The folder served at "/"; files written there are served at once. root()/chunked/ is
  // served with chunked coding.
  std::string root() const { return folder_ + "/www"; }
  std::string url(const std::string& path) const;

  // Writes a file of `size` pseudo-random bytes (text when `text`) under root() and returns its
  // content.
  std::string put_file(const std::string& relative_path, std::size_t size, bool text = false) const;

 private:
  NginxServer() = default;
  std::string folder_;
  NginxOptions options_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// Whether this process may bind 127.0.0.1:`port` (a port below 1024 needs privileges).
bool can_bind(uint16_t port);

}  // namespace vondrel::test

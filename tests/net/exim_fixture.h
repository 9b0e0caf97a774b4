// SPDX-License-Identifier: MIT
// A real exim4 on 127.0.0.1 for the mail tests, one "exim4 -bs" per connection
// (inetd_fixture.h), with its config file, spool and log in a folder of its own: nothing of the
// system's configuration is used.
//
// It offers STARTTLS with the given certificate (none without one), and AUTH PLAIN and LOGIN (the
// plaintext authenticator) for the user `user` with password `password`, only once the connection
// is under TLS unless `auth_in_clear` is set. Mail is taken for any recipient only from a client
// that logged in, and delivered at once to the file mailbox() names.
#pragma once

#include <fstream>
#include <string>

#include "inetd_fixture.h"
#include "support/temp_folder.h"

namespace vondrel::test {

class EximServer {
 public:
  struct Options {
    std::string certificate, key;  // PEM files
    std::string user = "ann", password = "pa ss";
    bool auth_in_clear = false;
  };

  explicit EximServer(const Options& options)
      : config_(write_config(folder_, options)),
        server_({"/usr/sbin/exim4", "-C", config_, "-bs", "-odi"}) {}

  uint16_t port() const { return server_.port(); }
  std::string mailbox() const { return folder_ / "mbox"; }
  // exim's main log: one "<=" line for each message taken, with "A=<authenticator>:<user>".
  std::string log() const { return read_file(folder_ / "mainlog"); }

 private:
  static std::string write_config(const TempFolder& folder, const Options& options) {
    const std::string advertise =
        options.auth_in_clear ? "" : "  server_advertise_condition = ${if def:tls_in_cipher}\n";
    std::string path = folder / "exim.conf";
    std::ofstream config(path);
    config << "keep_environment =\nprimary_hostname = mail.test\nspool_directory = "
           << folder.path() << "/spool\nlog_file_path = " << folder.path()
           << "/%slog\nexim_user = root\nexim_group = root\nnever_users =\n"
           << (options.certificate.empty()
                   ? "tls_advertise_hosts =\n"
                   : "tls_advertise_hosts = *\ntls_certificate = " + options.certificate +
                         "\ntls_privatekey = " + options.key + "\n")
           << "acl_smtp_rcpt = check_rcpt\n"
              "begin acl\ncheck_rcpt:\n  accept authenticated = *\n"
              "  deny message = Authentication required\n"
              "begin routers\nall:\n  driver = accept\n  transport = to_file\n"
              "begin transports\nto_file:\n  driver = appendfile\n  file = "
           << folder.path() << "/mbox\n  user = nobody\n  group = nogroup\n"
           << "begin authenticators\nplain:\n  driver = plaintext\n  public_name = PLAIN\n"
              "  server_prompts = :\n  server_condition = ${if and {{eq{$auth2}{"
           << options.user << "}}{eq{$auth3}{" << options.password
           << "}}}}\n  server_set_id = $auth2\n"
           << advertise
           << "login:\n  driver = plaintext\n  public_name = LOGIN\n"
              "  server_prompts = Username:: : Password::\n"
              "  server_condition = ${if and {{eq{$auth1}{"
           << options.user << "}}{eq{$auth2}{" << options.password
           << "}}}}\n  server_set_id = $auth1\n"
           << advertise;
    return path;
  }

  TempFolder folder_;
  std::string config_;
  InetdServer server_;
};

}  // namespace vondrel::test

// SPDX-License-Identifier: MIT
// A real exim4 on 127.0.0.1 for the mail tests, one "exim4 -bs" per connection
// (inetd_fixture.h), with its config file, spool and log in a folder of its own: nothing of the
// system's configuration is used.
//
// exim runs as the user who runs the test, root or not: it refuses "-bs" on a socket whose port
// is above 1023 to a caller that is neither root nor its own user, so the configuration names the
// caller as exim's user. It delivers as that user too, or as nobody when that is root (which exim
// never delivers as). An ordinary user's exim gives up its
// privileges for the -C option and then writes no log at all, so each delivered message also
// carries what the log says of it in a header of its own.
//
// It offers STARTTLS with the given certificate (none without one), and AUTH PLAIN and LOGIN (the
// plaintext authenticator) for the user `user` with password `password`, only once the connection
// is under TLS unless `auth_in_clear` is set. Mail is taken for any recipient only from a client
// that logged in, and delivered at once to the file mailbox() names.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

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
        server_({"/usr/sbin/exim4", "-C", config_, "-bs", "-odi"}, folder_ / "stderr") {}

  uint16_t port() const { return server_.port(); }
  std::string mailbox() const { return folder_ / "mbox"; }
  // What exim said: its main log when it may write one (one "<=" line for each message taken,
  // with "P=<protocol>" and "A=<authenticator>:<user>"), the same two for each message delivered
  // from the header exim added to it, and the servers' standard error.
  std::string log() const {
    std::string said = read_file(folder_ / "mainlog");
    std::istringstream mail(read_file(mailbox()));
    for (std::string line; std::getline(mail, line);)
      if (line.starts_with(taken_header)) said += line.substr(taken_header.size()) + "\n";
    return said + read_file(folder_ / "stderr");
  }

 private:
  static std::string write_config(const TempFolder& folder, const Options& options) {
    const std::string advertise =
        options.auth_in_clear ? "" : "  server_advertise_condition = ${if def:tls_in_cipher}\n";
    const passwd* user = getpwuid(getuid());
    const group* group = getgrgid(getgid());
    const std::string owner = user ? user->pw_name : "root";
    const std::string owner_group = group ? group->gr_name : "root";
    const bool root = getuid() == 0;
    const std::string deliverer = root ? "nobody" : owner;
    const std::string deliverer_group = root ? "nogroup" : owner_group;
    std::string path = folder / "exim.conf";
    std::ofstream config(path);
    config << "keep_environment =\nprimary_hostname = mail.test\nspool_directory = "
           << folder.path() << "/spool\nlog_file_path = " << folder.path()
           << "/%slog\nexim_user = " << owner << "\nexim_group = " << owner_group
           << "\nnever_users =\n"
           << (options.certificate.empty()
                   ? "tls_advertise_hosts =\n"
                   : "tls_advertise_hosts = *\ntls_certificate = " + options.certificate +
                         "\ntls_privatekey = " + options.key + "\n")
           << "acl_smtp_rcpt = check_rcpt\n"
              "begin acl\ncheck_rcpt:\n  accept authenticated = *\n"
              "  deny message = Authentication required\n"
              "begin routers\nall:\n  driver = accept\n  transport = to_file\n"
              "begin transports\nto_file:\n  driver = appendfile\n  file = "
           << folder.path() << "/mbox\n  user = " << deliverer << "\n  group = " << deliverer_group
           << "\n  headers_add = " << taken_header
           << "P=$received_protocol A=$sender_host_authenticated:$authenticated_id\n"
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

  static constexpr std::string_view taken_header = "X-Test-Taken: ";

  TempFolder folder_;
  std::string config_;
  InetdServer server_;
};

}  // namespace vondrel::test

// A real vsftpd on 127.0.0.1 for the upload tests, run the way inetd runs it: the fixture listens
// on a port the system picks and starts one vsftpd for each connection, with the connection as its
// standard input and output. So no port is guessed, and nothing of the system's configuration is
// used: the config file, the upload folder and the empty folder vsftpd wants are the fixture's.
//
// Logins are anonymous ("anonymous", any password) and write into `root`. vsftpd runs as the
// user who started it (run_as_launching_user), without a chroot. With a certificate the server
// demands TLS on the login and on every data connection, and the reuse of the control
// connection's TLS session on the data connection (vsftpd's default require_ssl_reuse).
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/script_server.h"
#include "support/temp_folder.h"

extern char** environ;

namespace vondrel::test {

class VsftpdServer {
 public:
  struct Options {
    std::string certificate, key;  // PEM files; empty: plain FTP only
  };

  VsftpdServer(const std::string& root, const Options& options) {
    std::ofstream config(folder_ / "vsftpd.conf");
    config << "listen=NO\nlisten_ipv6=NO\nrun_as_launching_user=YES\nseccomp_sandbox=NO\n"
              "anonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\n"
              "anon_upload_enable=YES\nanon_umask=022\nanon_root="
           << root << "\nsecure_chroot_dir=" << folder_.path()
           << "\nxferlog_enable=NO\nsyslog_enable=NO\nhide_ids=YES\n";
    if (!options.certificate.empty()) {
      config << "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
                "force_anon_data_ssl=YES\nrequire_ssl_reuse=YES\nrsa_cert_file="
             << options.certificate << "\nrsa_private_key_file=" << options.key << "\n";
    }
    config.close();
    listener_ = listen_on(INADDR_LOOPBACK, &port_);
    if (listener_ >= 0) acceptor_ = std::thread([this] { serve(); });
  }

  ~VsftpdServer() {
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    if (listener_ >= 0) close(listener_);
    std::lock_guard lock(mutex_);
    for (pid_t pid : children_) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }

  uint16_t port() const { return port_; }

 private:
  void serve() {
    while (!stopping_) {
      if (!readable(listener_, 50)) continue;
      int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::string program = "/usr/sbin/vsftpd", config = folder_ / "vsftpd.conf";
      char* argv[] = {program.data(), config.data(), nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, connection, 0);
      posix_spawn_file_actions_adddup2(&actions, connection, 1);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      pid_t pid = -1;
      if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0) {
        std::lock_guard lock(mutex_);
        children_.push_back(pid);
      }
      posix_spawn_file_actions_destroy(&actions);
      close(connection);
    }
  }

  TempFolder folder_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<pid_t> children_;
};

}  // namespace vondrel::test

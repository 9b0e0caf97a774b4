// SPDX-License-Identifier: MIT
// Real servers on 127.0.0.1 run the way inetd runs them: the fixture listens on a port the system
// picks and starts the server program once for each connection, with the connection as its
// standard input and output (vsftpd with listen=NO, exim with -bs). So no port is guessed, and
// each test's server has the configuration files the test wrote. The servers' standard error goes
// to the file the test names, or nowhere.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/script_server.h"

extern char** environ;

namespace vondrel::test {

class InetdServer {
 public:
  explicit InetdServer(std::vector<std::string> command, std::string error_file = "/dev/null")
      : command_(std::move(command)), error_file_(std::move(error_file)) {
    // The servers get the environment as it is now: the test may change its own (NETRC, say)
    // while the acceptor thread starts servers, and reading environ then would race with it.
    for (char** entry = environ; *entry; ++entry) environment_.emplace_back(*entry);
    listener_ = listen_on(INADDR_LOOPBACK, &port_);
    if (listener_ >= 0) acceptor_ = std::thread([this] { serve(); });
  }

  // Ends the servers still running (each has finished its connection by then in a test that
  // passed) and reaps them.
  ~InetdServer() {
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    if (listener_ >= 0) close(listener_);
    for (pid_t pid : children_) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }

  uint16_t port() const { return port_; }

  // How many connections have been handed to a server so far.
  int connections() const { return connections_; }

 private:
  void serve() {
    std::vector<char*> argv;
    for (std::string& word : command_) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment_) envp.push_back(entry.data());
    envp.push_back(nullptr);
    while (!stopping_) {
      if (!readable(listener_, 50)) continue;
      int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, connection, 0);
      posix_spawn_file_actions_adddup2(&actions, connection, 1);
      posix_spawn_file_actions_addopen(&actions, 2, error_file_.c_str(),
                                       O_WRONLY | O_CREAT | O_APPEND, 0600);
      pid_t pid = -1;
      if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        children_.push_back(pid);
      }
      posix_spawn_file_actions_destroy(&actions);
      close(connection);
      ++connections_;
    }
  }

  std::vector<std::string> command_;
  std::string error_file_;
  std::vector<std::string> environment_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  std::vector<pid_t> children_;  // the acceptor's until it has been joined
};

}  // namespace vondrel::test

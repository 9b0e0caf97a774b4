// SPDX-License-Identifier: MIT
#include "net/nginx_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "support/script_server.h"
#include "support/temp_folder.h"

namespace vondrel::test {

namespace {

// Lets the system pick a port by binding port 0, then releases it. The port is known to be free
// only at that moment; 0 means that no socket could be bound.
uint16_t free_port(bool ipv6) {
  int fd = ipv6 ? bound_ipv6_loopback_socket(0) : bound_loopback_socket(0);
  if (fd < 0) return 0;
  uint16_t port = local_port(fd);
  close(fd);
  return port;
}

// A finished connect is the whole test: nothing is sent, and the connection is closed at once. On
// loopback a port without a listener refuses immediately, so start can call this in a short loop.
bool accepts_connections(uint16_t port, bool ipv6) {
  int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  bool ok;
  if (ipv6) {
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_addr = in6addr_loopback;
    sa.sin6_port = htons(port);
    ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  } else {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  }
  close(fd);
  return ok;
}

std::string config(const std::string& folder, uint16_t port, const NginxOptions& options) {
  std::ostringstream c;
  // Without daemon and master process the forked child is itself the server, so its pid is the one
  // to signal and wait for.
  c << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
    << "error_log " << folder << "/error.log;\npid " << folder << "/nginx.pid;\n"
    << "events { worker_connections 256; }\n"
    << "http {\n  access_log off;\n  default_type application/octet-stream;\n  sendfile on;\n";
  // The built-in places for these folders are often closed to ordinary users, so all of them are
  // moved into the test's folder.
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    c << "  " << temp << "_temp_path " << folder << "/" << temp << ";\n";
  bool tls = !options.tls_certificate.empty();
  c << "  server {\n    listen " << (options.ipv6 ? "[::1]:" : "127.0.0.1:") << port
    << (tls ? " ssl" : "") << ";\n    root " << folder << "/www;\n";
  if (tls) {
    c << "    ssl_certificate " << options.tls_certificate << ";\n    ssl_certificate_key "
      << options.tls_key << ";\n";
  }
  // Server-side includes may change a body's length, so nginx drops Content-Length and sends
  // HTTP/1.1 replies chunked.
  c << "    location /chunked/ { ssi on; ssi_types *; }\n";
  // The alias serves the files of /www/ again under /slow/: the first 8 MiB at full speed, the
  // rest at 8 MiB a second.
  c << "    location /slow/ { alias " << folder
    << "/www/; limit_rate_after 8m; limit_rate 8m; }\n  }\n}\n";
  return c.str();
}

}  // namespace

bool can_bind(uint16_t port) {
  int fd = bound_loopback_socket(port);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Port 0 means any free port, with up to five tries; a given port is tried once. Each try waits up
// to 5 s. A failed try fills why even if a later one succeeds, so it has meaning only when null is
// returned.
std::unique_ptr<NginxServer> NginxServer::start(uint16_t port, std::string* why,
                                                const NginxOptions& options) {
  std::unique_ptr<NginxServer> server(new NginxServer);
  server->options_ = options;
  char name[] = "/tmp/vondrel-nginx-XXXXXX";
  if (!mkdtemp(name)) {
    *why = "no temporary folder";
    return nullptr;
  }
  server->folder_ = name;
  std::filesystem::create_directories(server->root() + "/chunked");
  // A free port found by binding port 0 may be taken by another test before nginx binds it:
  // try a few.
  for (int attempt = 0; attempt < 5; ++attempt) {
    uint16_t candidate = port ? port : free_port(options.ipv6);
    std::string conf = server->folder_ + "/nginx.conf";
    // The temporary stream closes at the end of this statement, so the whole file is on hand
    // before the child starts.
    std::ofstream(conf) << config(server->folder_, candidate, options);
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      std::string error_log = server->folder_ + "/error.log";
      execl("/usr/sbin/nginx", "nginx", "-p", server->folder_.c_str(), "-c", conf.c_str(), "-e",
            error_log.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl failed. _exit skips the exit handlers and stream buffers copied from
      // the test process.
      _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      // Checked first, as a child that has exited is reaped here; exited then keeps the code below
      // from signalling a pid that is no longer ours.
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        exited = true;
        break;
      }
      if (accepts_connections(candidate, options.ipv6)) {
        server->pid_ = pid;
        server->port_ = candidate;
        return server;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    *why = "nginx did not start: " + read_file(server->folder_ + "/error.log");
    if (port) break;
  }
  return nullptr;
}

// Waits for nginx to end before removing the folder that holds its log and temporary files. The
// error_code overload keeps a failed removal from throwing out of the destructor.
NginxServer::~NginxServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string NginxServer::url(const std::string& path) const {
  std::string scheme = options_.tls_certificate.empty() ? "http" : "https";
  std::string host = options_.ipv6 ? "[::1]" : "127.0.0.1";
  return scheme + "://" + host + ":" + std::to_string(port_) + "/" + path;
}

// The seed depends only on the size and the length of the path, so repeated runs write the same
// bytes, and "a.bin" and "b.bin" of one size are equal. The folder must exist already, since a
// stream does not create it. The returned content is for comparing with what was fetched.
std::string NginxServer::put_file(const std::string& relative_path, std::size_t size,
                                  bool text) const {
  std::mt19937 random(static_cast<unsigned>(size * 2654435761u + relative_path.size()));
  std::string content(size, '\0');
  for (char& c : content)
    c = text ? static_cast<char>('a' + random() % 26) : static_cast<char>(random());
  std::ofstream(root() + "/" + relative_path, std::ios::binary) << content;
  return content;
}

}  // namespace vondrel::test

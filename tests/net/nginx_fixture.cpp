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

uint16_t free_port() {
  int fd = bound_loopback_socket(0);
  if (fd < 0) return 0;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  close(fd);
  return ntohs(sa.sin_port);
}

bool accepts_connections(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  close(fd);
  return ok;
}

std::string config(const std::string& folder, uint16_t port) {
  std::ostringstream c;
  c << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
    << "error_log " << folder << "/error.log;\npid " << folder << "/nginx.pid;\n"
    << "events { worker_connections 256; }\n"
    << "http {\n  access_log off;\n  default_type application/octet-stream;\n  sendfile on;\n";
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    c << "  " << temp << "_temp_path " << folder << "/" << temp << ";\n";
  c << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << folder << "/www;\n"
    << "    location /chunked/ { ssi on; ssi_types *; }\n  }\n}\n";
  return c.str();
}

}  // namespace

bool can_bind(uint16_t port) {
  int fd = bound_loopback_socket(port);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::unique_ptr<NginxServer> NginxServer::start(uint16_t port, std::string* why) {
  std::unique_ptr<NginxServer> server(new NginxServer);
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
    uint16_t candidate = port ? port : free_port();
    std::string conf = server->folder_ + "/nginx.conf";
    std::ofstream(conf) << config(server->folder_, candidate);
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      std::string error_log = server->folder_ + "/error.log";
      execl("/usr/sbin/nginx", "nginx", "-p", server->folder_.c_str(), "-c", conf.c_str(), "-e",
            error_log.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        exited = true;
        break;
      }
      if (accepts_connections(candidate)) {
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

NginxServer::~NginxServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string NginxServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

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

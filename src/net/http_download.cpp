#include "net/http_download.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "net/connection.h"
#include "net/http_response.h"
#include "net/url_parts.h"
#include "platform/clock.h"

namespace vondrel::net {

namespace {

constexpr int kSendLimitMs = 10000;
constexpr int kReceiveLimitMs = 10000;     // silence that ends a body of known framing
constexpr int kReadToCloseLimitMs = 1000;  // silence that ends a body of unknown length
constexpr int64_t kReadToCloseCap = 1000000000;
constexpr std::size_t kMaxHead = 64 * 1024;
// Large enough that the loopback interface, not the number of calls, sets the pace.
constexpr std::size_t kBufferSize = 1 << 20;

// The low 16 bits of the decimal number at the start of a port part, read as atoi reads it.
uint16_t port_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = static_cast<uint16_t>(value * 10 + (text[i] - '0'));
  return negative ? static_cast<uint16_t>(-value) : value;
}

// One receive after waiting up to `limit_ms` for data: the count, or 0 when the peer closed,
// failed or stayed silent.
std::size_t receive_block(Connection& connection, char* buffer, std::size_t capacity,
                          int limit_ms) {
  if (connection.wait_event(limit_ms) != ReceiveEvent::data) return 0;
  long n = connection.receive(buffer, capacity);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// The output file, created on the first write (or on begin()) and closed at the end.
class OutputFile {
 public:
  explicit OutputFile(std::string_view path) : path_(path) {}
  ~OutputFile() {
    if (file_) std::fclose(file_);
  }
  bool begin() {
    if (!file_ && !failed_) {
      file_ = std::fopen(path_.c_str(), "wbe");
      failed_ = !file_;
    }
    return file_ != nullptr;
  }
  bool write(std::string_view bytes) {
    if (!begin()) return false;
    if (bytes.empty()) return true;
    return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// A body of `length` bytes (or up to the close, silence or cap): what the head's buffer holds
// first, then receives straight into the buffer.
void copy_counted_body(Connection& connection, std::string_view already, int64_t length,
                       int limit_ms, char* buffer, OutputFile& file) {
  auto take =
      static_cast<std::size_t>(std::min<int64_t>(length, static_cast<int64_t>(already.size())));
  if (!file.write(already.substr(0, take))) return;
  int64_t remaining = length - static_cast<int64_t>(take);
  while (remaining > 0) {
    std::size_t capacity = static_cast<std::size_t>(std::min<int64_t>(remaining, kBufferSize));
    std::size_t n = receive_block(connection, buffer, capacity, limit_ms);
    if (n == 0 || !file.write({buffer, n})) return;
    remaining -= static_cast<int64_t>(n);
  }
}

void copy_chunked_body(Connection& connection, std::string_view already, char* buffer,
                       OutputFile& file) {
  ChunkDecoder decoder;
  std::string_view input = already;
  for (;;) {
    while (!input.empty() && !decoder.done() && !decoder.malformed()) {
      std::string_view run = decoder.next(input);
      // The file appears with the first chunk that holds data, not before.
      if (decoder.begun() && !file.write(run)) return;
    }
    if (decoder.done() || decoder.malformed()) return;
    std::size_t n = receive_block(connection, buffer, kBufferSize, kReceiveLimitMs);
    if (n == 0) return;
    input = {buffer, n};
  }
}

}  // namespace

std::string download_request(std::string_view host, uint16_t port, std::string_view path) {
  std::string request;
  request.reserve(path.size() + host.size() + 80);
  request.append("GET /").append(path).append(" HTTP/1.1\r\nAccept: */*\r\nHost: ").append(host);
  if (port != 80) request.append(":").append(std::to_string(port));
  request.append("\r\nConnection: close\r\n\r\n");
  return request;
}

int32_t download_http_file(std::string_view url, std::string_view path) {
  // A CR or LF in the URL would end the request line early and inject header lines.
  if (url.find_first_of("\r\n") != std::string_view::npos) return 0;
  std::optional<std::string_view> host = host_part(url);
  if (!host || host->empty()) return 0;
  std::optional<std::string_view> port_text = port_part(url);
  uint16_t port = port_text && !port_text->empty() ? port_number(*port_text) : 80;

  std::unique_ptr<Connection> connection = Connection::open(*host, port);
  if (!connection) return 0;
  std::string request = download_request(*host, port, path_part(url).value_or(std::string_view()));
  if (!connection->send_all(request, kSendLimitMs)) return 0;

  // The head may come in any number of pieces, but all within one receive limit, so a server that
  // trickles an endless head cannot hold the call. The buffer's start holds it until complete.
  const int64_t head_deadline = platform::monotonic_ms() + kReceiveLimitMs;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  std::size_t filled = 0;
  ResponseHeadScanner scanner;
  std::optional<std::size_t> body_at;
  while (!body_at) {
    if (filled >= kMaxHead) return 0;
    int left = static_cast<int>(std::max<int64_t>(0, head_deadline - platform::monotonic_ms()));
    std::size_t n =
        left ? receive_block(*connection, buffer.get() + filled, kMaxHead - filled, left) : 0;
    filled += n;
    body_at = scanner.body_offset({buffer.get(), filled}, n == 0);
    if (n == 0 && !body_at) return 0;
  }
  ResponseHead head = parse_response_head({buffer.get(), *body_at});
  if (!head.accepted) return 0;

  // The head's bytes are not needed once parsed: the rest of the buffer takes the body.
  std::string first_bytes(buffer.get() + *body_at, filled - *body_at);
  OutputFile file(path);
  if (head.content_length != -1) {
    copy_counted_body(*connection, first_bytes, head.content_length, kReceiveLimitMs, buffer.get(),
                      file);
  } else if (head.chunked) {
    copy_chunked_body(*connection, first_bytes, buffer.get(), file);
  } else {
    copy_counted_body(*connection, first_bytes, kReadToCloseCap, kReadToCloseLimitMs, buffer.get(),
                      file);
  }
  return 0;
}

}  // namespace vondrel::net

// The HTTP/1.1 file download: one GET, the body written byte for byte to a local file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vondrel::net {

// The request for a URL's host, port and path (path empty when the URL has none).
std::string download_request(std::string_view host, uint16_t port, std::string_view path);

// Downloads `url` to the file at `path`. The body is framed by Content-Length (which wins), by
// chunked coding, or else by the server closing the connection or falling silent for a second.
// Only a status line holding "200" or "302" is taken (a redirection is not followed). The file is
// created, replacing any older one, only once the body begins; a body cut short leaves a shorter
// file. A URL holding CR or LF sends nothing. Reports nothing: always returns 0.
int32_t download_http_file(std::string_view url, std::string_view path);

}  // namespace vondrel::net

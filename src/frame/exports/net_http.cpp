/*
 * Forwards two HTTP exports: one returns its result as text, the other takes a path and returns an
 * int32_t.
 */
#include "frame/call.h"
#include "net/http_download.h"
#include "net/http_text.h"
#include "vondrel.h"

using namespace vondrel;

VONDREL_API const char* GetHttpString(const char* url) {
  return frame::text_call(net::get_http_string, url);
}
VONDREL_API int32_t DownloadHTTPFile(const char* url, const char* path) {
  return frame::value_call(net::download_http_file, url, path);
}

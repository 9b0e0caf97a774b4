// SPDX-License-Identifier: MIT
#include "net/failure_code.h"

#include <cerrno>

#include "base/last_error.h"

namespace vondrel::net {

namespace {
constinit thread_local int t_code = 0;
}  // namespace

void note_failure_code(int code) { t_code = code; }

void clear_failure_code() { t_code = 0; }

bool fail_with(std::string* why, std::string reason, int code) {
  t_code = code;
  *why = std::move(reason);
  return false;
}

int32_t fail_export(std::string_view export_name, std::string_view reason) {
  int code = t_code != 0 ? t_code : EPROTO;
  t_code = 0;
  return base::fail(export_name, reason, code);
}

}  // namespace vondrel::net

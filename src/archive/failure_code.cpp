// SPDX-License-Identifier: MIT
#include "archive/failure_code.h"

#include "base/call/last_error.h"

namespace vondrel::archive {

namespace {
constinit thread_local int t_code = 0;
}  // namespace

void note_failure_code(int code) { t_code = code; }

bool fail_with(std::string* why, std::string reason, int code) {
  t_code = code;
  *why = std::move(reason);
  return false;
}

void clear_failure_code() { t_code = 0; }

int32_t fail_export(std::string_view export_name, std::string_view reason, int fallback) {
  int code = t_code != 0 ? t_code : fallback;
  t_code = 0;
  return base::fail(export_name, reason, code);
}

}  // namespace vondrel::archive

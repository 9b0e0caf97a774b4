// SPDX-License-Identifier: MIT
// Editing, padding and fields. Each function writes its result straight into the output with a
// single reservation where the result's length is known in advance.
#include <algorithm>
#include <cstring>

#include "base/text/text_primitives.h"
#include "text/text_functions.h"

namespace vondrel::text {

namespace {

void copy(char* to, std::string_view from) {
  if (!from.empty()) std::memcpy(to, from.data(), from.size());
}

}  // namespace

void insert_str(std::string_view text, std::string_view insertion, int32_t position, Output& out) {
  insert(text, insertion, position, out);
}

void lset_str(std::string_view text, int32_t width, std::string_view fill, Output& out) {
  // An empty fill pads with NUL bytes, which end the text where they begin: the result is the
  // text cut to the width, and its length says so, rather than counting zero bytes behind it.
  if (fill.data() && fill.empty()) {
    out.append(left(text, width));
    return;
  }
  left_aligned(text, width, Fill::of(fill), out);
}

void mid_str(std::string_view text, int32_t position, std::string_view replacement, Output& out) {
  const char b = replacement.empty() ? '\0' : replacement[0];
  // Positions outside the text and the byte right behind it have nowhere to go.
  if (position < 1 || static_cast<std::size_t>(position) > text.size() + 1) {
    out.append(text);
    return;
  }
  const std::size_t at = static_cast<std::size_t>(position) - 1;
  // A NUL written into the text ends it there.
  if (b == '\0') {
    out.append(text.substr(0, at));
    return;
  }
  char* p = out.reserve(std::max(text.size(), at + 1));
  copy(p, text);
  p[at] = b;
}

void remove_str(TerminatedText text, std::string_view pattern, Output& out) {
  // The pieces between occurrences are copied as the search passes them, so the text is read
  // once for the search and its end, and once for the copy.
  std::size_t from = 0;
  if (!pattern.empty()) {
    for (std::size_t at; (at = find_offset(text, pattern, from)) != std::string_view::npos;) {
      out.append(std::string_view(text.chars() + from, at - from));
      from = at + pattern.size();
    }
  }
  out.append(text.rest(from));
}

void reverse_str(std::string_view text, Output& out) {
  const std::size_t n = text.size();
  char* p = out.reserve(n);
  const char* src = text.data();
  // Eight bytes at a time: the last word of the source, byte-swapped, is the first of the result.
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, src + n - i - 8, 8);
    w = __builtin_bswap64(w);
    std::memcpy(p + i, &w, 8);
  }
  for (; i < n; ++i) p[i] = src[n - 1 - i];
}

void str_field(TerminatedText text, int32_t index, std::string_view separator, Output& out) {
  if (index < 1) return;
  if (separator.empty()) {
    if (index == 1) out.append(text.view());
    return;
  }
  std::size_t start = 0;
  for (int32_t field = 1; field < index; ++field) {
    std::size_t at = find_offset(text, separator, start);
    if (at == std::string_view::npos) return;  // fewer than index fields
    start = at + separator.size();
  }
  const std::size_t end = find_offset(text, separator, start);
  if (end == std::string_view::npos)
    out.append(text.rest(start));
  else
    out.append(std::string_view(text.chars() + start, end - start));
}

void format_number(std::string_view text, Output& out) {
  // Groups of three from the right end; the first group holds the remaining one to three bytes.
  const std::size_t n = text.size();
  if (n == 0) return;
  const std::size_t commas = (n - 1) / 3;
  const std::size_t head = n - 3 * commas;
  char* p = out.reserve(n + commas);
  std::memcpy(p, text.data(), head);
  p += head;
  for (std::size_t from = head; from < n; from += 3) {
    *p++ = ',';
    std::memcpy(p, text.data() + from, 3);
    p += 3;
  }
}

}  // namespace vondrel::text

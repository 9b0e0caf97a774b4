// SPDX-License-Identifier: MIT
// A text that ends at its first zero byte, as the C interface passes texts, with its length found
// by the scans that read it. A forward search over a long text then reads it once, finding the
// zero in the same loop as the pattern's candidates instead of in a pass of its own first, and a
// search that finds its pattern early reads no further than it needs.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace vondrel::text {

class TerminatedText {
 public:
  // How far past the asked length a look reads: the searches ask for a window's length at a
  // time, and the bytes read ahead are ones they would read next anyway. A text of up to this
  // length is found whole by the first look, and searched as a text of known length: in the
  // cache, a length pass and a search are quicker than the search that finds the zero as it
  // goes, which wins where the text comes from memory.
  static constexpr std::size_t kReadAhead = 8192;

  // The bytes at p up to the first zero byte; null is the empty text.
  explicit TerminatedText(const char* p) noexcept
      : data_(reinterpret_cast<const unsigned char*>(p ? p : "")) {}
  // The same, with its first kReadAhead bytes looked at already, as the first question about it
  // would: a text up to that length is known whole at once. Inline, so that a caller handing a C
  // text on pays for the look no more than for a strlen of its own.
  static TerminatedText looked_at(const char* p) noexcept {
    TerminatedText text(p);
    const std::size_t got = zero_within(text.chars(), kReadAhead);
    if (got < kReadAhead)
      text.end_at(static_cast<std::ptrdiff_t>(got));
    else
      text.advance(static_cast<std::ptrdiff_t>(got));
    return text;
  }
  // A text of known length, which may hold zero bytes: nothing behind it is read. Implicit, so
  // that the functions taking a terminated text take any view as well.
  TerminatedText(std::string_view text) noexcept
      : data_(reinterpret_cast<const unsigned char*>(text.data())),
        state_(-1 - static_cast<std::ptrdiff_t>(text.size())) {}

  const unsigned char* bytes() const { return data_; }
  const char* chars() const { return reinterpret_cast<const char*>(data_); }

  // Whether the text holds at least n bytes; reads on for its zero when that is not known yet.
  bool reaches(std::size_t n) {
    return static_cast<std::ptrdiff_t>(n) <= known() || (!ended() && read_on(n));
  }
  // The length, reading on to the zero if it has not been met.
  std::size_t size() {
    if (!ended()) read_to_end();
    return static_cast<std::size_t>(known());
  }
  // The whole text, and the bytes from `from` on (from <= size()).
  std::string_view view() { return {chars(), size()}; }
  std::string_view rest(std::size_t from) { return view().substr(from); }

  // What the scans have learnt: bytes [0, known()) hold no zero, and once ended(), known() is the
  // length. A scan that reads further records it with advance() or end_at().
  std::ptrdiff_t known() const { return state_ < 0 ? -1 - state_ : state_; }
  bool ended() const { return state_ < 0; }
  void advance(std::ptrdiff_t known) { state_ = known; }
  void end_at(std::ptrdiff_t length) { state_ = -1 - length; }

 private:
  // strnlen: where the first zero of the n bytes at p lies, or n. memchr stops at the zero as
  // well (C11 says so, and the sanitizers check only the bytes up to it), and it is quicker.
  static std::size_t zero_within(const char* p, std::size_t n) noexcept {
    const void* zero = std::memchr(p, 0, n);
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - p) : n;
  }

  bool read_on(std::size_t n);
  void read_to_end();

  // Two words, so that the text is passed by value in registers.
  const unsigned char* data_;
  // The bytes known to hold no zero, or -1 - the length once the zero has been met.
  std::ptrdiff_t state_ = 0;
};

}  // namespace vondrel::text

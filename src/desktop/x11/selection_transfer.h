// SPDX-License-Identifier: MIT
// The text of a selection as its owner hands it over: one value of the reader's property, or,
// after a value of type INCR, pieces that an empty value ends. The rules live here, apart from
// Xlib, so that what an owner may send can be fuzzed.
//
// The text is kept until the transfer is complete and only then handed on: an owner that stops
// sending halfway, or sends more than a text may hold, or goes on past the time a transfer may
// take, gives no text at all rather than the part that came.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "desktop/selection_text.h"

namespace vondrel::desktop::x11 {

// One value of the property, as XGetWindowProperty returned it.
struct PropertyValue {
  bool readable = false;  // the property existed (its type is not None)
  bool incr = false;      // its type is INCR
  bool latin1 = false;    // its type is STRING (ISO 8859-1)
  int format = 0;         // 8 for text; 16 and 32 are not text
  std::string_view bytes;
};

class SelectionTransfer {
 public:
  using Clock = std::chrono::steady_clock;
  // The most text a transfer takes, and the longest it may last in all.
  static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;
  static constexpr std::chrono::milliseconds kTimeLimit{60'000};

  enum class Step { more, done, refused, failed };

  explicit SelectionTransfer(Clock::time_point start, std::size_t max_bytes = kMaxBytes)
      : end_(start + kTimeLimit), max_bytes_(max_bytes) {}

  // The value the owner's answer named: the whole text, or INCR, which asks for pieces (reading
  // the value deleted it, which asked for the first one).
  Step first(const PropertyValue& value) {
    if (!value.readable) return Step::refused;
    if (value.incr) return Step::more;
    return take(value) ? Step::done : Step::failed;
  }

  // Each new value after INCR, read at `now`. An empty value ends the text; a value that is not
  // text adds nothing.
  Step piece(const PropertyValue& value, Clock::time_point now) {
    if (now > end_) return Step::failed;
    if (value.readable && value.bytes.empty()) return Step::done;
    return take(value) ? Step::more : Step::failed;
  }

  // When to give up waiting for the next piece: `wait` from now, but never past the transfer's
  // end.
  Clock::time_point next_deadline(Clock::time_point now, std::chrono::milliseconds wait) const {
    return std::min(now + wait, end_);
  }

  // The text as UTF-8 (or as the owner sent it for types other than STRING), once done.
  std::string& text() { return text_; }
  // Whether the transfer failed because the text grew past its limit (else it ran out of time).
  bool too_large() const { return too_large_; }

 private:
  // False when the text would grow past its limit. Zero bytes are part of the text: the caller
  // hands it over whole.
  bool take(const PropertyValue& value) {
    if (value.format != 8 || value.bytes.empty()) return true;
    std::string_view bytes = value.bytes;
    // A STRING byte above 0x7F takes two bytes in UTF-8.
    std::size_t grown = bytes.size();
    if (value.latin1)
      grown += static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80;
      }));
    if (grown > max_bytes_ - text_.size()) {
      too_large_ = true;
      return false;
    }
    if (value.latin1) {
      append_latin1_as_utf8(text_, bytes);
    } else {
      text_.append(bytes);
    }
    return true;
  }

  Clock::time_point end_;
  std::size_t max_bytes_;
  std::string text_;
  bool too_large_ = false;
};

}  // namespace vondrel::desktop::x11

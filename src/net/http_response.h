// SPDX-License-Identifier: MIT
// Reading an HTTP response from bytes, apart from any socket: where the head (status line and
// header lines) ends, what it says about the body's framing, and the decoding of a chunked body.
//
// Lines of the head end at CR LF, at a bare LF (as curl and wget accept) or at a bare CR. The head
// ends at the first empty line after the status line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vondrel::net {

// Finds the end of the head in a growing buffer. Feed it the whole buffer after each receive
// (the bytes fed earlier unchanged in front); it scans only what is new.
class ResponseHeadScanner {
 public:
  // The offset at which the body begins, or nullopt while the head is incomplete. `at_end` says
  // the peer has closed, so no LF can follow a CR that ends the buffer.
  std::optional<std::size_t> body_offset(std::string_view buffer, bool at_end);

 private:
  std::size_t scanned_ = 0;
  bool first_line_ = true;
  bool line_start_ = true;
  bool after_cr_ = false;  // the last byte was a CR: an LF now belongs to the same line end
  std::optional<std::size_t> empty_line_cr_;  // offset of the CR that ends the empty line
};

struct ResponseHead {
  std::string_view status_line;
  int status = 0;               // the three-digit code of "HTTP/<version> <code> ...", or 0
  std::string_view reason;      // the text after the code
  int64_t content_length = -1;  // -1: no usable Content-Length header
  bool chunked = false;         // the body is in chunked coding
  std::string_view location;    // the last Location header's value, blanks around it removed
  // Why the head does not say how the body is framed: an invalid Content-Length ("abc", "-5"),
  // two that differ, or a transfer coding other than chunked alone. Empty when it does.
  std::string framing_error;
};

// Reads the head (the bytes before the body offset), framing by RFC 9112: header names are
// matched without regard to case, the last Location header counts, and Transfer-Encoding, when
// present, overrides Content-Length (content_length is then -1). A Content-Length is one decimal
// number or a list of copies of it; several headers must agree.
ResponseHead parse_response_head(std::string_view head);

// Decodes a chunked body fed in pieces of any size: chunk-size lines split anywhere (blanks, one to
// sixteen hexadecimal digits, blanks, then an extension from ";" that is ignored), the line end
// after each chunk's data skipped, and the body done at the zero-size chunk (trailer fields after
// it are never read).
class ChunkDecoder {
 public:
  // Takes bytes off the front of `input` and returns the next run of body data among them. An
  // empty run means `input` is used up, or the body is done or malformed.
  std::string_view next(std::string_view& input);

  bool done() const { return state_ == State::done; }
  bool malformed() const { return state_ == State::malformed; }
  // Whether a chunk with data has been announced (the body has begun).
  bool begun() const { return begun_; }

 private:
  enum class State { size_line, size_end, extension, data, data_end, done, malformed };

  // At the LF of a size line: the chunk's data next, the end of the body, or malformed.
  void end_size_line();

  // A size line longer than this (an endless stream of digits or extension) is malformed.
  static constexpr std::size_t kMaxSizeLine = 4096;

  State state_ = State::size_line;
  uint64_t size_ = 0;           // of the chunk being read, while in size_line
  int digits_ = 0;              // hexadecimal digits read on this size line
  std::size_t line_bytes_ = 0;  // bytes of this size line so far
  uint64_t remaining_ = 0;      // data bytes left of the current chunk
  bool begun_ = false;
};

}  // namespace vondrel::net

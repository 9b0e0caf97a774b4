// SPDX-License-Identifier: MIT
// The chunk decoder: any bytes give the same body and the same end state in whatever pieces they
// arrive, and a body encoded in chunks (extensions, trailers, either case of hex digits) decodes
// to itself.
#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "net/http_response.h"

using namespace vondrel;
using fuzz::require;

namespace {

struct Decoded {
  std::string body;
  bool done = false, malformed = false, begun = false;
  bool operator==(const Decoded&) const = default;
};

Decoded decode(std::string_view bytes, fuzz::Split split) {
  net::ChunkDecoder decoder;
  Decoded d;
  for (std::string_view piece : fuzz::pieces(bytes, split)) {
    while (!piece.empty()) {
      const std::string_view run = decoder.next(piece);
      if (run.empty()) {
        require(piece.empty() || decoder.done() || decoder.malformed(),
                "an empty run with bytes left ends the body");
        break;
      }
      d.body.append(run);
    }
  }
  d.done = decoder.done();
  d.malformed = decoder.malformed();
  d.begun = decoder.begun();
  require(!(d.done && d.malformed), "a body is done or malformed, not both");
  require(d.body.empty() || d.begun, "data comes only after a chunk began");
  require(d.body.size() <= bytes.size(), "the body is no longer than its coding");
  return d;
}

bool hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The coding read off the whole buffer by its rules: a size line is blanks, one to sixteen hex
// digits, then blanks and CRs, and from a ";" on anything up to LF, and no more than 4096 bytes;
// the data of its size follows, then CRs and an LF; a size of zero ends the body.
Decoded plain_decode(std::string_view b) {
  Decoded d;
  std::size_t at = 0;
  while (true) {
    const std::size_t lf = b.find('\n', at);
    const std::size_t line_end = lf == std::string_view::npos ? b.size() : lf;
    std::size_t i = at;
    while (i < line_end && (b[i] == ' ' || b[i] == '\t')) ++i;
    const std::size_t digits_at = i;
    uint64_t size = 0;
    for (; i < line_end && hex_digit(b[i]) && i - digits_at < 16; ++i) {
      size = size * 16 + static_cast<uint64_t>(b[i] <= '9' ? b[i] - '0' : (b[i] | 0x20) - 'a' + 10);
    }
    std::size_t bad = std::string_view::npos;
    if (i < b.size() && (i == digits_at || (i < line_end && hex_digit(b[i])))) {
      bad = i;  // no digit, or a seventeenth one
    } else {
      while (i < line_end && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r')) ++i;
      if (i < line_end && b[i] != ';') bad = i;
    }
    // The line's 4097th byte, its LF included, makes it too long.
    const std::size_t long_at = at + 4096;
    if ((bad != std::string_view::npos && bad < long_at) ||
        (long_at < b.size() && long_at <= line_end)) {
      d.malformed = true;
      return d;
    }
    if (lf == std::string_view::npos) return d;
    if (size == 0) {
      d.done = true;
      return d;
    }
    d.begun = true;
    at = lf + 1;
    const std::size_t taken = std::min<uint64_t>(size, b.size() - at);
    d.body.append(b.substr(at, taken));
    if (taken < size) return d;
    at += taken;
    while (at < b.size() && b[at] == '\r') ++at;
    if (at == b.size()) return d;
    if (b[at] != '\n') {
      d.malformed = true;
      return d;
    }
    ++at;
  }
}

// One chunk per piece of the body, with the size in lower or upper case, now and then an
// extension, and a trailer field behind the last chunk.
std::string encode(std::string_view body) {
  static constexpr char kLower[] = "0123456789abcdef", kUpper[] = "0123456789ABCDEF";
  std::string out;
  std::size_t n = 0;
  for (std::string_view chunk : fuzz::pieces(body, fuzz::Split::random)) {
    const char* digits = ++n % 2 ? kLower : kUpper;
    std::string size;
    for (std::size_t v = chunk.size(); v; v /= 16) size.insert(size.begin(), digits[v % 16]);
    out += size;
    if (n % 3 == 0) out += ";name=\"a value\"";
    out += "\r\n";
    out += chunk;
    out += "\r\n";
  }
  out += "0\r\nTrailer: 1\r\n\r\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const Decoded whole = decode(bytes, fuzz::Split::whole);
  require(whole == plain_decode(bytes), "the body and end state the coding rules give");
  // The same behind leading blanks that bring the first size line near its longest.
  const std::string padded = std::string(4090, ' ') + std::string(bytes);
  require(decode(padded, fuzz::Split::random) == plain_decode(padded),
          "a size line near its longest");
  require(decode(bytes, fuzz::Split::bytes) == whole, "byte by byte decodes as the whole");
  require(decode(bytes, fuzz::Split::random) == whole, "random pieces decode as the whole");

  const std::string coded = encode(bytes);
  for (fuzz::Split split : fuzz::kSplits) {
    const Decoded d = decode(coded, split);
    require(d.body == bytes && d.done && !d.malformed, "a chunked body decodes to itself");
  }
  return 0;
}

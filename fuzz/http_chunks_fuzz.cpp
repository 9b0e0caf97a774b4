// The chunk decoder: any bytes give the same body and the same end state in whatever pieces they
// arrive, and a body encoded in chunks (extensions, trailers, either case of hex digits) decodes
// to itself.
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
  require(decode(bytes, fuzz::Split::bytes) == whole, "byte by byte decodes as the whole");
  require(decode(bytes, fuzz::Split::random) == whole, "random pieces decode as the whole");

  const std::string coded = encode(bytes);
  for (fuzz::Split split : fuzz::kSplits) {
    const Decoded d = decode(coded, split);
    require(d.body == bytes && d.done && !d.malformed, "a chunked body decodes to itself");
  }
  return 0;
}

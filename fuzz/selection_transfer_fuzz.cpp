// SPDX-License-Identifier: MIT
// The clipboard reader's handling of what a selection owner sends: any sequence of property
// values, at any times, gives the text a plain reading of the rules gives, never more than the
// limit, and no step goes on after the transfer's time is up.
#include <chrono>
#include <string>

#include "desktop/x11/selection_transfer.h"
#include "fuzz_support.h"

using namespace vondrel;
using desktop::x11::PropertyValue;
using desktop::x11::SelectionTransfer;
using fuzz::require;
using Step = SelectionTransfer::Step;

namespace {

constexpr std::size_t kMax = 512;

// Each value: a byte of flags (readable, INCR, STRING, and the format), a byte of the time
// since the previous value in 300 ms, a byte of length, then that many bytes.
struct Reader {
  std::string_view bytes;
  bool next(PropertyValue& value, int& delay) {
    if (bytes.size() < 3) return false;
    const auto flags = static_cast<uint8_t>(bytes[0]);
    delay = static_cast<uint8_t>(bytes[1]);
    const std::size_t length =
        std::min<std::size_t>(static_cast<uint8_t>(bytes[2]), bytes.size() - 3);
    static constexpr int kFormats[] = {8, 8, 16, 32};
    value = {(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, kFormats[(flags >> 3) & 3],
             bytes.substr(3, length)};
    bytes.remove_prefix(3 + length);
    return true;
  }
};

// What the value adds to the text: its bytes, zero bytes included, when it is text, as UTF-8.
std::string plain_text(const PropertyValue& v) {
  if (v.format != 8) return "";
  std::string out;
  for (char c : v.bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (v.latin1 && b >= 0x80) {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Reader reader{fuzz::as_text(data, size)};
  const auto start = SelectionTransfer::Clock::time_point{} + std::chrono::hours(1);
  SelectionTransfer transfer(start, kMax);
  PropertyValue value;
  int delay = 0;
  if (!reader.next(value, delay)) return 0;

  // The plain reading: an unreadable first value refuses; INCR asks for pieces until an empty
  // readable one, or the time or size runs out.
  std::string expected;
  Step want;
  if (!value.readable) {
    want = Step::refused;
  } else if (value.incr) {
    want = Step::more;
  } else {
    expected = plain_text(value);
    want = expected.size() <= kMax ? Step::done : Step::failed;
  }
  Step step = transfer.first(value);
  require(step == want, "the first value's step");

  auto now = start;
  while (step == Step::more && reader.next(value, delay)) {
    now += std::chrono::milliseconds(300 * delay);
    require(transfer.next_deadline(now, std::chrono::milliseconds(3000)) <=
                start + SelectionTransfer::kTimeLimit,
            "no wait goes past the transfer's end");
    if (now > start + SelectionTransfer::kTimeLimit) {
      want = Step::failed;
    } else if (value.readable && value.bytes.empty()) {
      want = Step::done;
    } else {
      expected += plain_text(value);
      want = expected.size() > kMax ? Step::failed : Step::more;
    }
    step = transfer.piece(value, now);
    require(step == want, "a piece's step");
  }
  if (step == Step::done) {
    require(transfer.text() == expected, "the text is the pieces' text");
    require(transfer.text().size() <= kMax, "the text keeps to its limit");
  }
  return 0;
}

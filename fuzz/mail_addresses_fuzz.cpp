// SPDX-License-Identifier: MIT
// The envelope addresses of the sender and recipient texts: each lies inside its mailbox, is the
// part in angle brackets when there is one with nothing but blanks after it and holds no bracket
// then, and a list written back
// from addresses that hold no separator splits into the same addresses.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "net/mail_message.h"

using namespace vondrel;
using fuzz::require;

namespace {

bool inside(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// CR and LF never reach these: a sender or recipient that holds one is refused before.
bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);

  const std::string_view one = net::envelope_address(bytes);
  require(one.empty() || inside(one, bytes), "the address lies inside its mailbox");
  const std::size_t open = bytes.rfind('<');
  const std::size_t close = open == std::string_view::npos ? open : bytes.find('>', open);
  bool only_blanks_after = close != std::string_view::npos;
  for (std::size_t i = close + 1; only_blanks_after && i < bytes.size(); ++i)
    only_blanks_after = blank(bytes[i]);
  if (only_blanks_after) {
    require(one.data() == bytes.data() + open + 1, "the address begins after the last '<'");
    require(one.find_first_of("<>") == std::string_view::npos,
            "a bracketed address holds no bracket");
  } else if (!one.empty()) {
    require(!blank(one.front()) && !blank(one.back()), "an address has no blanks around it");
  }

  const std::vector<std::string_view> all = net::envelope_addresses(bytes);
  const char* last_end = bytes.data();
  bool plain = true;
  std::string written;
  for (std::string_view address : all) {
    require(!address.empty(), "empty entries are left out");
    require(inside(address, bytes), "each address lies inside the list");
    require(address.data() >= last_end, "the addresses come in order, apart");
    last_end = address.data() + address.size();
    if (address.find_first_of(",\"<>") != std::string_view::npos || blank(address.front()) ||
        blank(address.back()))
      plain = false;
    if (!written.empty()) written += ", ";
    written.append(address);
  }
  if (plain) {
    const std::vector<std::string_view> again = net::envelope_addresses(written);
    require(again.size() == all.size(), "a written list has as many addresses");
    for (std::size_t i = 0; i < all.size(); ++i)
      require(again[i] == all[i], "a written list gives the same addresses");
  }
  return 0;
}

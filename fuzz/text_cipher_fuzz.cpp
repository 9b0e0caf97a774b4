// SPDX-License-Identifier: MIT
// The text cipher: any envelope text decrypts without reading or writing out of bounds into at
// most a work text of plain bytes, and every text that fits comes back from its envelope.
#include <string>

#include "crypto/text_cipher.h"
#include "fuzz_support.h"

using namespace vondrel;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  // An empty key and a short one are completed from their digest; a long one is cut. One key per
  // input, as the key schedule is most of the work.
  constexpr std::string_view kKeys[] = {"", "fuzz", "a key longer than sixteen bytes"};
  {
    const std::string_view key = kKeys[size % 3];
    {
      Output out;
      crypto::blowfish_decrypt_text(bytes, key, out);
      require(out.size() <= crypto::kCipherFailWidth, "no more than the work text");
      require(out.view().find('\0') == std::string_view::npos, "the text ends at a zero byte");
    }
    uint32_t v0 = 0, v1 = 0;
    for (char c : bytes) v0 = v0 * 31 + static_cast<uint8_t>(c), v1 = v1 * 131 + v0;
    const std::string_view text = bytes.substr(0, crypto::kCipherMaxText);
    Output envelope;
    crypto::seal_text(text, key, v0, v1, envelope);
    Output plain;
    crypto::blowfish_decrypt_text(envelope.view(), key, plain);
    require(plain.view() == text.substr(0, text.find('\0')), "a text comes back from its envelope");
  }
  if (bytes.size() > crypto::kCipherMaxText) {
    Output failed;
    crypto::seal_text(bytes, "fuzz", 1, 2, failed);
    require(failed.view() == std::string(crypto::kCipherFailWidth, ' '),
            "a long text fails as spaces");
  }
  return 0;
}

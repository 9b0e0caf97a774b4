// SPDX-License-Identifier: MIT
// Every searching and editing export against a plain model of its rules, over many short random
// texts of a small alphabet, where matches crowd the ends and overlap each other.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "vondrel.h"

namespace {

// ---- The models: the rules written as directly as possible, with no care for speed.

bool matches_at(const std::string& text, std::size_t i, const std::string& pattern) {
  // The length test keeps compare from being given an offset beyond the text, which would throw.
  // An empty pattern matches at every offset up to and including the text's end.
  return i + pattern.size() <= text.size() && text.compare(i, pattern.size(), pattern) == 0;
}

int32_t model_count(const std::string& text, const std::string& pattern) {
  // An empty pattern would match without moving i, and the loop would never end.
  if (pattern.empty()) return 0;
  int32_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (matches_at(text, i, pattern)) {
      ++n;
      // Stepping over the whole match keeps matches from overlapping: "aaaa" holds "aa" twice, not
      // three times.
      i += pattern.size();
    } else {
      ++i;
    }
  }
  return n;
}

int32_t model_find(const std::string& text, const std::string& pattern, int32_t start) {
  if (text.empty() || pattern.empty()) return 0;
  for (int64_t p = start < 1 ? 1 : start; p <= static_cast<int64_t>(text.size()); ++p)
    if (matches_at(text, static_cast<std::size_t>(p - 1), pattern)) return static_cast<int32_t>(p);
  return 0;
}

int32_t model_find_reverse(const std::string& text, const std::string& pattern) {
  // Starts at the last place the pattern fits. The signed arithmetic matters for a pattern longer
  // than the text: sizes 2 and 3 give p = 0 and no pass, where unsigned sizes could wrap. An empty
  // pattern matches at once at size + 1.
  for (int64_t p = static_cast<int64_t>(text.size()) - static_cast<int64_t>(pattern.size()) + 1;
       p >= 1; --p)
    if (matches_at(text, static_cast<std::size_t>(p - 1), pattern)) return static_cast<int32_t>(p);
  return 0;
}

std::string model_remove(const std::string& text, const std::string& pattern) {
  if (pattern.empty()) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (matches_at(text, i, pattern)) {
      // Output already written is not looked at again, so a pattern formed by joining the
      // remaining pieces stays.
      i += pattern.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string model_field(const std::string& text, int32_t index, const std::string& separator) {
  if (index < 1) return "";
  std::string delimiter = separator.size() >= 2 ? separator : separator.substr(0, 1);
  // One field exists from the start, so a text without separators, even an empty one, has a field
  // 1.
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < text.size();) {
    if (!delimiter.empty() && matches_at(text, i, delimiter)) {
      fields.emplace_back();
      i += delimiter.size();
    } else {
      fields.back() += text[i++];
    }
  }
  return static_cast<std::size_t>(index) <= fields.size() ? fields[index - 1] : "";
}

// The work block, as long as it needs to be: the text, then zero bytes.
std::string model_mid(const std::string& text, int32_t position, const std::string& replacement) {
  // The padding makes offset position - 1 exist and leaves a zero byte after it for find. With
  // "Hello" and position 7 the byte lands at offset 6, behind the zero at 5, so the result is
  // still "Hello".
  std::string block = text + std::string(position > 0 ? position + 1 : 1, '\0');
  if (position >= 1) block[position - 1] = replacement.empty() ? '\0' : replacement[0];
  return block.substr(0, block.find('\0'));
}

std::string model_insert(const std::string& text, const std::string& insertion, int32_t position) {
  // Widened before subtracting, because the smallest int32_t minus 1 would overflow.
  int64_t k = static_cast<int64_t>(position) - 1;
  if (k < 0) k = 0;
  if (k > static_cast<int64_t>(text.size())) k = static_cast<int64_t>(text.size());
  return text.substr(0, k) + insertion + text.substr(k);
}

std::string model_format_number(std::string text) {
  // Going from the right keeps the offsets still to come valid. For "1234567" commas go in at 4
  // and then 1; for six bytes k stops at 3, so no comma leads the text.
  for (std::size_t k = text.size(); k > 3;) {
    k -= 3;
    text.insert(k, ",");
  }
  return text;
}

// ---- The comparison.

TEST(RandomTexts, ExportsAgreeWithTheModels) {
  std::mt19937 rng(31415);
  const std::string alphabet = "ab,\xe9";
  auto random_text = [&](std::size_t max_length) {
    std::string s(rng() % (max_length + 1), ' ');
    // Mostly the two letters, so patterns match often and overlap.
    for (char& c : s) c = alphabet[rng() % 8 < 6 ? rng() % 2 : 2 + rng() % 2];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_text(24), pattern = random_text(5);
    // Gives -3 to 26, on both sides of a text of at most 24 bytes. The cast comes before the
    // subtraction so that small values turn negative instead of wrapping.
    const int32_t start = static_cast<int32_t>(rng() % 30) - 3;
    const int32_t index = static_cast<int32_t>(rng() % 8) - 1;
    const char* t = text.c_str();
    const char* p = pattern.c_str();
    // The inputs are attached to a failure, which ends the test at the first round that disagrees.
    SCOPED_TRACE("text \"" + text + "\" pattern \"" + pattern + "\" number " +
                 std::to_string(start) + " index " + std::to_string(index));
    ASSERT_EQ(CountStr(t, p), model_count(text, pattern));
    ASSERT_EQ(CountStrings(t, p), model_count(text, pattern));
    ASSERT_EQ(FindStr(t, p, start), model_find(text, pattern, start));
    ASSERT_EQ(FindStringReverse(t, p), model_find_reverse(text, pattern));
    ASSERT_EQ(RemoveStr(t, p), model_remove(text, pattern));
    ASSERT_EQ(StrField(t, index, p), model_field(text, index, pattern));
    ASSERT_EQ(MidStr(t, start, p), model_mid(text, start, pattern));
    ASSERT_EQ(InsertStr(t, p, start), model_insert(text, pattern, start));
    ASSERT_EQ(FormatNumber(t), model_format_number(text));
  }
}

}  // namespace

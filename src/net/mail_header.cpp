// SPDX-License-Identifier: MIT
#include "net/mail_header.h"

#include <algorithm>
#include <optional>

#include "base/encoding/base64.h"

namespace vondrel::net {
namespace {

constexpr std::size_t kPreferredLine = 78;  // RFC 5322's advice for a header line
constexpr std::size_t kMaxLine = 998;       // its limit
constexpr std::size_t kEncodedLine = 76;    // RFC 2047's limit for a line holding encoded words
constexpr std::size_t kMaxEncodedWord = 75;
constexpr std::size_t kSubjectColumn = 9;  // after "Subject: "

// Printable ASCII and TAB: what a header may hold as it is.
bool is_printable_ascii(std::string_view text) {
  for (char c : text) {
    if ((c < 0x20 && c != '\t') || c > 0x7E) return false;
  }
  return true;
}

// Whether the text can go in a header as it is: a reader decodes anything that looks like an
// encoded word, so "=?" is encoded too, or it would not read back as written.
bool is_plain_header_text(std::string_view text) {
  return is_printable_ascii(text) && text.find("=?") == std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The column after the text when it starts at `column`: its last line's length once it folds.
std::size_t column_after(std::string_view text, std::size_t column) {
  std::size_t fold = text.rfind('\n');
  return fold == std::string_view::npos ? column + text.size() : text.size() - fold - 1;
}

// The text as base64 encoded words in `charset`, the first starting at `column`, each on a line
// of its own within RFC 2047's 76 characters. A UTF-8 character is never split between two words.
std::string encoded_words(std::string_view text, std::string_view charset, std::size_t column) {
  const std::string prefix = "=?" + std::string(charset) + "?B?";
  const std::size_t smallest = prefix.size() + 2 + 8;  // room for two groups of base64
  const bool utf8 = charset == "UTF-8";
  std::string out;
  while (!text.empty()) {
    std::size_t room = column + smallest <= kEncodedLine ? kEncodedLine - column : kMaxEncodedWord;
    std::size_t take =
        std::min((std::min(room, kMaxEncodedWord) - prefix.size() - 2) / 4 * 3, text.size());
    if (utf8 && take < text.size()) {
      while (take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
    }
    if (!out.empty()) out += "\r\n ";
    out += prefix;
    text::append_base64(text.substr(0, take), out);
    out += "?=";
    text.remove_prefix(take);
    column = 1;
  }
  return out;
}

// Unstructured text folded before white space wherever its line, starting at `column`, would pass
// 78 characters; nothing when a run without white space is too long for any line.
std::optional<std::string> folded(std::string_view text, std::size_t column) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    // The next piece: the white space before a word, then the word.
    std::size_t word = std::min(text.find_first_not_of(" \t", at), text.size());
    std::size_t end = std::min(text.find_first_of(" \t", word), text.size());
    std::string_view piece = text.substr(at, end - at);
    if (at > 0 && word > at && column + piece.size() > kPreferredLine) {
      out += "\r\n";  // the piece's white space begins the continuation line
      column = 0;
    }
    out += piece;
    column += piece.size();
    if (column > kMaxLine) return std::nullopt;
    at = end;
  }
  return out;
}

// A display name without its double quotes and the backslashes that escape within them.
std::string unquoted(std::string_view name) {
  if (name.size() < 2 || name.front() != '"' || name.back() != '"') return std::string(name);
  std::string text;
  for (std::size_t i = 1; i + 1 < name.size(); ++i) {
    if (name[i] == '\\' && i + 2 < name.size()) ++i;
    text.push_back(name[i]);
  }
  return text;
}

// One mailbox, starting at `column`: "Name <address>" with the name encoded when it needs to be.
// A bare address, and a mailbox whose name is plain, stay as they are.
std::string encoded_mailbox(std::string_view mailbox, std::string_view charset,
                            std::size_t column) {
  std::size_t open = mailbox.rfind('<');
  if (open == std::string_view::npos || mailbox.find('>', open) == std::string_view::npos) {
    return std::string(mailbox);
  }
  std::string_view name = trimmed(mailbox.substr(0, open));
  std::string_view address = mailbox.substr(open);
  if (is_plain_header_text(name)) return std::string(mailbox);
  std::string out = encoded_words(unquoted(name), charset, column);
  out += column_after(out, column) + 1 + address.size() > kPreferredLine ? "\r\n " : " ";
  out.append(address);
  return out;
}

}  // namespace

std::string encoded_subject(std::string_view subject, std::string_view charset) {
  if (is_plain_header_text(subject)) {
    if (std::optional<std::string> plain = folded(subject, kSubjectColumn)) return *plain;
  }
  return encoded_words(subject, charset, kSubjectColumn);
}

std::string encoded_mailboxes(std::string_view mailboxes, std::string_view charset,
                              std::size_t column) {
  if (is_plain_header_text(mailboxes) && column + mailboxes.size() <= kPreferredLine) {
    return std::string(mailboxes);
  }
  std::string out;
  for (std::string_view entry : split_mailboxes(mailboxes)) {
    entry = trimmed(entry);
    if (entry.empty()) continue;
    std::string piece;
    if (out.empty()) {
      piece = encoded_mailbox(entry, charset, column);
    } else {
      // After the comma: the rest of this line, or a continuation line when the mailbox's first
      // line does not fit.
      out += ",";
      piece = encoded_mailbox(entry, charset, column + 2);
      if (column + 2 + std::min(piece.find('\r'), piece.size()) <= kPreferredLine) {
        out += " ";
        column += 2;
      } else {
        out += "\r\n ";
        column = 1;
        piece = encoded_mailbox(entry, charset, column);
      }
    }
    out += piece;
    column = column_after(piece, column);
  }
  return out;
}

std::vector<std::string_view> split_mailboxes(std::string_view mailboxes) {
  std::vector<std::string_view> entries;
  bool quoted = false, bracketed = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= mailboxes.size(); ++i) {
    char c = i < mailboxes.size() ? mailboxes[i] : ',';
    if (c == '\\' && quoted && i + 1 < mailboxes.size()) {
      ++i;  // a quoted pair: the escaped byte (a quote, a comma) is part of the name
    } else if (c == '"' && !bracketed) {
      quoted = !quoted;
    } else if (c == '<' && !quoted) {
      bracketed = true;
    } else if (c == '>' && !quoted) {
      bracketed = false;
    } else if (c == ',' && ((!quoted && !bracketed) || i == mailboxes.size())) {
      entries.push_back(mailboxes.substr(start, i - start));
      start = i + 1;
    }
  }
  return entries;
}

}  // namespace vondrel::net

// SPDX-License-Identifier: MIT
#include "net/netrc.h"

#include <cerrno>
#include <vector>

#include "base/call/last_error.h"
#include "base/text/ascii.h"
#include "platform/environment.h"
#include "platform/file.h"

namespace vondrel::net {
namespace {

// A netrc file larger than this is not one.
constexpr int64_t kMaxNetrcSize = 1 << 20;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  // The next token, or nothing at the end of the text.
  std::optional<std::string> next() {
    while (true) {
      while (at_ < text_.size() && is_space(text_[at_])) ++at_;
      if (at_ >= text_.size()) return std::nullopt;
      if (text_[at_] != '#') break;
      skip_line();
    }
    std::string token;
    if (text_[at_] == '"') {
      for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
        if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
        token.push_back(text_[at_]);
      }
      ++at_;
      return token;
    }
    while (at_ < text_.size() && !is_space(text_[at_])) token.push_back(text_[at_++]);
    return token;
  }

  // Skips a macro definition: its name's line, then lines up to the first empty one.
  void skip_macro() {
    skip_line();
    while (at_ < text_.size()) {
      std::size_t end = text_.find('\n', at_);
      std::string_view line = text_.substr(at_, end == std::string_view::npos ? end : end - at_);
      at_ = end == std::string_view::npos ? text_.size() : end + 1;
      if (line.empty() || line == "\r") return;
    }
  }

 private:
  void skip_line() {
    std::size_t end = text_.find('\n', at_);
    at_ = end == std::string_view::npos ? text_.size() : end + 1;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<NetrcLogin> netrc_entry(std::string_view text, std::string_view host) {
  Tokens tokens(text);
  std::optional<NetrcLogin> found, fallback;
  // The entry the tokens belong to now: the host's, the default one, or one of no interest.
  NetrcLogin* current = nullptr;
  while (std::optional<std::string> token = tokens.next()) {
    if (*token == "machine") {
      std::optional<std::string> name = tokens.next();
      if (found) break;  // the first entry for the host is complete
      current = nullptr;
      if (name && text::equal_ignoring_case(*name, host)) current = &found.emplace();
    } else if (*token == "default") {
      if (found) break;
      current = fallback ? nullptr : &fallback.emplace();
    } else if (*token == "login" || *token == "password" || *token == "account") {
      std::optional<std::string> value = tokens.next();
      if (!value) break;
      if (current && *token == "login") current->login = *value;
      if (current && *token == "password") current->password = *value;
    } else if (*token == "macdef") {
      tokens.skip_macro();
    }
  }
  return found ? found : fallback;
}

std::optional<NetrcLogin> netrc_login(std::string_view host, std::string* why) {
  std::string path = platform::environment_value("NETRC");
  if (path.empty()) {
    std::string home = platform::environment_value("HOME");
    if (home.empty()) return std::nullopt;
    path = home + "/.netrc";
  }
  platform::File file = platform::File::open_regular(path);
  if (!file.is_open()) {
    if (errno != ENOENT && why) *why = "cannot read " + path + ": " + base::error_text(errno);
    return std::nullopt;
  }
  // Passwords in a file that others may read are no secret: curl warns, Python's netrc refuses.
  if (!file.private_to_caller()) {
    if (why) *why = path + " may be read by others than its owner, so its logins are not used";
    return std::nullopt;
  }
  int64_t size = file.size();
  if (size > kMaxNetrcSize) {
    if (why) *why = path + " is too large to be a netrc file";
    return std::nullopt;
  }
  std::vector<char> text(static_cast<std::size_t>(size));
  int64_t got = file.read_full(text.data(), text.size());
  if (got < 0) {
    if (why) *why = "cannot read " + path + ": " + base::error_text(errno);
    return std::nullopt;
  }
  return netrc_entry({text.data(), static_cast<std::size_t>(got)}, host);
}

}  // namespace vondrel::net

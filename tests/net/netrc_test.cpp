// SPDX-License-Identifier: MIT
// Logins read from netrc texts, as curl and Python's netrc module read them.
#include "net/netrc.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using vondrel::net::netrc_entry;

namespace {

std::string login_of(std::string_view text, std::string_view host) {
  auto entry = netrc_entry(text, host);
  return entry ? entry->login + "/" + entry->password : "<none>";
}

}  // namespace

TEST(Netrc, TheHostsEntryElseTheDefault) {
  struct Case {
    const char *text, *host, *expected;
  } cases[] = {
      {"machine a.test login ann password s3", "a.test", "ann/s3"},
      {"machine A.Test login ann password s3", "a.TEST", "ann/s3"},
      {"machine a.test\n\tlogin ann\n\tpassword s3\nmachine b.test login bob password b", "b.test",
       "bob/b"},
      // The first entry for a host counts; the default only for hosts without one.
      {"machine a login one password 1 machine a login two password 2", "a", "one/1"},
      {"machine a login ann password 1\ndefault login anonymous password me@", "b",
       "anonymous/me@"},
      {"default login anonymous password x\nmachine a login ann password 1", "a", "ann/1"},
      {"machine a login ann password 1", "b", "<none>"},
      {"", "a", "<none>"},
      // Quoted tokens, comments, accounts and macro definitions.
      {"machine a login \"ann lee\" password \"p \\\"q\\\" r\"", "a", "ann lee/p \"q\" r"},
      {"# machine a login bad password bad\nmachine a login ann password 1", "a", "ann/1"},
      {"machine a login ann account acct password 1", "a", "ann/1"},
      {"macdef init\nmachine a login bad password bad\n\nmachine a login ann password 1", "a",
       "ann/1"},
      {"machine a login ann", "a", "ann/"},
      {"machine a login", "a", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(login_of(c.text, c.host), c.expected) << c.text;
}

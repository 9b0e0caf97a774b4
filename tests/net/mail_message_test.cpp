// SPDX-License-Identifier: MIT
// The mail message as bytes: quoted-printable body, zone and date lines, header order, charset.
#include "net/mail_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/text/text_encoding.h"
#include "net/command_dialogue.h"
#include "net/mail_local.h"

using namespace vondrel;

namespace {

// Gathers six bits per character and gives out a byte whenever eight are there. For "SGk=", S and
// G make 18 * 64 + 6 = 1158, and 1158 >> 4 is 72, 'H'; with k the next byte is 105, 'i', and '='
// ends the text. Other characters must come from the alphabet: find would give npos for them,
// which sets all the bits.
std::string base64_decoded(std::string_view text) {
  static const std::string digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    value = value << 6 | static_cast<unsigned>(digits.find(c));
    // Bits already given out stay in the upper part of value; the cast to char drops them, and
    // unsigned overflow merely wraps.
    if ((bits += 6) >= 8) bytes.push_back(static_cast<char>(value >> (bits -= 8)));
  }
  return bytes;
}

std::string encoded(std::string_view body) {
  std::string out;
  net::append_quoted_printable(body, out);
  return out;
}

}  // namespace

TEST(QuotedPrintable, EncodesEachKindOfByte) {
  // 100 letters pass the break column once: 72 of them, the soft break "=", then the other 28.
  const std::string letters100(100, 'q');
  // With 71 letters the escape "=3D" starts before the break column and ends at 71 + 3 = 74, so it
  // is kept whole and the soft break follows it.
  const std::string letters71(71, 'q');
  struct Case {
    std::string body, expected;
  } cases[] = {
      {"", ""},
      {"a.b", "a=2Eb"},
      {"x=1", "x=3D1"},
      {".\r\n.", "=2E\r\n=2E"},
      {"end \n", "end=20\r\n"},
      {"end\t\r\nx", "end=09\r\nx"},
      // Decoders drop white space at the end of a line, so a final space is encoded too.
      {"end ", "end=20"},
      {"a b\tc", "a b\tc"},
      {"a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd"},
      {"\r\r\n\n", "\r\n\r\n\r\n"},
      {"caf\xE9", "caf=E9"},
      {std::string("\x01\x7F\xFF\0z", 5), "=01=7F=FF=00z"},
      {letters100, std::string(72, 'q') + "=\r\n" + std::string(28, 'q')},
      {std::string(72, 'q'), std::string(72, 'q') + "=\r\n"},
      // An escape that passes the break column ends its line at 74 characters.
      {letters71 + "=z", letters71 + "=3D=\r\nz"},
      {std::string(72, 'q') + "\n", std::string(72, 'q') + "=\r\n\r\n"},
      // A line that starts with "From " would become ">From " in a mailbox file; only the start
      // of a line counts, also one that a soft break begins.
      {"From me\nFrom you", "=46rom me\r\n=46rom you"},
      {"Fromage\n From x\nFrom", "Fromage\r\n From x\r\nFrom"},
      {std::string(72, 'q') + "From x", std::string(72, 'q') + "=\r\n=46rom x"},
  };
  for (const Case& c : cases) EXPECT_EQ(encoded(c.body), c.expected) << c.body;
}

TEST(QuotedPrintable, LinesStayShortAndNeverBeginWithADot) {
  std::string body;
  // The literal's closing NUL counts as its eighth byte. As 7 and 8 share no factor, the index
  // runs 0, 7, 6, 5, 4, 3, 2, 1 and repeats, so each of the eight bytes comes up in turn.
  for (int i = 0; i < 3000; ++i) body.push_back(static_cast<char>("a.= \t\xE9\n"[i * 7 % 8]));
  std::string out = encoded(body);
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find("\r\n", start);
    // The last line has no CR LF; start then moves past the size and ends the loop.
    if (end == std::string::npos) end = out.size();
    std::string_view line(out.data() + start, end - start);
    // The longest line is 71 plain characters, one escape of three and the "=" of the soft break:
    // 71 + 3 + 1 = 75.
    EXPECT_LE(line.size(), 75u);
    EXPECT_FALSE(!line.empty() && line[0] == '.');
    // The line was cut at a CR LF pair, so a CR or LF found here would be a bare one.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos);
    start = end + 2;
  }
}

// Offsets are cut to whole minutes toward zero: 3659 s gives +0100 and -59 s gives -0000. An
// offset of zero is written with a minus sign too.
TEST(MailHeader, ZoneTextAndDateLine) {
  struct Zone {
    long seconds_east;
    const char* text;
  } zones[] = {{3600, "+0100"},   {-19800, "-0530"}, {0, "-0000"},   {20700, "+0545"},
               {-43200, "-1200"}, {50400, "+1400"},  {-59, "-0000"}, {3659, "+0100"}};
  for (const Zone& z : zones) EXPECT_EQ(net::zone_text(z.seconds_east), z.text) << z.seconds_east;

  // The fields are year, month, day, hour, minute, second and weekday, where 2 is Tue and 5 is
  // Fri. The day is written without padding, the time with it.
  calendar::DateFields fields{2026, 2, 3, 9, 5, 7, 2};
  EXPECT_EQ(net::date_line(fields, 3600), "Date: Tue, 3 Feb 2026 09:05:07 +0100\r\n");
  fields = {1999, 12, 31, 23, 59, 0, 5};
  EXPECT_EQ(net::date_line(fields, -18000), "Date: Fri, 31 Dec 1999 23:59:00 -0500\r\n");
}

TEST(MailHeader, LocalDateLineFollowsTheZone) {
  // The pointer may no longer be good once setenv has changed the variable, so the text is copied
  // before the loop. The pointer itself is later only tested for null.
  const char* saved = std::getenv("TZ");
  std::string saved_tz = saved ? saved : "";
  // None of these zones changes its clock with the season, so the endings hold on any day of the
  // year.
  struct Case {
    const char* tz;
    const char* ending;
  } cases[] = {
      {"UTC", " -0000\r\n"}, {"Asia/Kolkata", " +0530\r\n"}, {"America/Caracas", " -0400\r\n"}};
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    // localtime_r need not look at TZ itself; without tzset it could go on using the zone of the
    // previous case.
    tzset();
    // Taken twice around the line, so a second that turns over in between is noticed.
    char before[64], after[64];
    std::string line;
    do {
      std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      std::strftime(before, sizeof before, "Date: %a, %d %b %Y %H:%M:%S", &local);
      line = net::local_date_line();
      now = std::time(nullptr);
      localtime_r(&now, &local);
      std::strftime(after, sizeof after, "Date: %a, %d %b %Y %H:%M:%S", &local);
    } while (std::string(before) != after);
    std::string expected = before;
    // Index 11 is the first digit of the day, after "Date: Tue, ": "Date: Tue, 03 Feb" becomes
    // "Date: Tue, 3 Feb", as strftime's %d pads.
    if (expected[11] == '0') expected.erase(11, 1);  // the day of the month is not padded
    EXPECT_EQ(line, expected + c.ending) << c.tz;
  }
  // TZ belongs to the whole process, so later tests would see the last case's zone. A variable
  // that was not set is removed, since an empty TZ is a setting of its own.
  if (saved)
    setenv("TZ", saved_tz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// The date comes in as a finished line with its CR LF, the id as the bare value. Without
// recipients the To line is left out, while an empty subject keeps its line.
TEST(MailMessage, HeadersInOrderThenTheEncodedBody) {
  const std::string date = "Date: Tue, 3 Feb 2026 09:05:07 +0100\r\n";
  const std::string id = "Message-ID: <1f@host>\r\n";
  const std::string mime = "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=";
  const std::string encoding = "\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
  EXPECT_EQ(net::compose_message({"Al <a@x>", "Hi", "a.b", "b@y, c@z"}, date, "<1f@host>"),
            "From: Al <a@x>\r\nSubject: Hi\r\nTo: b@y, c@z\r\n" + date + id + mime + "UTF-8" +
                encoding + "a=2Eb");
  EXPECT_EQ(net::compose_message({"<a@x>", "", "", ""}, date, "<1f@host>"),
            "From: <a@x>\r\nSubject: \r\n" + date + id + mime + "UTF-8" + encoding);
  // These bytes are not valid UTF-8, so one charset, windows-1252, labels the encoded name, the
  // encoded subject and the body.
  EXPECT_EQ(
      net::compose_message({"J\xF6rg <a@x>", "\xE9t\xE9", "caf\xE9", "b@y"}, date, "<1f@host>"),
      "From: =?windows-1252?B?SvZyZw==?= <a@x>\r\nSubject: =?windows-1252?B?6XTp?=\r\n"
      "To: b@y\r\n" +
          date + id + mime + "windows-1252" + encoding + "caf=E9");
}

// UTF-8 is named only when subject and body are both valid UTF-8; one bad text is enough for
// windows-1252. The last four cases are an overlong form, a surrogate, a cut sequence and a code
// point above U+10FFFF.
TEST(MailMessage, CharsetFollowsSubjectAndBody) {
  struct Case {
    const char *subject, *body, *charset;
  } cases[] = {
      {"s", "plain", "UTF-8"},
      {"s", "caf\xC3\xA9", "UTF-8"},
      {"\xF0\x9F\x98\x80", "plain", "UTF-8"},
      {"s", "caf\xE9 \x80\x93", "windows-1252"},
      {"caf\xE9", "plain", "windows-1252"},
      {"caf\xC3\xA9", "caf\xE9", "windows-1252"},
      {"s", "\xC0\xAF", "windows-1252"},
      {"s", "\xED\xA0\x80", "windows-1252"},
      {"s", "\xE2\x82", "windows-1252"},
      {"s", "\xF4\x90\x80\x80", "windows-1252"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(net::message_charset({"a@x", c.subject, c.body, "b@y"}), c.charset) << c.body;
  }
}

// Every line of a header's value (after "<Name>: ") within `limit` characters, and the value
// unfolded.
std::string unfolded(const std::string& value, std::size_t first_column, std::size_t limit) {
  std::string text;
  // The first line shares its room with the header's name, so counting starts at first_column, 9
  // for "Subject: ".
  std::size_t start = 0, column = first_column;
  while (true) {
    std::size_t end = value.find("\r\n", start);
    std::string line = value.substr(start, end == std::string::npos ? end : end - start);
    EXPECT_LE(column + line.size(), limit) << line;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    // Only the CR LF is dropped. The white space that begins a continuation line belongs to the
    // value and stays in the text.
    text += line;
    if (end == std::string::npos) return text;
    start = end + 2;
    column = 0;
    // If the value ended with CR LF, start would equal its size, where value[start] is NUL, and
    // the check would fail.
    EXPECT_TRUE(value[start] == ' ' || value[start] == '\t') << "a continuation line";
  }
}

// The decoded text of encoded words separated by folding white space.
std::string decoded_words(const std::string& value) {
  std::string text;
  std::size_t at = 0;
  // Expects whole words of the form =?charset?B?payload?=. Base64 has no '?', so the next "?="
  // after the payload's start is the word's end; whatever stands between two words is skipped.
  while ((at = value.find("=?", at)) != std::string::npos) {
    std::size_t payload = value.find("?B?", at) + 3;
    std::size_t end = value.find("?=", payload);
    text += base64_decoded(value.substr(payload, end - payload));
    at = end + 2;
  }
  return text;
}

TEST(MailHeader, SubjectsStayReadableAndWithinTheLineLimits) {
  std::string words;
  // Every seventh separator, from the first on, is a tab. The text ends with a space, which must
  // survive the folding as well.
  for (int i = 0; i < 300; ++i) words += "word" + std::to_string(i) + (i % 7 ? " " : "\t");
  struct Case {
    std::string subject;
    bool encoded;
  } cases[] = {
      {"Plain, with = and ?", false},
      {words, false},  // folded before white space, lines of at most 78
      {"  leading and trailing  ", false},
      // A run without white space too long for any line, and texts a reader would take for
      // encoded words, are encoded.
      {std::string(3000, 'x'), true},
      {"=?utf-8?B?SGk=?= literal", true},
      {"caf\xC3\xA9", true},
  };
  for (const Case& c : cases) {
    std::string value = net::encoded_subject(c.subject, "UTF-8");
    // Lines with encoded words may have 76 characters, others 78. The call also makes the checks
    // on line length and continuation lines, which is all the encoded cases need from it.
    std::string text = unfolded(value, 9, c.encoded ? 76 : 78);
    if (c.encoded) {
      EXPECT_EQ(value.rfind("=?UTF-8?B?", 0), 0u) << value;
      // The subject that looks like an encoded word must come back as typed, not as "Hi literal".
      EXPECT_EQ(decoded_words(value), c.subject);
    } else {
      EXPECT_EQ(text, c.subject);
    }
  }
  EXPECT_EQ(net::encoded_subject("caf\xC3\xA9", "UTF-8"), "=?UTF-8?B?Y2Fmw6k=?=");
}

TEST(MailHeader, EncodedWordsHoldWholeCharacters) {
  std::string subject;
  // 14 characters of four bytes and 26 of two make 108 bytes. A word of 75 characters has 63 left
  // for base64, so at most 60 digits or 45 bytes, and the subject must be split.
  for (int i = 0; i < 40; ++i) subject += i % 3 ? "\xC3\xA9" : "\xF0\x9F\x98\x80";
  std::string encoded = net::encoded_subject(subject, "UTF-8");
  unfolded(encoded, 9, 76);
  std::size_t start = 0;
  while (start < encoded.size()) {
    std::size_t end = std::min(encoded.find("\r\n ", start), encoded.size());
    std::string word = encoded.substr(start, end - start);
    EXPECT_LE(word.size(), 75u);
    // Each word is decoded alone: a character cut between two words would leave invalid UTF-8 in
    // both, though the joined text would still be right.
    EXPECT_TRUE(text::is_utf8(decoded_words(word))) << word;
    start = end + 3;
  }
  EXPECT_EQ(decoded_words(encoded), subject);
}

// A quoted name loses its quotes before it is encoded, and its comma does not split the list.
// Mailboxes are joined with ", " even where the list had a bare comma.
TEST(MailHeader, DisplayNamesAreEncodedAndAddressesKept) {
  struct Case {
    std::string list, charset, expected;
  } cases[] = {
      {"Al <a@x>, b@y", "UTF-8", "Al <a@x>, b@y"},
      {"J\xC3\xB6rg <j@x>", "UTF-8", "=?UTF-8?B?SsO2cmc=?= <j@x>"},
      {"J\xF6rg <j@x>", "windows-1252", "=?windows-1252?B?SvZyZw==?= <j@x>"},
      {"\"Lee, J\xC3\xB6\" <jo@z>,cy@w", "UTF-8", "=?UTF-8?B?TGVlLCBKw7Y=?= <jo@z>, cy@w"},
      {"=?utf-8?B?SGk=?= <a@x>", "UTF-8", "=?UTF-8?B?PT91dGYtOD9CP1NHaz0/PQ==?= <a@x>"},
      // The address is never rewritten, even when it is not ASCII.
      {"j\xC3\xB6@x", "UTF-8", "j\xC3\xB6@x"},
  };
  for (const Case& c : cases) EXPECT_EQ(net::encoded_mailboxes(c.list, c.charset, 4), c.expected);

  // Many recipients are folded between mailboxes.
  std::string list;
  for (int i = 0; i < 60; ++i)
    list +=
        (i ? ", " : "") + std::string("R\xC3\xA9 ") + "<r" + std::to_string(i) + "@example.org>";
  std::string value = net::encoded_mailboxes(list, "UTF-8", 4);
  std::string text = unfolded(value, 4, 78);
  // Base64 has no '@', so each one counted is an address: none of the 60 was lost or encoded.
  EXPECT_EQ(std::count(text.begin(), text.end(), '@'), 60);
  EXPECT_NE(text.find(" <r59@example.org>"), std::string::npos);
}

// White space is allowed only inside a closed quoted part; angle brackets, control characters and
// DEL are refused. The empty address is accepted, as SMTP uses it for a null sender.
TEST(MailMessage, EnvelopeAddressesMustBeOneAddress) {
  for (const char* good : {"a@b.c", "", "\"john doe\"@x", "\"a\\\"b\"@x", "j\xC3\xB6@x"}) {
    EXPECT_TRUE(net::is_envelope_address(good)) << good;
  }
  for (const char* bad :
       {"a@b.c> BODY=8BITMIME", "a b@c", "<a@b>", "a@b\tc", "a\x7F@b", "\"open@x", "a@b\x01"}) {
    EXPECT_FALSE(net::is_envelope_address(bad)) << bad;
  }
}

// Entries without an address, such as those from ",,", a final comma or "<>", are left out of the
// list. Asked for a single address, envelope_address gives "" for "<>".
TEST(MailMessage, EnvelopeAddressesOfMailboxTexts) {
  struct Case {
    const char* text;
    std::vector<std::string_view> addresses;
  } cases[] = {
      {"a@x", {"a@x"}},
      {"  a@x\t", {"a@x"}},
      {"<a@x>", {"a@x"}},
      {"Ann Lee <a@x>", {"a@x"}},
      {"\"Lee, Ann\" <a@x>, b@y,,  Bo <b@z> ,", {"a@x", "b@y", "b@z"}},
      {"<odd,name@x>, c@y", {"odd,name@x", "c@y"}},
      // An escaped quote inside a quoted name neither ends the name nor lets its comma split it.
      {"\"Jo \\\"Big, Ann\" <a@x>, b@y", {"a@x", "b@y"}},
      {"", {}},
      {"<>", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(net::envelope_addresses(c.text), c.addresses) << c.text;
  EXPECT_EQ(net::envelope_address("Ann <a@x>"), "a@x");
  EXPECT_EQ(net::envelope_address("<>"), "");
}

TEST(MailLocal, ClientNameIsOneWord) {
  std::string name = net::client_name();
  EXPECT_FALSE(name.empty());
  EXPECT_LE(name.size(), 1023u);
  EXPECT_EQ(name.find_first_of(" \r\n"), std::string::npos);
}

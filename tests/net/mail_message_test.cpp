// The mail message as bytes: quoted-printable body, zone and date lines, header order, charset.
#include "net/mail_message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "net/mail_local.h"

using namespace vondrel;

namespace {

std::string encoded(std::string_view body) {
  std::string out;
  net::append_quoted_printable(body, out);
  return out;
}

}  // namespace

TEST(QuotedPrintable, EncodesEachKindOfByte) {
  const std::string letters100(100, 'q');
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
  };
  for (const Case& c : cases) EXPECT_EQ(encoded(c.body), c.expected) << c.body;
}

TEST(QuotedPrintable, LinesStayShortAndNeverBeginWithADot) {
  std::string body;
  for (int i = 0; i < 3000; ++i) body.push_back(static_cast<char>("a.= \t\xE9\n"[i * 7 % 8]));
  std::string out = encoded(body);
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find("\r\n", start);
    if (end == std::string::npos) end = out.size();
    std::string_view line(out.data() + start, end - start);
    EXPECT_LE(line.size(), 75u);
    EXPECT_FALSE(!line.empty() && line[0] == '.');
    EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos);
    start = end + 2;
  }
}

TEST(MailHeader, ZoneTextAndDateLine) {
  struct Zone {
    long seconds_east;
    const char* text;
  } zones[] = {{3600, "+0100"},   {-19800, "-0530"}, {0, "-0000"},   {20700, "+0545"},
               {-43200, "-1200"}, {50400, "+1400"},  {-59, "-0000"}, {3659, "+0100"}};
  for (const Zone& z : zones) EXPECT_EQ(net::zone_text(z.seconds_east), z.text) << z.seconds_east;

  calendar::DateFields fields{2026, 2, 3, 9, 5, 7, 2};
  EXPECT_EQ(net::date_line(fields, 3600), "Date: Tue, 3 Feb 2026 09:05:07 +0100\r\n");
  fields = {1999, 12, 31, 23, 59, 0, 5};
  EXPECT_EQ(net::date_line(fields, -18000), "Date: Fri, 31 Dec 1999 23:59:00 -0500\r\n");
}

TEST(MailHeader, LocalDateLineFollowsTheZone) {
  const char* saved = std::getenv("TZ");
  std::string saved_tz = saved ? saved : "";
  struct Case {
    const char* tz;
    const char* ending;
  } cases[] = {
      {"UTC", " -0000\r\n"}, {"Asia/Kolkata", " +0530\r\n"}, {"America/Caracas", " -0400\r\n"}};
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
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
    if (expected[11] == '0') expected.erase(11, 1);  // the day of the month is not padded
    EXPECT_EQ(line, expected + c.ending) << c.tz;
  }
  if (saved)
    setenv("TZ", saved_tz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(MailMessage, HeadersInOrderThenTheEncodedBody) {
  const std::string date = "Date: Tue, 3 Feb 2026 09:05:07 +0100\r\n";
  const std::string mime_tail =
      "; format=flowed\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
  EXPECT_EQ(net::compose_message({"a@x", "Hi", "a.b", "b@y"}, date),
            "From: a@x\r\nSubject: Hi\r\nTo: b@y\r\n" + date +
                "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=ISO-8859-1" + mime_tail +
                "a=2Eb");
  EXPECT_EQ(net::compose_message({"<a@x>", "", "", ""}, date),
            "From: <a@x>\r\nSubject: \r\n" + date +
                "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=ISO-8859-1" + mime_tail);
}

TEST(MailMessage, CharsetFollowsTheBodyBytes) {
  struct Case {
    const char* body;
    const char* charset;
  } cases[] = {
      {"plain", "ISO-8859-1"},         {"caf\xC3\xA9", "UTF-8"},
      {"\xF0\x9F\x98\x80", "UTF-8"},   {"caf\xE9", "ISO-8859-1"},
      {"\xC0\xAF", "ISO-8859-1"},      {"\xED\xA0\x80", "ISO-8859-1"},
      {"\xE2\x82", "ISO-8859-1"},      {"\xF4\x90\x80\x80", "ISO-8859-1"},
      {"\xC3\xA9 \xE9", "ISO-8859-1"},
  };
  for (const Case& c : cases) EXPECT_EQ(net::body_charset(c.body), c.charset) << c.body;
}

TEST(MailMessage, LineBreaksAreFoundAnywhere) {
  for (const char* text : {"\r", "\n", "a\rb", "a\nb", "ab\r\n"}) {
    EXPECT_TRUE(net::has_line_break(text)) << text;
  }
  for (const char* text : {"", "a b", "<a@b>", "\t"}) EXPECT_FALSE(net::has_line_break(text));
}

TEST(MailLocal, ClientNameIsOneWord) {
  std::string name = net::client_name();
  EXPECT_FALSE(name.empty());
  EXPECT_LE(name.size(), 1023u);
  EXPECT_EQ(name.find_first_of(" \r\n"), std::string::npos);
}

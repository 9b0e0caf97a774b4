// SPDX-License-Identifier: MIT
// SMTP delivery against a real server (aiosmtpd) and a scripted one that checks the dialogue.
#include "net/smtp_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "exim_fixture.h"
#include "mail_ftp_python_server.h"
#include "net/command_dialogue.h"
#include "net/connection.h"
#include "net/mail_local.h"
#include "support/script_server.h"
#include "support/temp_folder.h"
#include "support/test_certificates.h"
#include "vondrel.h"

using namespace vondrel;
using vondrel::test::now_ms;
using vondrel::test::Peer;
using vondrel::test::PythonServer;
using vondrel::test::read_file;
using vondrel::test::ScriptServer;
using vondrel::test::TempFolder;

namespace {

// Turns two hex digits at a time into one byte, so "0d0a" becomes CR LF. The bound i + 1 < size
// leaves out an odd last digit, and an empty string gives an empty result. std::stoi throws on a
// pair that does not start with a hex digit, which fails the test.
std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The fields the server parsed out of message number n (empty when it never arrived).
std::multimap<std::string, std::string> delivered(const TempFolder& folder, int n) {
  // A multimap, because the server writes one "rcpt" line per recipient. Equal keys keep the order
  // in which they were inserted, so the recipients come back in the order of the file.
  std::multimap<std::string, std::string> fields;
  std::ifstream in(folder / (std::to_string(n) + ".txt"));
  std::string name, hex;
  // Each line is a name, a space and the value in hex. The extraction skips the previous line end
  // and stops at the space, and getline takes the rest of the line.
  while (in >> name) {
    std::getline(in, hex);
    // Drops the blanks before the digits. A value with no digits makes find_first_not_of return
    // npos, which substr would answer with an exception; hex.size() yields an empty value instead.
    // The message with the empty body needs this.
    fields.emplace(name, from_hex(hex.substr(hex.find_first_not_of(' ') == std::string::npos
                                                 ? hex.size()
                                                 : hex.find_first_not_of(' '))));
  }
  return fields;
}

std::string field(const std::multimap<std::string, std::string>& fields, const std::string& name) {
  auto it = fields.find(name);
  return it == fields.end() ? "<none>" : it->second;
}

// What a reader of the decoded body sees: every line end as CR LF, and the last line ended.
std::string as_read(std::string body) {
  // The pair comes first in the alternation so that CR LF counts as one line end; with \r first it
  // would turn into two. "both\r\n\n\r" therefore becomes "both" and three CR LF.
  body = std::regex_replace(body, std::regex("\r\n|\r|\n"), "\r\n");
  // An empty body stays empty; only text without a final line end gets one, as "last " becomes
  // "last \r\n".
  if (!body.empty() && !body.ends_with("\r\n")) body += "\r\n";
  return body;
}

}  // namespace

TEST(SmtpDelivery, RealServerReceivesTheMessageIntact) {
  TempFolder folder;
  PythonServer server("smtp_server.py", {folder.path()});
  ASSERT_NE(server.port(), 0) << "aiosmtpd did not start";
  std::string many_recipients;
  // Holds the expected envelope of the last case: its sender, its first recipient, then the 40
  // generated ones, 42 entries in all. The order must match that of the recipient string.
  std::vector<std::string> many_addresses = {"ad@x", "r@y"};
  for (int i = 0; i < 40; ++i) {
    many_recipients += (i ? ", " : "") + std::string("Recipient ") + std::to_string(i) + " <r" +
                       std::to_string(i) + "@example.org>";
    many_addresses.push_back("r" + std::to_string(i) + "@example.org");
  }
  // Mixes characters of two, three and four UTF-8 bytes with a run of 60 letters, so the subject
  // must be both encoded and folded and still read back unchanged. The literal is split after \x9F
  // because the following "e" would otherwise be read as another digit of the escape.
  const std::string long_subject =
      "Gr\xC3\xBC\xC3\x9F"
      "e aus K\xC3\xB6ln, " +
      std::string(60, 'x') + " \xE2\x82\xAC\xF0\x9F\x98\x80 Ende";
  struct Case {
    // The charset is an expectation, not an input: eMail is never told it. Cases whose bytes are
    // not valid UTF-8, such as "caf\xE9", are expected to go out as windows-1252, the others as
    // utf-8.
    std::string sender, subject, body, recipient, charset;
    std::vector<std::string> envelope;  // the sender, then each recipient
    // The subject as the server decoded it, in UTF-8. It differs from the subject sent only where
    // that one was written in windows-1252: "\xE9" there is "\xC3\xA9" here.
    std::string subject_text;
  } cases[] = {
      {"alice@example.org",
       "Hello",
       "Dots . and .. and\r\n.\r\n..\r\nx=1 =3D",
       "bob@example.org",
       "utf-8",
       {"alice@example.org", "bob@example.org"},
       "Hello"},
      {"a@x",
       "Spaces",
       "trailing space \nend\t\r\nlast ",
       "b@y",
       "utf-8",
       {"a@x", "b@y"},
       "Spaces"},
      {"a@x",
       "Long",
       std::string(200, 'L') + "\n" + std::string(150, '.'),
       "b@y",
       "utf-8",
       {"a@x", "b@y"},
       "Long"},
      {"a@x",
       "Latin \xE9t\xE9",
       "caf\xE9 \x80 \x93\xFC\x7F\x01",
       "b@y",
       "windows-1252",
       {"a@x", "b@y"},
       "Latin \xC3\xA9t\xC3\xA9"},
      {"a@x",
       long_subject,
       "caf\xC3\xA9 \xE2\x82\xAC",
       "b@y",
       "utf-8",
       {"a@x", "b@y"},
       long_subject},
      {"a@x",
       "Line ends",
       "bare LF\nbare CR\rboth\r\n\n\r",
       "b@y",
       "utf-8",
       {"a@x", "b@y"},
       "Line ends"},
      {"a@x", "Mbox", "From here\nFrom there\n", "b@y", "utf-8", {"a@x", "b@y"}, "Mbox"},
      {"a@x", "Empty", "", "b@y", "utf-8", {"a@x", "b@y"}, "Empty"},
      {"Al <al@x>",
       "Many",
       "body",
       "Bob <bob@y>, \"Lee, Jo\" <jo@z>,cy@w",
       "utf-8",
       {"al@x", "bob@y", "jo@z", "cy@w"},
       "Many"},
      // Display names in the message's charset, a subject long enough to fold, and one that
      // looks like an encoded word: each reads back as written.
      {"J\xF6rg M\xFCller <jm@x>",
       std::string(100, 's') + " " + std::string(3000, 'S'),
       "k\xE4se",
       "\"L\xE9"
       "a, B.\" <lb@y>",
       "windows-1252",
       {"jm@x", "lb@y"},
       std::string(100, 's') + " " + std::string(3000, 'S')},
      {"\xC3\x81"
       "da <ad@x>",
       "=?utf-8?B?SGk=?= literal", "b", "Ren\xC3\xA9 <r@y>, " + many_recipients, "utf-8",
       many_addresses, "=?utf-8?B?SGk=?= literal"},
  };
  std::set<std::string> ids;
  int n = 0;
  for (const Case& c : cases) {
    // The number must stay in step with the server's count of messages, since it names the files
    // to read. A message that does not arrive ends the test at the assertion below, so later cases
    // are not compared with the wrong file.
    ++n;
    EXPECT_EQ(eMail(c.sender.c_str(), c.subject.c_str(), c.body.c_str(), "127.0.0.1", server.port(),
                    c.recipient.c_str()),
              0);
    auto fields = delivered(folder, n);
    ASSERT_FALSE(fields.empty()) << "message " << n << " was not delivered";
    std::vector<std::string> envelope = {field(fields, "mail_from")};
    // Builds the same list as the case's envelope, the sender first and then the recipients in the
    // order the server was given them.
    for (auto [it, end] = fields.equal_range("rcpt"); it != end; ++it) {
      envelope.push_back(it->second);
    }
    EXPECT_EQ(envelope, c.envelope);
    EXPECT_EQ(field(fields, "subject_text"), c.subject_text);
    // Plain ASCII mailboxes go out as given; the others come back decoded, in UTF-8.
    if (c.charset == "utf-8" && c.sender.find('\xC3') == std::string::npos) {
      EXPECT_EQ(field(fields, "from"), c.sender);
      EXPECT_EQ(field(fields, "to"), c.recipient);
    }
    // The field is a display name, a tab and the address. "Al\tal@x" gives "al@x"; without a tab
    // find returns npos, npos + 1 wraps to 0, and the whole value is compared.
    EXPECT_EQ(field(fields, "from_names").substr(field(fields, "from_names").find('\t') + 1),
              c.envelope.front());
    EXPECT_TRUE(
        std::regex_match(field(fields, "message_id"), std::regex("<[0-9a-f]{32}@[A-Za-z0-9.-]+>")))
        << field(fields, "message_id");
    // insert reports false in second when the set already holds the ID, so all messages of the run
    // are compared with each other.
    EXPECT_TRUE(ids.insert(field(fields, "message_id")).second) << "a message ID came twice";
    // Every header line within the limits of RFC 5322, and of 7-bit bytes only.
    std::ifstream raw(folder / (std::to_string(n) + ".eml"), std::ios::binary);
    // getline strips the LF but leaves the CR, so the blank line that ends the header reads as
    // "\r" and the body is not looked at.
    for (std::string line; std::getline(raw, line) && line != "\r";) {
      // The CR is still counted here: 79 stands for 78 characters and the CR.
      EXPECT_LE(line.size(), 79u) << line;
      // Where char is signed, bytes from 0x80 up are negative, so this one comparison turns down
      // both them and NUL.
      EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char ch) { return ch > 0; })) << line;
    }
    EXPECT_EQ(field(fields, "charset"), c.charset);
    EXPECT_EQ(field(fields, "encoding"), "quoted-printable");
    EXPECT_EQ(field(fields, "body"), as_read(c.body)) << c.subject;
    EXPECT_TRUE(std::regex_match(field(fields, "date"),
                                 std::regex("[A-Z][a-z]{2}, \\d{1,2} [A-Z][a-z]{2} \\d{4} "
                                            "\\d\\d:\\d\\d:\\d\\d [+-]\\d{4}")))
        << field(fields, "date");
  }
  // The display names the server read.
  EXPECT_EQ(field(delivered(folder, 10), "from_names"), "J\xC3\xB6rg M\xC3\xBCller\tjm@x");
  EXPECT_EQ(field(delivered(folder, 10), "to_names"),
            "L\xC3\xA9"
            "a, B.\tlb@y");
  std::string to_names = field(delivered(folder, 11), "to_names");
  EXPECT_EQ(to_names.substr(0, to_names.find('\n')), "Ren\xC3\xA9\tr@y");
  // One name per line with no line end after the last: René and the 40 generated recipients make
  // 41 entries and 40 separators.
  EXPECT_EQ(std::count(to_names.begin(), to_names.end(), '\n'), 40);
}

// Each case is judged from both ends: the result the client reports and the file the server wrote.
// A bad certificate must stop the mail whether TLS starts at once or after STARTTLS.
TEST(SmtpDelivery, TlsByStartTlsOrFromTheFirstByte) {
  std::string why;
  const vondrel::test::TestCertificates* certificates = vondrel::test::TestCertificates::get(&why);
  ASSERT_TRUE(certificates) << why;
  certificates->trust();
  const vondrel::test::CertificateFiles& good = certificates->loopback;
  struct Case {
    const char* mode;
    vondrel::test::CertificateFiles certificate;
    net::SmtpTls tls;
    bool delivered;
  } cases[] = {
      // This server refuses mail before STARTTLS, and wants EHLO again after it.
      {"starttls", good, net::SmtpTls::when_offered, true},
      {"tls", good, net::SmtpTls::implicit, true},
      // A certificate for another name fails the call: no mail goes out in clear text instead.
      {"starttls", certificates->wrong_name, net::SmtpTls::when_offered, false},
      {"tls", certificates->expired, net::SmtpTls::implicit, false},
  };
  for (const Case& c : cases) {
    // A fresh folder and server for each case, so message 1 can only be this case's own, and a
    // missing file proves that nothing was delivered.
    TempFolder folder;
    PythonServer server("smtp_server.py",
                        {folder.path(), c.mode, c.certificate.certificate, c.certificate.key});
    ASSERT_NE(server.port(), 0) << "aiosmtpd did not start";
    net::SmtpResult result =
        net::send_mail({"a@x", "Secret", "over TLS", "b@y"}, "127.0.0.1", server.port(), c.tls);
    auto fields = delivered(folder, 1);
    if (c.delivered) {
      EXPECT_EQ(result.outcome, net::SmtpOutcome::delivered) << c.mode << ": " << result.reason;
      // The server's own record of the connection, so a message that slipped through in clear text
      // would fail here even though the client reported success.
      EXPECT_EQ(field(fields, "tls"), "1") << c.mode;
      EXPECT_EQ(field(fields, "body"), "over TLS\r\n") << c.mode;
    } else {
      // The exact outcome is left open; what counts is that the mail was not delivered, that the
      // reason names the certificate and that the server stored nothing.
      EXPECT_NE(result.outcome, net::SmtpOutcome::delivered) << c.mode;
      EXPECT_NE(result.reason.find("certificate"), std::string::npos) << result.reason;
      EXPECT_TRUE(fields.empty()) << c.mode;
    }
  }
}

// eMail has no parameter for TLS, so the port number alone must select it. The scripted server
// expects a TLS handshake at once; a client that waited for a greeting in clear text would not get
// through the dialogue.
TEST(SmtpDelivery, TheExportSpeaksTlsFromTheFirstByteOnPort465) {
  const vondrel::test::TestCertificates* certificates = vondrel::test::TestCertificates::get();
  ASSERT_TRUE(certificates);
  certificates->trust();
  ScriptServer::Options options;
  options.port = 465;
  options.tls_certificate = certificates->loopback.certificate;
  options.tls_key = certificates->loopback.key;
  ScriptServer server(
      [](Peer& peer) {
        peer.write("220 hi\r\n");
        // The answers to EHLO, MAIL FROM, RCPT TO and DATA, each written only after the command's
        // line was read.
        for (const char* reply : {"250 ok", "250 ok", "250 ok", "354 go"}) {
          peer.read_line();
          peer.write(std::string(reply) + "\r\n");
        }
        if (peer.read_until("\r\n.\r\n")) peer.write("250 queued\r\n");
        peer.read_line();
      },
      options);
  // A port below 1024 usually needs privileges, and another program may hold it, so a failed bind
  // skips the test rather than failing it.
  if (!server.ok()) GTEST_SKIP() << "port 465 cannot be bound here";
  EXPECT_EQ(eMail("a@x", "s", "b", "127.0.0.1", 465, "r@y"), 0) << GetLastErrorText();
  // rfind with position 0 can match only at the start, so this asks whether the transcript begins
  // with "EHLO ".
  EXPECT_EQ(server.transcript().rfind("EHLO ", 0), 0u) << server.transcript();
}

TEST(SmtpDelivery, RefusesRepliesSentAheadOfTheTlsHandshake) {
  // Someone on the path answers STARTTLS and appends a reply of its own in clear text, hoping the
  // client reads it as the first reply under TLS.
  ScriptServer server([](Peer& peer) {
    peer.write("220 hi\r\n");
    peer.read_line();
    peer.write("250-mail.test\r\n250 STARTTLS\r\n");
    if (peer.read_line() != "STARTTLS") return;
    // Both replies go out in one write, so the second can already lie in the client's buffer when
    // it reads the first. A client that kept it would take it for an answer given under TLS.
    peer.write("220 go ahead\r\n250 injected\r\n");
  });
  net::SmtpResult result = net::send_mail({"a@x", "s", "b", "r@y"}, "127.0.0.1", server.port());
  EXPECT_EQ(result.outcome, net::SmtpOutcome::rejected);
  EXPECT_EQ(result.reason, "the server sent more than its reply to STARTTLS");
  // Nothing may follow STARTTLS: no handshake, no QUIT and no mail. The client drops the
  // connection as soon as it sees the extra bytes.
  EXPECT_EQ(server.transcript(), "EHLO " + net::client_name() + "\r\nSTARTTLS\r\n");
}

// Compares the whole transcript with the expected text, so the order of the commands, the order of
// the headers and each line end are fixed. A deliberate change to any of them has to be made here
// too.
TEST(SmtpDelivery, HoldsTheDialogueByteForByte) {
  const std::string ehlo = "EHLO " + net::client_name() + "\r\n";
  struct Case {
    const char *sender, *recipient, *body;
    // message_end is the encoded body with the final dot line. "a.b\nc" and "a.b\nc\n" both give
    // "a=2Eb\r\nc\r\n.\r\n": the dot is encoded and a missing last line end is added. An empty
    // body leaves just the ".\r\n".
    std::string commands, message_end;
  } cases[] = {
      {"<al@x>", "bob@y", "a.b\nc", ehlo + "MAIL FROM:<al@x>\r\nRCPT TO:<bob@y>\r\nDATA\r\n",
       "a=2Eb\r\nc\r\n.\r\n"},
      {"Al <al@x>", "<r@y>", "a.b\nc\n", ehlo + "MAIL FROM:<al@x>\r\nRCPT TO:<r@y>\r\nDATA\r\n",
       "a=2Eb\r\nc\r\n.\r\n"},
      {"al@x", "b@y, <c@z>", "",
       ehlo + "MAIL FROM:<al@x>\r\nRCPT TO:<b@y>\r\nRCPT TO:<c@z>\r\nDATA\r\n", ".\r\n"},
  };
  for (const Case& c : cases) {
    ScriptServer server([](Peer& peer) {
      // The greeting and the EHLO reply arrive in pieces that split their lines.
      peer.write_slowly("220-mail.test greets\r\n220 ready\r\n", 7);
      if (peer.read_line().rfind("EHLO ", 0) != 0) return;
      peer.write_slowly("250-mail.test\r\n250-8BITMIME\r\n250 HELP\r\n", 9);
      peer.read_line();
      peer.write("250 sender ok\r\n");
      std::string line = peer.read_line();
      // The number of recipients differs between the cases, so replies are given for as long as
      // RCPT lines come. The line that ends the loop must be DATA.
      while (line.rfind("RCPT", 0) == 0) {
        peer.write("250 recipient ok\r\n");
        line = peer.read_line();
      }
      if (line != "DATA") return;
      peer.write("354 go ahead\r\n");
      if (!peer.read_until("\r\n.\r\n")) return;
      peer.write("250 queued\r\n");
      peer.read_line();
    });
    net::SmtpResult result =
        net::send_mail({c.sender, "Sub", c.body, c.recipient}, "127.0.0.1", server.port());
    EXPECT_EQ(result.outcome, net::SmtpOutcome::delivered) << result.reason;
    EXPECT_TRUE(server.closed_by_client());
    // The date and the message ID change from run to run. Both are replaced by fixed words before
    // the comparison, while the pattern still requires 32 hex digits and a host in the ID.
    std::string data =
        std::regex_replace(server.transcript(), std::regex("Date: [^\r]*\r\n"), "Date: <now>\r\n");
    data = std::regex_replace(data, std::regex("Message-ID: <[0-9a-f]{32}@[^>\r]+>\r\n"),
                              "Message-ID: <id>\r\n");
    std::string to_line = std::string("To: ") + c.recipient + "\r\n";
    // The headers repeat the sender and recipient as the caller wrote them, while the commands
    // above carry only the bare addresses in angle brackets.
    EXPECT_EQ(data, c.commands + "From: " + c.sender + "\r\nSubject: Sub\r\n" + to_line +
                        "Date: <now>\r\nMessage-ID: <id>\r\nMIME-Version: 1.0\r\n"
                        "Content-Type: text/plain; charset=UTF-8\r\n"
                        "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                        c.message_end + "QUIT\r\n");
  }
}

TEST(SmtpDelivery, QuitsAfterTheFirstUnexpectedReply) {
  struct Case {
    // An empty string ends the script. Where EHLO gets a 5xx the client sends HELO next, so in
    // that case the third reply answers HELO and not MAIL FROM. A 421 to EHLO is no such reply:
    // the client quits without trying HELO.
    const char* replies[6];  // to the greeting, EHLO, MAIL FROM, RCPT TO, RCPT TO, DATA
    int commands_sent;       // lines the client sends before QUIT
    const char* reason;
  } cases[] = {
      {{"554 go away", "", "", "", "", ""}, 0, "server answered 554 go away"},
      // HELO after a 5xx to EHLO.
      {{"220 hi", "500 unknown command", "501 no", "", "", ""},
       2,
       "server answered 501 no to HELO"},
      {{"220 hi", "421 busy", "", "", "", ""}, 1, "server answered 421 busy to EHLO"},
      {{"220 hi", "250 ok", "550 no", "", "", ""}, 2, "server answered 550 no to MAIL FROM"},
      {{"220 hi", "250 ok", "250 ok", "251 will forward", "550 no such user", ""},
       4,
       "server answered 550 no such user to RCPT TO"},
      {{"220 hi", "250 ok", "250 ok", "250 ok", "250 ok", "554 no data"},
       5,
       "server answered 554 no data to DATA"},
  };
  for (const Case& c : cases) {
    ScriptServer server([&](Peer& peer) {
      peer.write(std::string(c.replies[0]) + "\r\n");
      // Stops at the first empty reply, so the last one written is the one the client must refuse.
      // For "220 hi", "421 busy" the loop runs once: it reads EHLO and writes the 421.
      for (int i = 1; i < 6 && *c.replies[i]; ++i) {
        if (peer.read_line().empty()) return;
        peer.write(std::string(c.replies[i]) + "\r\n");
      }
    });
    // Two recipients, so that one case can accept the first and refuse the second: a single
    // refused recipient must end the whole delivery before DATA.
    net::SmtpResult result =
        net::send_mail({"a@x", "s", "b", "r@y, q@y"}, "127.0.0.1", server.port());
    EXPECT_EQ(result.outcome, net::SmtpOutcome::rejected);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_TRUE(server.closed_by_client());
    const std::string& sent = server.transcript();
    int lines = 0;
    // Counts line ends; the step of 2 moves past the pair just found. "EHLO x\r\nQUIT\r\n" gives
    // 2, which is one command and the QUIT that the next line adds.
    for (std::size_t at = 0; (at = sent.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, c.commands_sent + 1) << c.replies[0] << " / " << sent;
    // The length is tested first because size() - 6 would wrap around on a shorter transcript and
    // make substr throw.
    EXPECT_TRUE(sent.size() >= 6 && sent.substr(sent.size() - 6) == "QUIT\r\n") << sent;
  }
}

// A server that does not know EHLO is greeted with HELO, and its reply offers no extension even
// when a line of it looks like one; a recipient it forwards (251) is accepted. A refusal later on
// says that no extension could be used.
TEST(SmtpDelivery, HeloWhenEhloIsRefusedAndForwardedRecipients) {
  const std::string name = net::client_name();
  for (bool refuses_mail : {false, true}) {
    ScriptServer server([&](Peer& peer) {
      peer.write("220 old.test\r\n");
      if (peer.read_line() != "EHLO " + name) return;
      peer.write("502 command not implemented\r\n");
      if (peer.read_line() != "HELO " + name) return;
      peer.write("250-old.test\r\n250 STARTTLS\r\n");
      // Takes the MAIL FROM line. Had the client believed the STARTTLS line in the HELO reply, its
      // next command would be STARTTLS and the transcript below would not match.
      peer.read_line();
      if (refuses_mail) {
        peer.write("530 Must issue a STARTTLS command first\r\n");
        peer.read_line();
        return;
      }
      // MAIL FROM has been read already, so here each reply goes out before the next line is read.
      // The last turn writes the 354 and reads the first header line; the rest of the message is
      // left for read_until.
      for (const char* reply : {"250 ok", "251 User not local; will forward", "250 ok", "354 go"}) {
        peer.write(std::string(reply) + "\r\n");
        peer.read_line();
      }
      if (peer.read_until("\r\n.\r\n")) peer.write("250 queued\r\n");
      peer.read_line();
    });
    net::SmtpResult result =
        net::send_mail({"a@x", "s", "b", "r@y, q@y"}, "127.0.0.1", server.port());
    std::string sent = server.transcript();
    // Cuts the transcript where the message begins. "MAIL FROM:" does not match, as the search
    // respects case. After a refusal there is no "From: ", find returns npos, and the whole
    // transcript, QUIT included, is compared.
    EXPECT_EQ(sent.substr(0, sent.find("From: ")),
              "EHLO " + name + "\r\nHELO " + name + "\r\nMAIL FROM:<a@x>\r\n" +
                  (refuses_mail ? "QUIT\r\n" : "RCPT TO:<r@y>\r\nRCPT TO:<q@y>\r\nDATA\r\n"));
    if (refuses_mail) {
      EXPECT_EQ(result.outcome, net::SmtpOutcome::rejected);
      EXPECT_EQ(result.reason,
                "server answered 530 Must issue a STARTTLS command first to MAIL FROM; the server "
                "refused EHLO, so no STARTTLS or AUTH was possible");
    } else {
      EXPECT_EQ(result.outcome, net::SmtpOutcome::delivered) << result.reason;
    }
  }
}

// The checks must come before the connection is opened: every case expects -1, the exact error
// text, and a server that saw no client at all.
TEST(SmtpDelivery, BrokenHeadersAndEnvelopesSendNothing) {
  struct Case {
    const char *sender, *subject, *recipient, *reason;
  } cases[] = {
      {"a@x\r\nRCPT TO:<evil@z>", "s", "r@y", "eMail: the sender holds a line break"},
      {"a@x", "s\nBcc: evil@z", "r@y", "eMail: the subject holds a line break"},
      {"a@x", "s", "r@y\rDATA", "eMail: the recipient holds a line break"},
      // Without a recipient the server would get DATA for a message that goes nowhere.
      {"a@x", "s", "", "eMail: the message has no recipient"},
      {"a@x", "s", " , <>", "eMail: the message has no recipient"},
      // What would end the address early and pass the rest as parameters of the command.
      {"a@b.c> BODY=8BITMIME", "s", "r@y", "eMail: the sender's address is not one address"},
      {"Al <a@x", "s", "r@y", "eMail: the sender's address is not one address"},
      {"a@x", "s", "r@y, <q@y NOTIFY=NEVER>", "eMail: a recipient's address is not one address"},
      {"a@x", "s", "x y@z", "eMail: a recipient's address is not one address"},
      {"a@x", "s", "<b@example.org>>", "eMail: a recipient's address is not one address"},
      {"Al <a@x> b@y", "s", "r@y", "eMail: the sender's address is not one address"},
  };
  for (const Case& c : cases) {
    ScriptServer server([](Peer& peer) { peer.write("220 hi\r\n"); }, 300);
    EXPECT_EQ(eMail(c.sender, c.subject, "body", "127.0.0.1", server.port(), c.recipient), -1);
    EXPECT_STREQ(GetLastErrorText(), c.reason);
    EXPECT_FALSE(server.connected());
  }
  ScriptServer server([](Peer& peer) { peer.write("220 hi\r\n"); }, 300);
  // 65536 more than a real port: cut down to 16 bits it would be the listening server's own port,
  // as 105536 becomes 40000. The number must therefore be checked before it is narrowed, or the
  // client would connect.
  EXPECT_EQ(net::send_mail({"a@x", "s", "b", "r@y"}, "127.0.0.1", 65536 + server.port()).outcome,
            net::SmtpOutcome::refused);
  EXPECT_FALSE(server.connected());
}

TEST(SmtpDelivery, EndsOnAnAbsentClosingOrSilentServer) {
  uint16_t closed_port = 0;
  // Listening first and closing at once yields a port number on which nothing listens any more, so
  // the connection is refused.
  close(vondrel::test::listen_on(INADDR_LOOPBACK, &closed_port));
  EXPECT_EQ(net::send_mail({"a@x", "s", "b", "r@y"}, "127.0.0.1", closed_port).outcome,
            net::SmtpOutcome::unreachable);
  // The .invalid domain is reserved and never resolves, so this reaches the failure of the name
  // lookup and not that of the connection.
  EXPECT_EQ(net::send_mail({"a@x", "s", "b", "r@y"}, "no-such-host.invalid", 25).outcome,
            net::SmtpOutcome::unreachable);

  ScriptServer hangs_up([](Peer& peer) { peer.hang_up(); });
  net::SmtpResult result = net::send_mail({"a@x", "s", "b", "r@y"}, "127.0.0.1", hangs_up.port());
  EXPECT_EQ(result.outcome, net::SmtpOutcome::rejected);
  EXPECT_EQ(result.reason, "the server closed the connection before its greeting");

  // A greeting that never ends its line: the wait gives up after its 10 seconds.
  ScriptServer silent([](Peer& peer) {
    peer.write("220 still typing");
    // Longer than the client's 10 seconds, so it is the client that gives up and not the server
    // that hangs up.
    peer.wait_for_close(15000);
  });
  int64_t start = now_ms();
  result = net::send_mail({"a@x", "s", "b", "r@y"}, "127.0.0.1", silent.port());
  int64_t took = now_ms() - start;
  EXPECT_EQ(result.outcome, net::SmtpOutcome::rejected);
  EXPECT_EQ(result.reason, "no greeting within 10 s");
  // The lower bound leaves 100 ms for differences between clocks and rounding; the upper one shows
  // that the limit is not waited out twice.
  EXPECT_GE(took, 9900);
  EXPECT_LT(took, 12000);
}

TEST(SmtpDelivery, EndsWhenTheServerStopsReadingTheMessage) {
  // Shared between the server's thread and the test, hence atomic. Both are declared before the
  // server so that they outlive it and the lambda that refers to them.
  std::atomic<int64_t> stalled_at{0};
  std::atomic<bool> client_ended{false};
  ScriptServer stops_reading([&](Peer& peer) {
    peer.write("220 hi\r\n");
    for (const char* reply : {"250 ok", "250 ok", "250 ok", "354 go"}) {
      peer.read_line();
      peer.write(std::string(reply) + "\r\n");
    }
    // Taken just after the 354, when the server stops reading. The time measured from here
    // includes filling the socket buffers, which comes on top of the 10 seconds.
    stalled_at = now_ms();
    // The connection stays open, unread, until the client has given up.
    for (int64_t end = now_ms() + 30'000; !client_ended && now_ms() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  // More than the socket buffers hold, so the client's sends stall.
  std::string body(40 << 20, 'b');
  net::SmtpResult result =
      net::send_mail({"a@x", "s", body, "r@y"}, "127.0.0.1", stops_reading.port());
  int64_t took = now_ms() - stalled_at;
  // Set only after the time was taken; it releases the server's loop, which would otherwise keep
  // the connection open for the rest of its 30 seconds.
  client_ended = true;
  EXPECT_EQ(result.outcome, net::SmtpOutcome::rejected);
  EXPECT_EQ(result.reason, "the server took no data for 10 s");
  EXPECT_GE(took, 9900);
  EXPECT_LT(took, 13000);
}

TEST(SmtpDelivery, ASlowReaderThatKeepsReadingIsNoStall) {
  // A server that takes 16 KiB every 20 ms. The kernel wakes a writer only once a third of its
  // send buffer (grown to megabytes by then) is free, which takes this reader seconds, longer than
  // the dialogue's limit; the bytes it reads meanwhile are progress all the same.
  uint16_t port = 0;
  int listener = vondrel::test::listen_on(INADDR_LOOPBACK, &port);
  std::atomic<bool> sent{false};
  std::thread reader([&] {
    // Waits at most 5 seconds for the client. Without one fd stays -1, both uses below are skipped
    // and the thread ends, so join cannot hang.
    int fd = vondrel::test::readable(listener, 5000) ? accept(listener, nullptr, nullptr) : -1;
    std::vector<char> buffer(16 << 10);
    while (fd >= 0 && recv(fd, buffer.data(), buffer.size(), 0) > 0) {
      // Once the client has sent everything the pauses stop, and the reader drains what is left in
      // the buffers at full speed.
      if (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (fd >= 0) close(fd);
  });
  net::Failure why;
  std::unique_ptr<net::Connection> connection =
      net::Connection::open("127.0.0.1", port, 5000, net::Security::plain, &why);
  ASSERT_TRUE(connection) << why.reason;
  net::CommandDialogue dialogue(*connection, 500);
  // 5 MiB in pieces of at most 16 KiB are at least 320 reads, or more than 6 seconds with the
  // pauses, against a limit of 500 ms. The send can succeed only if the limit starts anew with
  // progress.
  EXPECT_TRUE(dialogue.send(std::string(5 << 20, 'm'))) << dialogue.failure().reason;
  sent = true;
  // The order matters: closing the connection lets recv return 0 and end the reader, so a join
  // before it would wait forever. The listener is closed last because the thread uses it to
  // accept.
  connection.reset();
  reader.join();
  close(listener);
}

namespace {

// A netrc file of the test's, named by $NETRC while the object lives.
class NetrcFile {
 public:
  explicit NetrcFile(const std::string& text,
                     std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write) {
    // The temporary stream is closed at the end of the statement, so the text is written before
    // the permissions change; with a read-only mode set first, an ordinary user could not open the
    // file for writing.
    std::ofstream(path()) << text;
    std::filesystem::permissions(path(), mode);
    const char* saved = std::getenv("NETRC");
    // Copied, because setenv may invalidate the pointer that getenv returned. The optional keeps a
    // variable that was not set apart from one set to an empty string.
    saved_ = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("NETRC", path().c_str(), 1);
  }
  // Puts NETRC back before the members are destroyed, so the variable no longer names the file
  // when its folder goes away.
  ~NetrcFile() {
    if (saved_)
      setenv("NETRC", saved_->c_str(), 1);
    else
      unsetenv("NETRC");
  }
  std::string path() const { return folder_ / "netrc"; }

 private:
  TempFolder folder_;
  std::optional<std::string> saved_;
};

// Whether the file holds `text` within 10 s: exim delivers once the dialogue has ended.
bool comes_to_hold(const std::string& path, const std::string& text) {
  for (int64_t end = now_ms() + 10'000; now_ms() < end;) {
    if (read_file(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

// Runs one exim with several netrc files. The first login must succeed under STARTTLS; the later
// cases each fail in their own way, and the reason must tell a wrong password from a login that
// was not used.
TEST(SmtpAuth, LogsInToEximFromNetrcOnlyUnderTls) {
  const vondrel::test::TestCertificates* certificates = vondrel::test::TestCertificates::get();
  ASSERT_TRUE(certificates);
  certificates->trust();
  vondrel::test::EximServer exim({certificates->loopback.certificate, certificates->loopback.key});
  ASSERT_NE(exim.port(), 0);
  const net::MailRecord mail{"a@x", "Signed in", "over STARTTLS", "b@y"};
  {
    // The right entry stands between one for another host and a default, is spread over several
    // lines and has a quoted password with a space. Picking a wrong entry or splitting the
    // password would fail the login.
    NetrcFile netrc(
        "machine other.test login bob password nope\n"
        "machine 127.0.0.1\n  login ann\n  password \"pa ss\"\ndefault login x\n");
    net::SmtpResult result = net::send_mail(mail, "127.0.0.1", exim.port());
    EXPECT_EQ(result.outcome, net::SmtpOutcome::delivered) << result.reason;
  }
  // Delivery happens after the dialogue, so this wait comes before the log is searched.
  EXPECT_TRUE(comes_to_hold(exim.mailbox(), "Subject: Signed in")) << exim.log();
  // In exim's log "esmtpsa" marks a message received by ESMTP with both TLS and authentication,
  // and the A= field names the authenticator and the login.
  EXPECT_NE(exim.log().find("P=esmtpsa"), std::string::npos) << exim.log();
  EXPECT_NE(exim.log().find("A=plain:ann"), std::string::npos) << exim.log();

  struct Case {
    std::string netrc;
    std::filesystem::perms mode;
    std::string reason;  // after "server answered "
    // A refused login must be told apart by its code: EACCES for the 535 to AUTH, EIO where the
    // server refused a later command.
    int code;            // a refused login, or a command's refusal
  } cases[] = {
      {"machine 127.0.0.1 login ann password wrong", std::filesystem::perms::owner_read,
       "535 Incorrect authentication data to AUTH", EACCES},
      // Passwords that others may read are no secret: such a file is not used.
      {"machine 127.0.0.1 login ann password \"pa ss\"",
       std::filesystem::perms::owner_read | std::filesystem::perms::others_read,
       "550 Authentication required to RCPT TO; <netrc> may be read by others than its owner, "
       "so its logins are not used",
       EIO},
      {"machine elsewhere login ann password \"pa ss\"", std::filesystem::perms::owner_read,
       "550 Authentication required to RCPT TO", EIO},
  };
  for (const Case& c : cases) {
    NetrcFile netrc(c.netrc, c.mode);
    net::SmtpResult result = net::send_mail(mail, "127.0.0.1", exim.port());
    EXPECT_EQ(result.outcome, net::SmtpOutcome::rejected);
    // The file lies in a temporary folder whose name differs from run to run, so its path is
    // replaced by a fixed word. Reasons that do not name the file pass through unchanged.
    EXPECT_EQ(std::regex_replace(result.reason, std::regex(netrc.path()), "<netrc>"),
              "server answered " + c.reason);
    EXPECT_EQ(result.code, c.code);
  }
}

TEST(SmtpAuth, NeverSendsALoginInClearText) {
  NetrcFile netrc("default login ann password \"pa ss\"\n");
  // exim without STARTTLS that offers AUTH all the same: the login is not sent, and the refusal
  // that follows says why.
  vondrel::test::EximServer::Options options;
  options.auth_in_clear = true;
  vondrel::test::EximServer exim(options);
  net::SmtpResult result = net::send_mail({"a@x", "s", "b", "r@y"}, "127.0.0.1", exim.port());
  EXPECT_EQ(result.outcome, net::SmtpOutcome::rejected);
  EXPECT_EQ(result.reason,
            "server answered 550 Authentication required to RCPT TO; the netrc login for "
            "127.0.0.1 is not sent without TLS");
  EXPECT_EQ(exim.log().find("A="), std::string::npos) << exim.log();

  // A server that offers AUTH in clear text but takes mail without it still gets the message.
  ScriptServer server([](Peer& peer) {
    peer.write("220 hi\r\n");
    peer.read_line();
    peer.write("250-mail.test\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n");
    // Three replies, for MAIL FROM, RCPT TO and DATA. A client that sent AUTH would be one step
    // off and its line would show in the transcript.
    for (const char* reply : {"250 ok", "250 ok", "354 go"}) {
      peer.read_line();
      peer.write(std::string(reply) + "\r\n");
    }
    if (peer.read_until("\r\n.\r\n")) peer.write("250 queued\r\n");
    peer.read_line();
  });
  result = net::send_mail({"a@x", "s", "b", "r@y"}, "127.0.0.1", server.port());
  EXPECT_EQ(result.outcome, net::SmtpOutcome::delivered) << result.reason;
  EXPECT_EQ(server.transcript().find("AUTH"), std::string::npos) << server.transcript();
}

// exim records the name the client greets it with: the host's full name, which also ends the
// Message-ID. The resolver's local domain is set for the test as resolv.conf's "domain" line
// would set it.
TEST(SmtpDelivery, GreetsEximWithTheHostsFullName) {
  char host[256] = {};
  // The array is zeroed and its last byte is withheld from gethostname, so the name stays
  // terminated even if it is cut short.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  std::string full_name = host;
  if (full_name.find('.') == std::string::npos) {
    // Needed only when the host's name has no dot: a host called "box" is then expected to greet
    // as "box.example.test". It must be set before client_name() is asked.
    setenv("LOCALDOMAIN", "example.test", 1);
    full_name += ".example.test";
  }
  EXPECT_EQ(net::client_name(), full_name);
  const vondrel::test::TestCertificates* certificates = vondrel::test::TestCertificates::get();
  ASSERT_TRUE(certificates);
  certificates->trust();
  vondrel::test::EximServer exim({certificates->loopback.certificate, certificates->loopback.key});
  ASSERT_NE(exim.port(), 0);
  NetrcFile netrc("machine 127.0.0.1 login ann password \"pa ss\"\n");
  net::SmtpResult result = net::send_mail({"a@x", "Named", "b", "b@y"}, "127.0.0.1", exim.port());
  EXPECT_EQ(result.outcome, net::SmtpOutcome::delivered) << result.reason;
  // exim notes the greeting name in the header it adds to the delivered mail, so the mailbox shows
  // what the server received and not what the client meant to send.
  EXPECT_TRUE(comes_to_hold(exim.mailbox(), "(helo=" + full_name + ")")) << exim.log();
  EXPECT_NE(read_file(exim.mailbox()).find("@" + full_name + ">\n"), std::string::npos)
      << read_file(exim.mailbox());
  unsetenv("LOCALDOMAIN");
}

// The server offers LOGIN in lower case and beside another mechanism, so the client must compare
// names without regard to case and choose the one it can use. TLS is on from the first byte, which
// permits sending the login.
TEST(SmtpAuth, LoginMechanismUnderImplicitTls) {
  const vondrel::test::TestCertificates* certificates = vondrel::test::TestCertificates::get();
  ASSERT_TRUE(certificates);
  certificates->trust();
  NetrcFile netrc("machine 127.0.0.1 login ann password \"pa ss\"\n");
  ScriptServer::Options options;
  options.tls_certificate = certificates->loopback.certificate;
  options.tls_key = certificates->loopback.key;
  ScriptServer server(
      [](Peer& peer) {
        peer.write("220 hi\r\n");
        peer.read_line();
        peer.write("250-mail.test\r\n250 AUTH CRAM-MD5 login\r\n");
        // The first three replies answer AUTH LOGIN, the user name and the password, which this
        // mechanism sends on lines of their own; the rest answer MAIL FROM, RCPT TO and DATA.
        for (const char* reply : {"334 VXNlcm5hbWU6", "334 UGFzc3dvcmQ6", "235 welcome", "250 ok",
                                  "250 ok", "354 go"}) {
          peer.read_line();
          peer.write(std::string(reply) + "\r\n");
        }
        if (peer.read_until("\r\n.\r\n")) peer.write("250 queued\r\n");
        peer.read_line();
      },
      options);
  net::SmtpResult result =
      net::send_mail({"a@x", "s", "b", "r@y"}, "127.0.0.1", server.port(), net::SmtpTls::implicit);
  EXPECT_EQ(result.outcome, net::SmtpOutcome::delivered) << result.reason;
  // Checks only the start of the transcript, up to MAIL FROM: the login must be complete before
  // the first mail command.
  EXPECT_EQ(
      server.transcript().rfind("EHLO " + net::client_name() +
                                    "\r\nAUTH LOGIN\r\nYW5u\r\ncGEgc3M=\r\nMAIL FROM:<a@x>\r\n",
                                0),
      0u)
      << server.transcript();
}

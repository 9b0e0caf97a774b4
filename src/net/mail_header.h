// SPDX-License-Identifier: MIT
// The header fields of a mail message whose texts come from the caller: the subject and the
// mailbox lists of From and To, in the form that strict servers and every mail reader take.
// Texts that are not plain ASCII become base64 encoded words (RFC 2047) in the message's charset,
// and long fields are folded onto continuation lines (RFC 5322: lines of at most 78 characters
// where the text allows, never more than 998).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vondrel::net {

// The subject as it goes on the "Subject: " line. Printable ASCII stays as it is, folded before
// white space where a line would pass 78 characters. Encoded words take the place of the text
// when it holds other bytes, when it holds "=?" (a reader would decode what only looks like an
// encoded word), or when a run without white space is too long for a line of 998 characters.
// Encoded words hold at most 75 characters, never split a UTF-8 character and go on folded lines
// of at most 76 characters.
std::string encoded_subject(std::string_view subject, std::string_view charset);

// A mailbox list as it goes on a "From: " or "To: " line: the display name of each mailbox that
// holds bytes other than printable ASCII (or "=?") becomes encoded words, with the address in
// angle brackets kept as it is; the mailboxes are separated by ", " and folded onto lines of at
// most 78 characters between them. A list that needs none of this stays exactly as given.
// `column` is where the list starts on its line.
std::string encoded_mailboxes(std::string_view mailboxes, std::string_view charset,
                              std::size_t column);

// The mailboxes of a list separated by commas, untrimmed (a comma inside double quotes or angle
// brackets belongs to its mailbox).
std::vector<std::string_view> split_mailboxes(std::string_view mailboxes);

}  // namespace vondrel::net

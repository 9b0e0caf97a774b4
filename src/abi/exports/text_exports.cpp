// SPDX-License-Identifier: MIT
#include "abi/call.h"
#include "text/text_functions.h"
#include "vondrel.h"

using namespace vondrel;

// Offers the text functions to C callers as thin forwards. Counts, positions and tests return
// int32_t through abi::value_call, while built strings return through abi::text_call. Arguments
// pass in their declared order, with no checks or adjustments here.
VONDREL_API int32_t CountStr(const char* s, const char* pattern) {
  return abi::value_call(text::count_str, s, pattern);
}
VONDREL_API int32_t CountStrings(const char* s, const char* pattern) {
  return abi::value_call(text::count_strings, s, pattern);
}
// `start` is not shifted here, so its base and range are those of text::find_str.
VONDREL_API int32_t FindStr(const char* s, const char* pattern, int32_t start) {
  return abi::value_call(text::find_str, s, pattern, start);
}
VONDREL_API int32_t FindStringReverse(const char* s, const char* pattern) {
  return abi::value_call(text::find_string_reverse, s, pattern);
}

VONDREL_API const char* InsertStr(const char* s, const char* insertion, int32_t position) {
  return abi::text_call(text::insert_str, s, insertion, position);
}
VONDREL_API const char* LsetStr(const char* s, int32_t width, const char* fill) {
  return abi::text_call(text::lset_str, s, width, fill);
}
VONDREL_API const char* MidStr(const char* s, int32_t position, const char* replacement) {
  return abi::text_call(text::mid_str, s, position, replacement);
}
VONDREL_API const char* RemoveStr(const char* s, const char* pattern) {
  return abi::text_call(text::remove_str, s, pattern);
}
VONDREL_API const char* ReverseStr(const char* s) { return abi::text_call(text::reverse_str, s); }
VONDREL_API const char* StrField(const char* s, int32_t index, const char* separator) {
  return abi::text_call(text::str_field, s, index, separator);
}
// Takes the number as text, so no integer type limits its range or digits at this boundary.
VONDREL_API const char* FormatNumber(const char* number) {
  return abi::text_call(text::format_number, number);
}

VONDREL_API int32_t IsNumeric(const char* s) { return abi::value_call(text::is_numeric, s); }
// The result has no length beside it: a caller reading it as a C string stops at the first zero
// byte.
VONDREL_API const char* HexToString(const char* hex) {
  return abi::text_call(text::hex_to_string, hex);
}
VONDREL_API const char* StringToHex(const char* s) {
  return abi::text_call(text::string_to_hex, s);
}
VONDREL_API const char* Bin2BinStr(int32_t value) {
  return abi::text_call(text::bin2bin_str, value);
}

// The comma matters: once expanded and passed on to another macro, this counts as two arguments, ~
// and VONDREL_SECOND_NAME.
#define VONDREL_SECOND_NAMES_OF_text ~, VONDREL_SECOND_NAME
#include "abi/second_names.inc"

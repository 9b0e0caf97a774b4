// SPDX-License-Identifier: MIT
#include "abi/call.h"
#include "crypto/base64_text.h"
#include "crypto/digest.h"
#include "crypto/text_cipher.h"
#include "vondrel.h"

using namespace vondrel;

VONDREL_API const char* MD5(const char* text) {
  return abi::text_call(crypto::md5_text, text::TerminatedText(text));
}
VONDREL_API const char* SHA1Print(const char* text) {
  return abi::text_call(crypto::sha1_text, text::TerminatedText(text));
}
VONDREL_API const char* CRC32String(const char* text) {
  return abi::text_call(crypto::crc32_text, text);
}
VONDREL_API const char* CRC32FileName(const char* path) {
  return abi::text_call(crypto::crc32_file_text, path);
}
VONDREL_API const char* EncodeBase64(const char* text) {
  return abi::text_call(crypto::encode_base64_text, text);
}
VONDREL_API const char* DecodeBase64(const char* base64) {
  return abi::text_call(crypto::decode_base64_text, base64);
}
VONDREL_API const char* BlowFishCrypt(const char* text, const char* key) {
  return abi::text_call(crypto::blowfish_crypt, text, key);
}
VONDREL_API const char* BlowFishDeCrypt(const char* envelope, const char* key) {
  return abi::text_call(crypto::blowfish_decrypt_text, envelope, key);
}

#define VONDREL_SECOND_NAMES_OF_crypto ~, VONDREL_SECOND_NAME
#include "abi/second_names.inc"

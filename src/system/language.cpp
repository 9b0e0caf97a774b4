// SPDX-License-Identifier: MIT
// The user's default language, named as the primary language identifiers of the Windows
// language tables are named.
#include <array>

#include "base/text/ascii.h"
#include "platform/system_info.h"
#include "system/system_queries.h"

namespace vondrel::system {

namespace {

struct Language {
  int32_t id;
  std::string_view name;
  std::string_view code;  // the language part of a locale name (ISO 639)
};

constexpr std::array<Language, 16> kLanguages{{
    {0x09, "LANG_ENGLISH", "en"},
    {0x01, "LANG_ARABIC", "ar"},
    {0x36, "LANG_AFRIKAANS", "af"},
    {0x1C, "LANG_ALBANIAN", "sq"},
    {0x84, "LANG_ALSATIAN", "gsw"},
    {0x5E, "LANG_AMHARIC", "am"},
    {0x2B, "LANG_ARMENIAN", "hy"},
    {0x4D, "LANG_ASSAMESE", "as"},
    {0x2C, "LANG_AZERI", "az"},
    {0x6D, "LANG_BASHKIR", "ba"},
    {0x2D, "LANG_BASQUE", "eu"},
    {0x23, "LANG_BELARUSIAN", "be"},
    {0x45, "LANG_BENGALI", "bn"},
    {0x1A, "LANG_BOSNIAN", "bs"},
    {0x04, "LANG_CHINESE", "zh"},
    {0x0C, "LANG_FRENCH", "fr"},
}};

}  // namespace

int32_t primary_language(std::string_view locale) {
  // "language[_territory][.codeset][@modifier]"; the C and POSIX locales name no language.
  std::string_view code = locale.substr(0, locale.find_first_of("_.@"));
  for (const auto& lang : kLanguages) {
    if (text::equal_ignoring_case(code, lang.code)) return lang.id;
  }
  return -1;
}

std::string_view language_name(int32_t primary) {
  for (const auto& lang : kLanguages)
    if (lang.id == primary) return lang.name;
  return {};
}

void default_language(Output& out) {
  out.append(language_name(primary_language(platform::messages_locale())));
}

}  // namespace vondrel::system

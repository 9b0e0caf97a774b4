// SPDX-License-Identifier: MIT
// Values the library shows that are chosen in one place.
#pragma once

namespace vondrel::settings {

inline constexpr const char* kAboutTitle = "Vondrel v1.0";
inline constexpr const char* kWebPage = "https://vondrel.dev";

}  // namespace vondrel::settings

// SPDX-License-Identifier: MIT
// Month/day/year date texts and Julian day numbers on the proleptic Gregorian calendar.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/call/output.h"

namespace vondrel::calendar {

// The fields of a date text read at fixed places: month from characters 1-2, day from 4-5,
// year from 7-10; the separators between them are never looked at.
int32_t date_text_month(std::string_view date);
int32_t date_text_day(std::string_view date);
int32_t date_text_year(std::string_view date);

// The Julian day number of a date text; years before 1583 show a notice first.
int32_t julian_day(std::string_view date);

// Appends the month-day-year text of a Julian day number.
void julian_to_date(int32_t julian, Output& out);

// Appends "month-day-year" in decimal, without leading zeros or any range check.
void mdy_text(int32_t month, int32_t day, int32_t year, Output& out);

// 1 when the date text comes back byte for byte from the round trip through its day number.
int32_t check_date(std::string_view date);

}  // namespace vondrel::calendar

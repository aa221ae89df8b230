// Text formatting.
//
// Format is printf formatting into a std::string (the conversions and their meaning are those of
// printf: "%f" gives six decimals, "%.2f" two, "%d" an int, "%lld" a long long); the decimal
// separator is always "." whatever the process or thread locale. A format the C library
// rejects raises ENestError.
//
// FormatDateTime writes a local time (the time zone of the process) after a pattern whose
// tokens are "yyyy" (four-digit year), "mm" (month), "dd" (day), "hh" (hour, 00 to 23), "nn"
// (minutes) and "ss" (seconds), each but the year two digits; every other character stands for
// itself. "mm" is always the month. The time defaults to the process clock's UnixSeconds.
// DecodeLocalTime splits a time into its local calendar fields. DaysFromCivil counts the days
// from 1970-01-01 to a proleptic Gregorian date (negative before it); IsLeapYear is that
// calendar's rule.
//
// FillFirstInt fills a message template that comes from the parameters (so it is data, never a
// printf format): the first "%d" becomes the decimal number, every "%%" becomes "%", and every
// other character, another "%d" or any other conversion included, is copied as text. A template
// without "%d" comes back with only its "%%" folded.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace quorvan {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

std::string FillFirstInt(const std::string& Template, std::int64_t Value);

struct TLocalDateTime {
  int Year = 1970, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
};

TLocalDateTime DecodeLocalTime(std::int64_t unixSeconds);
bool IsLeapYear(int y);
std::int64_t DaysFromCivil(std::int64_t y, int m, int d);
std::string FormatDateTime(const std::string& pattern, std::int64_t unixSeconds);
std::string FormatDateTime(const std::string& pattern);

}  // namespace quorvan

/*
 * Turns values into text and converts between Unix time and calendar fields. Format hands its
 * arguments to FormatV, which does the printf work under a per-thread "C" locale. The date pattern
 * writer takes its fields from DecodeLocalTime and copies whatever is not a token. Apart from one
 * locale object, created once and kept, nothing here is shared between calls.
 */
#include "platform/rtl/Format.h"

#include <clocale>
#include <cstdio>
#include <ctime>
#include <locale.h>

#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

// Switches the calling thread to the "C" locale for its lifetime.
class TCLocaleScope {
 public:
  TCLocaleScope() {
    // Created on first use and never freed. Should newlocale fail, FOld stays null, the thread
    // keeps its own locale and the destructor restores nothing.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (cLocale) FOld = ::uselocale(cLocale);
  }
  ~TCLocaleScope() {
    if (FOld) ::uselocale(FOld);
  }
  TCLocaleScope(const TCLocaleScope&) = delete;
  TCLocaleScope& operator=(const TCLocaleScope&) = delete;

 private:
  locale_t FOld = static_cast<locale_t>(0);
};

void AppendTwo(std::string& out, int v) {
  out += static_cast<char>('0' + (v / 10) % 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

std::string FormatV(const char* format, va_list args) {
  if (!format) return std::string();
  TCLocaleScope cLocale;
  char buf[512];
  va_list copy;
  // The first pass uses up the copy, which leaves args intact for a second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(buf, sizeof buf, format, copy);
  va_end(copy);
  if (n < 0) throw ENestError(std::string("[Error] Format: invalid format \"") + format + "\"");
  // n leaves out the terminating null: 511 characters still fit in buf, while 512 need the second
  // pass into a string of exact size.
  if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
  std::string out(static_cast<std::size_t>(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

std::string FillFirstInt(const std::string& Template, std::int64_t Value) {
  std::string out;
  out.reserve(Template.size() + 20);
  bool filled = false;
  for (std::size_t i = 0; i < Template.size(); ++i) {
    const char c = Template[i];
    if (c == '%' && i + 1 < Template.size()) {
      const char next = Template[i + 1];
      // Both characters are consumed together, so "%%d" gives the text "%d" and does not count as
      // the placeholder.
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (next == 'd' && !filled) {
        out += std::to_string(Value);
        filled = true;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  try {
    std::string out = FormatV(format, args);
    va_end(args);
    return out;
  } catch (...) {
    va_end(args);
    throw;
  }
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before. 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
  // 135080 - 719468 = 0.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years: -1 gives era -1 and yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

TLocalDateTime DecodeLocalTime(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  TLocalDateTime r;
  // A time that cannot be converted comes back as the defaults, 1970-01-01 00:00:00.
  if (!::localtime_r(&t, &tm)) return r;
  r.Year = tm.tm_year + 1900;
  r.Month = tm.tm_mon + 1;
  r.Day = tm.tm_mday;
  r.Hour = tm.tm_hour;
  r.Minute = tm.tm_min;
  r.Second = tm.tm_sec;
  return r;
}

std::string FormatDateTime(const std::string& pattern, std::int64_t unixSeconds) {
  const TLocalDateTime d = DecodeLocalTime(unixSeconds);
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    // compare stops at the end of the pattern, so a single trailing "m" matches no token and is
    // copied.
    auto at = [&](const char* token) { return pattern.compare(i, 2, token) == 0; };
    if (pattern.compare(i, 4, "yyyy") == 0) {
      char year[16];
      std::snprintf(year, sizeof year, "%04d", d.Year);
      out += year;
      i += 4;
    } else if (at("mm")) {
      AppendTwo(out, d.Month);
      i += 2;
    } else if (at("dd")) {
      AppendTwo(out, d.Day);
      i += 2;
    } else if (at("hh")) {
      AppendTwo(out, d.Hour);
      i += 2;
    } else if (at("nn")) {
      AppendTwo(out, d.Minute);
      i += 2;
    } else if (at("ss")) {
      AppendTwo(out, d.Second);
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

std::string FormatDateTime(const std::string& pattern) { return FormatDateTime(pattern, Clock().UnixSeconds()); }

}  // namespace quorvan

/*
 * Makes date-times from the clock, from given fields or from PDF date text, and formats them as
 * text. A DateTime holds plain fields next to the offset of their zone, and formatting prints
 * those fields as they stand, without converting between zones. The clock and local paths both go
 * through the C library's tm, which supplies the offset; withOffset stores what it is given,
 * without normalising.
 */
#include "app/base/pdf_date.h"

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/base/logger.h"

namespace vellora {
namespace {

DateTime fromTm(const tm& t) {
  DateTime dt;
  // tm counts years from 1900 and months from 0, so March 2026 is held as 126 and 2.
  dt.year = t.tm_year + 1900;
  dt.month = t.tm_mon + 1;
  dt.day = t.tm_mday;
  dt.hour = t.tm_hour;
  dt.minute = t.tm_min;
  dt.second = t.tm_sec;
  // tm_gmtoff is in seconds east of UTC: 7200 becomes 120 minutes, and zones west of it are
  // negative.
  dt.utcOffsetMinutes = static_cast<int>(t.tm_gmtoff / 60);
  return dt;
}

}  // namespace

DateTime DateTime::now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  localtime_r(&tv.tv_sec, &local);
  DateTime dt = fromTm(local);
  // The microseconds of the second are split in two: 7008 gives 7 milliseconds and 8 microseconds.
  dt.millisecond = static_cast<int>(tv.tv_usec / 1000);
  dt.microsecond = static_cast<int>(tv.tv_usec % 1000);
  return dt;
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime decide from the zone's rules whether summer time applies; 0 would take the
  // fields as standard time and shift summer hours.
  t.tm_isdst = -1;
  mktime(&t);  // normalises the fields and fills the zone offset
  return fromTm(t);
}

DateTime DateTime::withOffset(int year, int month, int day, int hour, int minute, int second, int utcOffsetMinutes) {
  DateTime dt{year, month, day, hour, minute, second};
  dt.utcOffsetMinutes = utcOffsetMinutes;
  return dt;
}

std::string DateTime::toStandardString() const {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour, minute, second,
                millisecond);
  std::string text(buffer);
  if (microsecond != 0) {
    std::snprintf(buffer, sizeof buffer, "%03d", microsecond);
    text += buffer;
  }
  return text;
}

std::string PDFDate::toPDFDate(const DateTime& dt) {
  // The sign is printed on its own, so hours and minutes come from the absolute value: -210 gives
  // "-03'30", where dividing the negative number would put a second minus before the minutes.
  const int offset = std::abs(dt.utcOffsetMinutes);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "D:%04d%02d%02d%02d%02d%02d%c%02d'%02d", dt.year, dt.month, dt.day, dt.hour,
                dt.minute, dt.second, dt.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return buffer;
}

std::optional<DateTime> PDFDate::tryParsePDFDate(std::string_view text) {
  // The first "D:" followed by the twelve digits of year to minute, anywhere in the text.
  constexpr std::size_t kDigits = 12;
  for (std::size_t at = text.find("D:"); at != std::string_view::npos; at = text.find("D:", at + 1)) {
    const std::string_view digits = text.substr(at + 2, kDigits);
    // Any later "D:" would have even fewer characters after it, so the search can stop.
    if (digits.size() < kDigits) break;
    bool allDigits = true;
    for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
    if (!allDigits) continue;
    auto field = [&](std::size_t from, std::size_t length) {
      int value = 0;
      for (char c : digits.substr(from, length)) value = value * 10 + (c - '0');
      return value;
    };
    // Reading ends at the minute, so the second stays 0. Fields out of range carry over in local:
    // month 13 of 2026 becomes January 2027.
    return DateTime::local(field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2));
  }
  Logger::warn("Invalid PDF Date: " + std::string(text));
  return std::nullopt;
}

std::string PDFDate::toShortString(const DateTime& dt) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d", dt.year, dt.month, dt.day, dt.hour, dt.minute);
  return buffer;
}

// The first ten characters are the date, as long as the year fits in four digits.
std::string PDFDate::date(const DateTime& dt) { return toShortString(dt).substr(0, 10); }

}  // namespace vellora

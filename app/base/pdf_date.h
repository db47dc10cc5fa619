// Date-times with their zone offset, and the PDF date text ("D:YYYYMMDDHHmmSS+HH'mm").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellora {

struct DateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int millisecond = 0, microsecond = 0;
  int utcOffsetMinutes = 0;  // of the zone the fields are in

  static DateTime now();
  // Local time; fields out of range carry over (month 13 is January of the next year).
  static DateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  // Fields as given, in a zone with that offset from UTC.
  static DateTime withOffset(int year, int month, int day, int hour, int minute, int second, int utcOffsetMinutes);

  // "2026-03-04 05:06:07.008" (and three more digits when there are microseconds).
  std::string toStandardString() const;
};

namespace PDFDate {
std::string toPDFDate(const DateTime& dt);
// The first "D:" followed by year to minute anywhere in the text, as a local time.
std::optional<DateTime> tryParsePDFDate(std::string_view text);
// "2026-03-04 05:06"
std::string toShortString(const DateTime& dt);
// "2026-03-04"
std::string date(const DateTime& dt);
}  // namespace PDFDate

}  // namespace vellora

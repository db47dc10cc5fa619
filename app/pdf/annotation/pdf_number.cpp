#include "app/pdf/annotation/pdf_number.h"

#include <charconv>
#include <cmath>

namespace vellora {

std::string pdfNumberText(double value) {
  if (!std::isfinite(value)) return "0.0";
  if (value == 0) return "0.0";  // -0.0 too: a sign on zero means nothing to a reader
  // The widest fixed form of a double is 309 integer digits or 1074 decimals.
  char buffer[1100];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, error == std::errc() ? end : buffer);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace vellora

// Numbers as PDF strings and content streams hold them: PDF syntax has no exponent, and the
// engine and the stored appearances expect a fractional part.
#pragma once

#include <string>

namespace vellora {

// The shortest decimal text that reads back to the same double, always with a fractional part and
// never with an exponent: 14 is "14.0", 1e-7 is "0.0000001". A value that is not finite has no PDF
// form and is written "0.0".
std::string pdfNumberText(double value);

}  // namespace vellora

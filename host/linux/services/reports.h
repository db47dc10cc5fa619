// What the crash reports need of the module (the last opened document) and the review prompt, which
// has no counterpart on this desktop.
#pragma once

#include <string>

namespace gui {

// The document the module last reported as opened (gui::SetLastPDFDocumentURL), kept across runs;
// "" before any.
std::string GetLastPDFDocumentURL();

// Where it is kept: "$XDG_STATE_HOME/vellora/last-document".
std::string LastPDFDocumentFile();

}  // namespace gui

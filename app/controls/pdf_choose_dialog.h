// Choosing PDF files for a tool: the window's open panel, then the password of every encrypted
// file, asked until the engine accepts it.
#pragma once

#include <vector>

#include "app/base/uri.h"
#include "toolkit/base/future.h"

namespace vellora {

// The chosen files in the panel's order, each with the password that opens it (empty for files
// that need none). An accepted password is also tried on the files still waiting, so a password
// shared by several files is asked once. Empty when the panel or any password prompt is
// cancelled, or when the window goes away meanwhile.
ui::Future<std::vector<URI>> showPDFChooseDialog(bool allowsMultipleSelection = false);

}  // namespace vellora

// Thumbnail jobs drawn with MuPDF: the document is opened when the job is made (main thread) and
// the page drawn, darkened when asked, and written as PNG on the worker.
#pragma once

#include <memory>
#include <string>

#include "host/gui/thumb_task.h"

namespace gui {

// Null when the file cannot be opened as a document. A "file://" URL is read as its path.
std::unique_ptr<ThumbTask> CreatePDFThumbTask(const std::string& url, const std::string& password);

}  // namespace gui

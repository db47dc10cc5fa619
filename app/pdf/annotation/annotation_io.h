// The summary of a document's annotations, page by page, as an HTML page, a Markdown file or a
// plain text file. The whole summary is made in memory and written under a temporary name beside
// the target, which it replaces only once complete.
#pragma once

#include <memory>
#include <string>

#include "app/base/logger.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/future.h"

namespace vellora {

class Document;

class AnnotationIO : public ui::ChangeNotifier, public Logging {
public:
  explicit AnnotationIO(Document& document) : _document(document) {}
  ~AnnotationIO() override { *_alive = false; }
  AnnotationIO(const AnnotationIO&) = delete;
  AnnotationIO& operator=(const AnnotationIO&) = delete;

  // Writes the summary in `format` ("html", "markdown" or "text") to `path`; true when the file
  // was written whole. A failure (an unknown format, a write error) is reported, leaves any file
  // at `path` as it was and no other behind. Listeners hear of every entry and of the end.
  ui::Future<bool> exportSummary(std::string format, std::string path);

private:
  static ui::Future<bool> run(AnnotationIO* self, std::shared_ptr<bool> alive, std::string format, std::string path);

  Document& _document;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora

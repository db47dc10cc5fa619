// The document tab as the tab model sees it: one open PDF document in a tab. The document
// workspace derives from it; `DocumentTabFactory` is how the tab model makes one, and the
// module's start-up chooses the factory (app/workspace/document_tab_factory.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/tabs/tab_data.h"

namespace vellora {

class ActionWorkspace;

class DocumentTab : public TabData {
public:
  std::string type() const override { return "workspace"; }
  // The document's location; empty for a new document that was never saved.
  virtual std::string url() const = 0;
  // What the application's commands reach of this tab; null while it offers none.
  virtual ActionWorkspace* actionWorkspace() { return nullptr; }
  std::string toString() const override { return TabData::toString() + " " + url(); }

  // A document tab opens its document the first time it is selected.
  void _didSelect() override;
};

using DocumentTabRef = std::shared_ptr<DocumentTab>;

// The "url" of a saved document entry; none, after the warning, when it is missing, empty or not
// a text (the entry is then skipped).
std::optional<std::string> documentTabURLOf(const ui::Json& entry);

struct DocumentTabFactory {
  // A tab for the file at `url`, with an empty password.
  std::function<DocumentTabRef(const std::string& url)> withURL;
  // A tab restored from its saved entry; null (after a warning) when the entry names no file.
  std::function<DocumentTabRef(const ui::Json& entry)> fromJSON;
  // A tab for a new document made from `inputs` (a document-new intent's inputs).
  std::function<DocumentTabRef(const ui::Json& inputs)> withNewDocumentInput;
};

}  // namespace vellora

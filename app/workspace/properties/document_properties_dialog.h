// The document's properties: facts about its file (name, size), its dates and making programs, and
// the four information entries a user may change (title, author, subject, keywords). The changed
// entries go to the engine when the dialog closes; a refusal is reported on the window.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/base/pdf_date.h"
#include "toolkit/base/future.h"
#include "toolkit/base/json.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class Editor;

struct DocumentPropertiesDialogProps {
  Editor* editor = nullptr;  // outlives the dialog
  // Told as the dialog goes away: the changed entries, none when nothing changed or it never got
  // its entries.
  std::function<void(std::optional<ui::Json> changed)> onGone;
  ui::Key key;
};

class DocumentPropertiesDialog final : public ui::StatefulWidget {
public:
  static constexpr double kWidth = 480;
  static constexpr double kHeight = 480;
  static const ui::Key titleFieldKey, authorFieldKey, subjectFieldKey, keywordsFieldKey, closeKey;
  // The read-only rows: name, size, created, modified, creator and producer.
  static const ui::Key nameKey, sizeKey, createdKey, modifiedKey, creatorKey, producerKey;

  explicit DocumentPropertiesDialog(DocumentPropertiesDialogProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const DocumentPropertiesDialogProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// "2024-03-05 14:07:00.000" for a PDF date; the empty text for none.
std::string documentDateText(const std::optional<DateTime>& date);

// Opens the dialog over the navigator of `context`; completes once the dialog has closed and the
// engine has answered the changes, if any.
ui::Future<void> showDocumentPropertiesDialogDialog(Editor& editor, const ui::BuildContext& context);
// The same over the window's root view; nothing while the window has none.
ui::Future<void> showDocumentPropertiesDialogDialog(Editor& editor);

}  // namespace vellora

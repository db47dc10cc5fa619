// The go-to-page dialog: a page number field starting at the most visible page; submitting a
// number moves the document view to that page and closes the dialog, text that is no number
// leaves it open.
#pragma once

#include <any>
#include <functional>
#include <optional>
#include <string>

#include "app/pdf/viewport.h"
#include "toolkit/base/future.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class Editor;

struct GotoPageDialogProps {
  Editor* editor = nullptr;  // outlives the dialog
  ui::Key key;
};

class GotoPageDialog final : public ui::StatefulWidget {
public:
  static constexpr double kWidth = 380;
  static constexpr double kHeight = 300;
  static const ui::Key fieldKey;
  static const ui::Key goKey;
  static const ui::Key closeKey;

  explicit GotoPageDialog(GotoPageDialogProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const GotoPageDialogProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// Shows the dialog over the navigator of `context`; it never answers a destination.
ui::Future<std::optional<Destination>> showGotoPageDialogDialog(Editor& editor, const ui::BuildContext& context);
// The same over the window's root view; nothing while the window has none.
ui::Future<std::optional<Destination>> showGotoPageDialogDialog(Editor& editor);

// The small round button at the right end of a dialog's header: it closes the dialog.
ui::WidgetRef dialogCloseButton(std::function<void()> onPressed, ui::Key key);

// The destination a dialog was closed with; none when closed without one.
ui::Future<std::optional<Destination>> destinationOf(ui::Future<std::any> closed);

// The whole text as a decimal integer; none for anything else.
std::optional<int> parsePageNumber(const std::string& text);

}  // namespace vellora

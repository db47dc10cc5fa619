/*
 * Turns a typed page number into a jump of the document view. Enter in the field and the go button
 * both end in _submitPageIndex, which parses the text, moves the viewport and closes the dialog.
 * Numbers on screen count from one and viewport indices from zero, so one is added when the field
 * is filled and taken off on submit. The show functions pass the untyped result of the dialog
 * through destinationOf. That function, parsePageNumber and dialogCloseButton do not depend on
 * this dialog, and the page locator uses them too.
 */
#include "app/workspace/arena/goto/goto_page_dialog.h"

#include <any>
#include <charconv>

#include "app/controls/my_button.h"
#include "app/controls/my_dialog.h"
#include "app/l10n/localizations_widget.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/theme/svg_icon.h"
#include "app/window/application_window.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/ink_well.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {

const ui::Key GotoPageDialog::fieldKey = ui::ValueKey(std::string("GotoPageDialog.field"));
const ui::Key GotoPageDialog::goKey = ui::ValueKey(std::string("GotoPageDialog.go"));
const ui::Key GotoPageDialog::closeKey = ui::ValueKey(std::string("GotoPageDialog.close"));

namespace {

constexpr double kPageFontSize = 18;

// Holds only the text being typed; page count and position are read from the editor when needed.
class GotoPageDialogState final : public ui::State<GotoPageDialog> {
  ui::TextEditingController _controller;
  std::unique_ptr<AppLocalizations> _fallbackTexts;

  // The pointer is null by default and followed without a check, so the dialog must be created
  // with an editor, as showGotoPageDialogDialog does.
  Editor& editor() const { return *widget().props.editor; }

  int pageCount() const { return static_cast<int>(editor().document().pages().size()); }

  void initState() override {
    // An editor may have no viewport yet; the field then starts at 1. With index 4 most visible it
    // starts at 5.
    PDFViewport* viewport = editor().viewport();
    // Digits take one byte each, so the string's byte size below also serves as the end of the
    // selection.
    const std::string current = std::to_string((viewport ? viewport->mostVisiblePage() : 0) + 1);
    // Selected whole, so that typing replaces it.
    _controller.setValue({.text = ui::TextEditingValue::fromUtf8(current).text,
                          .selection = {0, static_cast<int>(current.size())}});
  }

  // Pops without a value, which destinationOf turns into none. The mounted test keeps a late or
  // second call from popping after the dialog has left the tree.
  void close() {
    if (mounted()) ui::Navigator::pop(context());
  }

  void _submitPageIndex() {
    // "12" gives 12 and so index 11. The parser does not look at the page count, so "0" is passed
    // on as index -1.
    const std::optional<int> number = parsePageNumber(_controller.text());
    if (!number) return;
    // The viewport refuses an index outside the document with its own warning.
    if (PDFViewport* viewport = editor().viewport()) viewport->goToPage(*number - 1);
    // Reached for any integer, even if there is no viewport or the index was refused; only
    // unparsable text keeps the dialog open.
    close();
  }

  ui::WidgetRef _header() {
    return ui::Padding({.padding = ui::EdgeInsets::all(8),
                        .child = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::end,
                                          .children = {dialogCloseButton([this] { close(); }, GotoPageDialog::closeKey)}})});
  }

  ui::WidgetRef _editField() {
    return ui::SizedBox({.width = 68,
                         .height = 28,
                         .child = ui::TextField({.controller = &_controller,
                                                 .style = {.fontSize = kPageFontSize},
                                                 .textAlign = ui::TextAlign::center,
                                                 .autofocus = true,
                                                 .padding = ui::EdgeInsets::symmetric(4, 0),
                                                 .onSubmitted = [this](const std::string&) { _submitPageIndex(); },
                                                 .key = GotoPageDialog::fieldKey})});
  }

  // The button takes the same path as Enter in the field, so both accept and reject the same
  // texts.
  ui::WidgetRef _buttonArea(const AppLocalizations& t) {
    return ui::make<MyButton>(MyButtonProps{.onPressed = [this] { _submitPageIndex(); },
                                            .active = true,
                                            .debugLabel = "goto_page_go",
                                            .label = std::string(t.go()),
                                            .key = GotoPageDialog::goKey});
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const AppLocalizations& t = textsOf(context, _fallbackTexts);
    ui::WidgetRef row = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center,
                                 .children = {_editField(), ui::SizedBox({.width = 8}),
                                              ui::Text("/ " + std::to_string(pageCount()),
                                                       {.style = {.fontSize = kPageFontSize}})}});
    ui::WidgetRef box = ui::SizedBox(
        {.width = 220,
         .height = 160,
         .child = ui::Column({.mainAxisAlignment = ui::MainAxisAlignment::spaceEvenly, .children = {row, _buttonArea(t)}})});
    // Every key passes on, so that Escape reaches the dialog frame and the rest the field.
    return ui::Focus({.onKeyEvent = [](ui::FocusNode&, const ui::KeyEvent&) { return ui::KeyEventResult::ignored; },
                      .debugLabel = "GotoPageDialogFocus",
                      .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                           .children = {_header(), ui::Expanded({.child = ui::Center({.child = box})})}})});
  }
};

}  // namespace

// Takes the future by value, so that it lives in the coroutine until the dialog closes.
ui::Future<std::optional<Destination>> destinationOf(ui::Future<std::any> closed) {
  const std::any value = co_await std::move(closed);
  // The pointer form of any_cast answers null for an empty value or another type instead of
  // throwing, so closing without a result simply gives none.
  if (const auto* destination = std::any_cast<Destination>(&value)) co_return *destination;
  co_return std::nullopt;
}

std::unique_ptr<ui::StateBase> GotoPageDialog::createState() const { return std::make_unique<GotoPageDialogState>(); }

// Shared by dialogs. It cannot take the focus, so pressing it does not pull the focus out of a
// text field; the radius of 12 is half of the 24 side and makes the ink round.
ui::WidgetRef dialogCloseButton(std::function<void()> onPressed, ui::Key key) {
  return ui::SizedBox({.width = 24,
                       .height = 24,
                       .child = ui::make<ui::InkWell>(ui::InkWellProps{.onTap = std::move(onPressed),
                                             .canRequestFocus = false,
                                             .borderRadius = ui::BorderRadius::circular(12),
                                             .child = ui::Center({.child = SimpleSVGIcon("arrow-right-1", 16)}),
                                             .key = std::move(key)})});
}

std::optional<int> parsePageNumber(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars skips no spaces and takes no plus sign, and reports a number too large for int as
  // an error. It stops at the first character that does not fit, so "12a" is caught by at != end.
  // "007" gives 7 and "-3" gives -3; the range is left to the caller.
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

// The wait ends when the dialog closes, and the jump has been made by then. The editor is passed
// on as a pointer and must live that long.
ui::Future<std::optional<Destination>> showGotoPageDialogDialog(Editor& editor, const ui::BuildContext& context) {
  return destinationOf(showMyDialog(ui::make<GotoPageDialog>(GotoPageDialogProps{.editor = &editor}), context,
                                    {.canAutoFocus = false, .height = GotoPageDialog::kHeight, .width = GotoPageDialog::kWidth}));
}

ui::Future<std::optional<Destination>> showGotoPageDialogDialog(Editor& editor) {
  // Answers with a finished future, so a caller can wait in the same way whether or not the dialog
  // could be shown; the overlay is asked for only after this test.
  if (!win().isContextReady()) return ui::Future<std::optional<Destination>>::value(std::nullopt);
  return showGotoPageDialogDialog(editor, win().overlay().context());
}

}  // namespace vellora

/*
 * Builds the panel of a selected note: colour, copy and delete buttons, a comment field, and the
 * author and date beneath it. The comment is edited in a text controller and reaches the note when
 * Escape is pressed, when the focus leaves, when the panel is handed another note or when it is
 * disposed. These routes all end in submit, which drops writes that would change nothing or repeat
 * the last one.
 */
#include <cstdio>
#include <optional>
#include <utility>

#include "app/controls/measure_size.h"
#include "app/pdf/annotation/annotation_note.h"
#include "app/pdf/editor.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/workspace/arena/floatingbar/floatingbar_parts.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {

// Year, month and day padded with zeros, so 7 March 2024 reads "2024-03-07": ten characters and
// the terminator, within the buffer. A note without a date gives an empty text.
std::string noteDateText(const AnnotationNote& note) {
  const std::optional<DateTime> date = note.dateTime();
  if (!date) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date->year, date->month, date->day);
  return text;
}

AnnotationNoteFloatingbar::AnnotationNoteFloatingbar(AnnotationNote& note, Editor& editor)
    : Floatingbar(note, ui::ValueKey("AnnotationNoteFloatingbar/" + std::to_string(note.id()))), note(note), editor(editor) {}

namespace {

// attach and detach frame the time a note is being edited: attach loads its text, detach saves and
// clears it. They must come in pairs, or one note's text would end up in another.
class AnnotationNoteFloatingbarState final : public ui::State<AnnotationNoteFloatingbar> {
protected:
  void initState() override { attach(widget().note); }

  void didUpdateWidget(const AnnotationNoteFloatingbar& old) override {
    // A rebuild with the same note must not reload the field, or text typed but not yet submitted
    // would be lost.
    if (&old.note == &widget().note) return;
    // The old note is saved before the new one is attached, since attach overwrites the
    // controller's text.
    detach(old.note);
    attach(widget().note);
  }

  void dispose() override {
    // Saves what is still in the field, for a bar that closes without the focus having left it
    // first.
    detach(widget().note);
    _subscription.cancel();
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    // Asked before the call below, which gets _subscribed by reference and may change it. The
    // field built further down and submit both rely on the answer.
    if (!_subscribed) _measuring = isMeasuring(context);
    subscribeUnlessMeasuring(context, widget().note, _subscription, _subscribed, [this] {
      if (mounted()) setState({});
    });
    const ThemeEx& ex = ThemeEx::of(context);
    const ui::TextStyle faint{.fontSize = 12, .color = ex.tertiaryTextColor};
    AnnotationNote& note = widget().note;
    return ui::SizedBox(
        {.width = AnnotationNoteFloatingbar::kWidth,
         .height = AnnotationNoteFloatingbar::kHeight,
         .child = ui::Column(
             {.children = {ui::SizedBox({.height = 8}), buildToolbar(context), ui::SizedBox({.height = 8}),
                           ui::Expanded({.child = buildCommentWidget(context)}),
                           ui::SizedBox({.height = 42,
                                         .child = ui::Padding(
                                             {.padding = ui::EdgeInsets::symmetric(16, 0),
                                              .child = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::spaceBetween,
                                                                .children = {ui::Text(note.author(), {.style = faint}),
                                                                             ui::Text(noteDateText(note),
                                                                                      {.style = faint})}})})})}})});
  }

private:
  ui::WidgetRef buildToolbar(ui::BuildContext& context) {
    AnnotationNote& note = widget().note;
    Editor& editor = widget().editor;
    std::vector<ui::WidgetRef> children = quickColorButtons(note.attributes());
    children.push_back(paletteButton(context, note.attributes(), "annotation_note_floatingbar_color"));
    // Copy and delete act on different things: copy takes the editor's selection, delete this
    // note.
    for (ui::WidgetRef& button : copyAndDeleteButtons(editor, note)) children.push_back(std::move(button));
    return ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center, .children = std::move(children)});
  }

  ui::WidgetRef buildCommentWidget(ui::BuildContext& context) {
    const ThemeData& theme = Theme::of(context);
    ui::WidgetRef field = ui::make<ui::TextFieldWidget>(ui::TextFieldProps{
        .controller = &_controller,
        .maxLines = 1000,
        .autofocus = _autofocus && !_measuring,
        .borderColor = ui::Colors::transparent,
        .focusedBorderColor = ui::Colors::transparent,
        .fillColor = ui::Colors::transparent,
        .key = AnnotationNoteFloatingbar::commentKey()});
    return ui::FocusScope(
        {.onKeyEvent = [this](ui::FocusNode&, const ui::KeyEvent& event) {
           // Only the press of Escape is taken; its release and all other keys go on to the field
           // and beyond.
           if (event.type != ui::KeyEventType::down || event.logicalKey != ui::LogicalKeyboardKey::escape)
             return ui::KeyEventResult::ignored;
           // Submitted before the selection is cleared, because clearing it can take this bar and
           // its text away.
           submit(widget().note);
           ui::unawaited(widget().editor.clearSelection());
           return ui::KeyEventResult::handled;
         },
         .onFocusChange = [this](bool hasFocus) {
           if (!hasFocus) submit(widget().note);
         },
         .debugLabel = "AnnotationNoteComment",
         .child = ui::Container({.padding = ui::EdgeInsets::symmetric(8, 0),
                                 .decoration = ui::BoxDecoration{.color = theme.primaryColorLight,
                                                                 .borderRadius = ui::BorderRadius::circular(4)},
                                 .height = 220,
                                 .child = std::move(field)})});
  }

  void attach(AnnotationNote& note) {
    _controller.setText(note.contents().value_or(""));
    // Only a note without text takes the focus by itself, ready for typing; one with a comment is
    // shown without starting an edit.
    _autofocus = _controller.text().empty();
  }
  // The order matters: cleared first, the field would submit an empty text and wipe the note's
  // comment.
  void detach(AnnotationNote& note) {
    submit(note);
    _controller.clear();
  }
  // A bar built only to be measured never writes; nor does anyone into a deleted note.
  // The note learns its new contents only from the engine's reply: a second write of the same text
  // before it (Escape, then the focus leaving) is skipped.
  void submit(AnnotationNote& note) {
    if (_measuring || note.deleted) return;
    const std::string text = _controller.text();
    // With "a" stored and "b" typed, Escape writes "b"; when the focus then leaves, the note may
    // still report "a", but the remembered pair matches and nothing is written twice.
    if (_submitted && _submitted->first == &note && _submitted->second == text) return;
    // A note without contents counts as empty, so opening and leaving it untouched writes nothing.
    if (note.contents().value_or("") == text) return;
    _submitted = {&note, text};
    note.setContents(text);
  }

  ui::TextEditingController _controller;
  // The last note and text written. The pointer is only compared, never followed, so it may
  // outlive its note.
  std::optional<std::pair<const AnnotationNote*, std::string>> _submitted;
  bool _autofocus = false;
  bool _measuring = false;
  ui::Subscription _subscription;
  bool _subscribed = false;
};

}  // namespace

std::unique_ptr<ui::StateBase> AnnotationNoteFloatingbar::createState() const {
  return std::make_unique<AnnotationNoteFloatingbarState>();
}

}  // namespace vellora

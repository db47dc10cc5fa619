/*
 * Shows a document's metadata in a dialog and writes back what the user edited. The state asks the
 * engine for the entries when it is created and shows its rows once the reply has been handled.
 * Nothing is saved while typing: when the state is disposed, it compares each editable text with
 * the one first read and hands the differences to onGone. That completes the future writeChanges
 * waits on, which then posts the changes and shows an alert if the engine refuses them. The
 * request therefore runs after the dialog has gone and needs the editor to be still there.
 */
#include "app/workspace/properties/document_properties_dialog.h"

#include <any>
#include <array>
#include <filesystem>
#include <system_error>

#include "app/base/file_util.h"
#include "app/base/logger.h"
#include "app/controls/my_dialog.h"
#include "app/l10n/localizations_widget.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_channel.h"
#include "app/theme/theme_ex.h"
#include "app/window/application_window.h"
#include "app/workspace/arena/goto/goto_page_dialog.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {

const ui::Key DocumentPropertiesDialog::titleFieldKey = ui::ValueKey(std::string("DocumentPropertiesDialog.title"));
const ui::Key DocumentPropertiesDialog::authorFieldKey = ui::ValueKey(std::string("DocumentPropertiesDialog.author"));
const ui::Key DocumentPropertiesDialog::subjectFieldKey = ui::ValueKey(std::string("DocumentPropertiesDialog.subject"));
const ui::Key DocumentPropertiesDialog::keywordsFieldKey =
    ui::ValueKey(std::string("DocumentPropertiesDialog.keywords"));
const ui::Key DocumentPropertiesDialog::closeKey = ui::ValueKey(std::string("DocumentPropertiesDialog.close"));
const ui::Key DocumentPropertiesDialog::nameKey = ui::ValueKey(std::string("DocumentPropertiesDialog.name"));
const ui::Key DocumentPropertiesDialog::sizeKey = ui::ValueKey(std::string("DocumentPropertiesDialog.size"));
const ui::Key DocumentPropertiesDialog::createdKey = ui::ValueKey(std::string("DocumentPropertiesDialog.created"));
const ui::Key DocumentPropertiesDialog::modifiedKey = ui::ValueKey(std::string("DocumentPropertiesDialog.modified"));
const ui::Key DocumentPropertiesDialog::creatorKey = ui::ValueKey(std::string("DocumentPropertiesDialog.creator"));
const ui::Key DocumentPropertiesDialog::producerKey = ui::ValueKey(std::string("DocumentPropertiesDialog.producer"));

namespace {

// The entry names requested from the engine. The same spellings are used in fill and in _entries
// to look values up in the reply and, for edited entries, to send them back, so they have to stay
// in step.
const char* const kMetaKeys[] = {"Title", "Author", "Creator", "Producer", "Subject", "Keywords", "CreationDate", "ModDate"};

// A missing entry and one that isn't a string both become the empty text, so an absent title looks
// the same as an empty one and leaving it blank doesn't count as a change.
std::string textEntry(const ui::Json& entries, const char* key) {
  const ui::Json& value = entries[key];
  return value.isString() ? value.asString() : std::string();
}

// A missing entry gives no date, which documentDateText later turns into an empty row.
std::optional<DateTime> dateEntry(const ui::Json& entries, const char* key) {
  const ui::Json& value = entries[key];
  if (!value.isString()) return std::nullopt;
  return PDFDate::tryParsePDFDate(value.asString());
}

// The error_code overload reports failure without throwing, so a file that is gone or can't be
// read counts as 0 bytes and the dialog still opens.
std::int64_t fileLength(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

// An editable entry: its key, what was first read and the field's text.
struct EditableEntry {
  explicit EditableEntry(const char* name) : key(name) {}
  // Not owned: the pointer must refer to text that outlives the state, as the string literals in
  // _entries do.
  const char* key;
  // The baseline dispose compares with. Only fill sets it, together with the controller's text, so
  // the two are equal until the user types.
  std::string initial;
  ui::TextEditingController controller;
};

// Lives from the opening of the dialog until its route has finished leaving. The controllers
// belong to the state and the text fields only point at them, so typed text can still be read in
// dispose.
class DocumentPropertiesDialogState final : public ui::State<DocumentPropertiesDialog> {
  std::string _name;
  std::string _fileSize;
  std::optional<DateTime> _created, _modified;
  std::string _creator, _producer;
  // Title, Author, Subject and Keywords, in the order they are compared.
  std::array<EditableEntry, 4> _entries{
      {EditableEntry{"Title"}, EditableEntry{"Author"}, EditableEntry{"Subject"}, EditableEntry{"Keywords"}}};
  // Name, size, created, modified, creator and producer, as selectable texts.
  std::array<ui::TextEditingController, 6> _facts;
  // Set once the reply has been handled. It gates both the rows in build and the comparison in
  // dispose, so a dialog closed while still waiting reports no changes.
  bool _ready = false;
  std::unique_ptr<AppLocalizations> _fallbackTexts;
  // Shared with the fill coroutine, which may resume after this object is destroyed. The flag has
  // to live outside the object, because reading a member to find out would already touch freed
  // memory.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  Editor& editor() const { return *widget().props.editor; }

  // Starts the request without waiting for it, so the first build comes before the reply and shows
  // the title bar alone. The coroutine gets its own reference to the flag.
  void initState() override { ui::unawaited(fill(this, _alive)); }

  // The flag is taken by value so that the coroutine's frame keeps it alive across the wait. Up to
  // that wait self can be used freely; afterwards it may be used only once the flag has been
  // checked.
  static ui::Future<void> fill(DocumentPropertiesDialogState* self, std::shared_ptr<bool> alive) {
    const std::string path = self->editor().document().uri().url;
    self->_name = std::filesystem::path(path).filename().string();
    self->_fileSize = bytesToString(fileLength(path));
    ui::Json keys = ui::Json::array();
    for (const char* key : kMetaKeys) keys.push_back(key);
    NativeMessage reply;
    // Without a channel nothing is asked and the reply stays empty; the name and size, which don't
    // come from the engine, are shown all the same.
    if (PDFChannel* channel = self->editor().channel()) {
      ui::Future<NativeMessage> answer =
          channel->post(ui::Json::object({{"_name", "/Document.GetMetaEntries"}, {"keys", std::move(keys)}}));
      reply = co_await std::move(answer);
    }
    // Must come before the first use of self after the wait: dispose clears the flag when the
    // dialog is closed before the engine answers.
    if (!*alive) co_return;
    // A reply without an object of entries is treated as an empty one, which leaves the texts and
    // dates blank.
    const ui::Json entries = reply["entries"].isObject() ? reply["entries"] : ui::Json::object();
    self->_creator = textEntry(entries, "Creator");
    self->_producer = textEntry(entries, "Producer");
    self->_created = dateEntry(entries, "CreationDate");
    self->_modified = dateEntry(entries, "ModDate");
    for (EditableEntry& entry : self->_entries) {
      entry.initial = textEntry(entries, entry.key);
      entry.controller.setText(entry.initial);
    }
    // The order is fixed by build, which picks these texts by index: 0 is the name, 5 the
    // producer. The list must also have as many items as _facts, as the loop below runs over the
    // size of _facts.
    const std::string facts[] = {self->_name,
                                 self->_fileSize,
                                 documentDateText(self->_created),
                                 documentDateText(self->_modified),
                                 self->_creator,
                                 self->_producer};
    for (std::size_t i = 0; i < self->_facts.size(); ++i) self->_facts[i].setText(facts[i]);
    if (self->mounted()) self->setState([&] { self->_ready = true; });
  }

  // Collects the edits at the last moment the controllers exist. Clearing the flag first stops a
  // fill that is still waiting from touching this state.
  void dispose() override {
    *_alive = false;
    std::optional<ui::Json> changed;
    for (const EditableEntry& entry : _entries) {
      // Changing the title from "Report" to "Report 2" and leaving the rest gives {"Title":
      // "Report 2"}. A cleared field is sent as an empty text, and a field typed back to its first
      // value isn't sent at all.
      if (!_ready || entry.controller.text() == entry.initial) continue;
      if (!changed) changed = ui::Json::object();
      changed->set(entry.key, entry.controller.text());
    }
    // Called even when nothing changed, with no value, because the future returned to the opener
    // completes only through this call.
    if (widget().props.onGone) widget().props.onGone(std::move(changed));
  }

  void close() {
    if (mounted()) ui::Navigator::pop(context());
  }

  // Label and value share the width one to two after the gap, which lines up the columns of all
  // rows: of 440 units, 12 go to the gap, about 143 to the label and 285 to the value.
  ui::WidgetRef row(std::string_view label, ui::WidgetRef value) {
    return ui::Padding(
        {.padding = ui::EdgeInsets::symmetric(0, 3),
         .child = ui::Row({.children = {ui::Expanded({.flex = 1,
                                                      .child = ui::Text(std::string(label) + ":",
                                                                        {.textAlign = ui::TextAlign::end})}),
                                        ui::SizedBox({.width = 12}),
                                        ui::Expanded({.flex = 2, .child = std::move(value)})}})});
  }

  // Selectable but not editable.
  ui::WidgetRef fact(std::string_view label, ui::TextEditingController& value, const ui::Key& key, const ThemeEx& colors) {
    // Transparent borders and fill make the read-only field look like plain text.
    return row(label, ui::TextField({.controller = &value,
                                     .style = {.color = colors.textColor},
                                     .readOnly = true,
                                     .padding = ui::EdgeInsets::symmetric(0, 4),
                                     .borderColor = ui::Colors::transparent,
                                     .focusedBorderColor = ui::Colors::transparent,
                                     .fillColor = ui::Colors::transparent,
                                     .key = key}));
  }

  // The field writes straight into the entry's controller, so no change callback is needed:
  // dispose finds the final text there.
  ui::WidgetRef field(std::string_view label, EditableEntry& entry, const ui::Key& key, const ThemeEx& colors) {
    return row(label, ui::SizedBox({.height = 28,
                                    .child = ui::TextField({.controller = &entry.controller,
                                                            .style = {.color = colors.textColor},
                                                            .padding = ui::EdgeInsets::symmetric(6, 4),
                                                            .borderColor = colors.fieldBorderColor,
                                                            .fillColor = colors.fieldColor,
                                                            .key = key})}));
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const AppLocalizations& t = textsOf(context, _fallbackTexts);
    const ThemeEx& colors = ThemeEx::of(context);
    std::vector<ui::WidgetRef> children = {ui::Padding(
        {.padding = ui::EdgeInsets::all(8),
         .child = ui::Stack({.children = {ui::Center({.child = ui::Text(std::string(t.documentProperties()),
                                                                       {.style = {.fontSize = 15,
                                                                                  .fontWeight = ui::FontWeight::w500,
                                                                                  .color = colors.titleTextColor}})}),
                                          ui::Align({.alignment = ui::Alignment::centerRight(),
                                                     .child = dialogCloseButton([this] { close(); },
                                                                                DocumentPropertiesDialog::closeKey)})}})})};
    // Until the entries have arrived only the title bar is built, so the dialog can be closed
    // while waiting but nothing can be typed that the reply would overwrite.
    if (_ready) {
      children.push_back(ui::Padding(
          {.padding = ui::EdgeInsets::symmetric(20, 4),
           .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                .children = {fact(t.name(), _facts[0], DocumentPropertiesDialog::nameKey, colors),
                                             fact(t.size(), _facts[1], DocumentPropertiesDialog::sizeKey, colors),
                                             fact(t.createDate(), _facts[2], DocumentPropertiesDialog::createdKey, colors),
                                             fact(t.modDate(), _facts[3], DocumentPropertiesDialog::modifiedKey, colors),
                                             fact(t.creator(), _facts[4], DocumentPropertiesDialog::creatorKey, colors),
                                             fact(t.producer(), _facts[5], DocumentPropertiesDialog::producerKey, colors)}})}));
      children.push_back(ui::Container({.color = colors.panelDividerColor, .height = 1}));
      children.push_back(ui::Expanded(
          {.child = ui::Padding(
               {.padding = ui::EdgeInsets::symmetric(20, 8),
                .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                     .children = {field(t.title(), _entries[0], DocumentPropertiesDialog::titleFieldKey, colors),
                                                  field(t.author(), _entries[1], DocumentPropertiesDialog::authorFieldKey, colors),
                                                  field(t.subject(), _entries[2], DocumentPropertiesDialog::subjectFieldKey, colors),
                                                  field(t.keywords(), _entries[3],
                                                        DocumentPropertiesDialog::keywordsFieldKey, colors)}})})}));
    }
    // Takes the focus on opening but answers "ignored" to each key, so this node consumes none
    // itself.
    return ui::Focus({.autofocus = true,
                      .onKeyEvent = [](ui::FocusNode&, const ui::KeyEvent&) { return ui::KeyEventResult::ignored; },
                      .debugLabel = "DocumentPropertiesDialogFocus",
                      .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(children)})});
  }
};

// The reply is awaited after the dialog has gone, so that a refused change is never lost unseen.
ui::Future<void> writeChanges(ui::Future<std::optional<ui::Json>> gone, Editor& editor, const ui::BuildContext& context) {
  // Resumes once the dialog's state has been disposed. The editor and the context are references
  // that the coroutine doesn't copy, so both have to stay valid until the last wait below, well
  // after the dialog has closed.
  std::optional<ui::Json> changed = co_await std::move(gone);
  if (!changed) co_return;
  PDFChannel* channel = editor.channel();
  if (!channel) co_return;
  const std::string title(editor.localizations().documentProperties());
  // The channel's own failure report is turned off because a refusal is logged and shown in an
  // alert below.
  ui::Future<NativeMessage> answer =
      channel->post(ui::Json::object({{"_name", "/Document.SetMetaEntries"}, {"entries", std::move(*changed)}}),
                    PostOptions{.reportFailure = false});
  const NativeMessage reply = co_await std::move(answer);
  if (replySucceeded(reply)) co_return;
  const std::string failure = replyFailureText(reply);
  Logger::captureException(GenericError("[properties] /Document.SetMetaEntries 失败: " + failure), StackTrace::current());
  // The alert is awaited too, so the caller's future completes only after the alert's own future
  // has.
  ui::Future<std::any> alert = showAlertDialog(context, "document_properties_failed", title, failure, {});
  co_await std::move(alert);
}

}  // namespace

std::unique_ptr<ui::StateBase> DocumentPropertiesDialog::createState() const {
  return std::make_unique<DocumentPropertiesDialogState>();
}

std::string documentDateText(const std::optional<DateTime>& date) { return date ? date->toStandardString() : std::string(); }

ui::Future<void> showDocumentPropertiesDialogDialog(Editor& editor, const ui::BuildContext& context) {
  // A document that didn't open successfully gets no dialog, and the caller receives a future that
  // is already complete.
  if (!editor.success()) return ui::Future<void>::value();
  // The dialog's state goes after its route's exit, a while after the route was popped.
  ui::Completer<std::optional<ui::Json>> gone;
  ui::unawaited(showMyDialog(
      ui::make<DocumentPropertiesDialog>(DocumentPropertiesDialogProps{
          .editor = &editor,
          .onGone = [gone](std::optional<ui::Json> changed) {
            // A completer may be completed only once, so a repeated call is dropped.
            if (!gone.isCompleted()) gone.complete(std::move(changed));
          }}),
      context,
      {.canAutoFocus = false, .height = DocumentPropertiesDialog::kHeight, .width = DocumentPropertiesDialog::kWidth}));
  return writeChanges(gone.future(), editor, context);
}

ui::Future<void> showDocumentPropertiesDialogDialog(Editor& editor) {
  if (!win().isContextReady()) return ui::Future<void>::value();
  return showDocumentPropertiesDialogDialog(editor, win().overlay().context());
}

}  // namespace vellora

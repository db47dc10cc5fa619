/*
 * Runs the life of a home tool page: files enter through the choose dialog, start() drops old
 * results and calls the tool's startImpl(), and the tool ends the run with finish() or failRun().
 * finish() shows the result dialog, which calls back into saveImpl(); a successful save resets the
 * page. The waiting work sits in static coroutines that get `self` and a shared alive flag, which
 * they check after a wait before they touch the page again. _items is the list that counts; the
 * reorderable list view keeps a copy that syncList() brings up to date.
 */
#include "app/home/home_tool_frame.h"

#include <algorithm>
#include <any>
#include <filesystem>

#include "app/base/logger.h"
#include "app/base/uri.h"
#include "app/controls/container/theatre_widget.h"
#include "app/controls/my_button.h"
#include "app/controls/my_dialog.h"
#include "app/controls/pdf_choose_dialog.h"
#include "app/controls/shell_texts.h"
#include "app/home/home_mode.h"
#include "app/pdf/processor.h"
#include "app/theme/svg_icon.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/window/application_window.h"
#include "toolkit/animation/curves.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/progress_indicator.h"
#include "toolkit/widgets/scroll_position.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/text.h"

namespace vellora {

const ui::Key HomeModeState::addKey = ui::ValueKey(std::string("HomeTool.add"));
const ui::Key HomeModeState::clearKey = ui::ValueKey(std::string("HomeTool.clear"));
const ui::Key HomeModeState::startKey = ui::ValueKey(std::string("HomeTool.start"));
const ui::Key HomeModeState::cancelKey = ui::ValueKey(std::string("HomeTool.cancel"));
const ui::Key HomeModeState::progressKey = ui::ValueKey(std::string("HomeTool.progress"));
const ui::Key HomeModeState::placeholderKey = ui::ValueKey(std::string("HomeTool.placeholder"));
const ui::Key HomeModeState::errorKey = ui::ValueKey(std::string("HomeTool.error"));
// The number is the row's current position, not a mark of the file: after row 0 is removed, the
// next file's button takes over "HomeTool.remove/0".
ui::Key HomeModeState::removeKey(int index) { return ui::ValueKey("HomeTool.remove/" + std::to_string(index)); }
ui::Key HomeModeState::rowKey(int index) { return ui::ValueKey("HomeTool.row/" + std::to_string(index)); }

namespace {

constexpr double kSectionWidth = 600;
constexpr double kHeaderRowHeight = 40;
constexpr double kRowHeight = 40;
constexpr double kDialogWidth = 440;
constexpr double kDialogHeight = 260;
// The lowest value the bar shows, so that a run whose first file is not done yet does not look
// empty.
constexpr double kMinimumProgress = 0.1;
constexpr auto kScrollDelay = std::chrono::milliseconds(300);
constexpr auto kScrollDuration = std::chrono::milliseconds(1000);
const ui::Color kErrorColor{0xFFC62828};

std::string textOf(ui::BuildContext& context, std::string_view key) { return shellText(&context, key); }

ui::WidgetRef roundButton(const std::string& icon, std::optional<std::string> tooltip, std::string debugLabel,
                          bool enabled, std::function<void()> onPressed, ui::Key key) {
  // One flag drives both the half opacity and the missing handler, so a button that looks disabled
  // also has no action.
  return ui::Opacity({.opacity = enabled ? 1.0 : 0.5,
                      .child = ui::make<MyIconButton>(MyIconButtonProps{
                          .icon = SimpleSVGIcon(icon, 16),
                          .constraints = ui::BoxConstraints::tight({28, 28}),
                          .borderRadius = ui::BorderRadius::circular(14),
                          .onPressed = enabled ? std::move(onPressed) : nullptr,
                          .tooltip = std::move(tooltip),
                          .debugLabel = std::move(debugLabel),
                          .key = std::move(key),
                      })});
}

// The result dialog: the tool's message and the ways to keep the result, then "Saving..." while
// the result moves. A save that fails shows why and offers the buttons again.
struct FinishedDialogProps {
  FinishOptions options;
  // Called with the chosen folder or file, or with nothing to replace the originals. It reports a
  // failure as an exception, which doSave() catches.
  std::function<ui::Future<void>(std::optional<std::string>)> saveImpl;
};

class FinishedDialog final : public ui::StatefulWidget {
public:
  explicit FinishedDialog(FinishedDialogProps p) : props(std::move(p)) {}
  const FinishedDialogProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class FinishedDialogState final : public ui::State<FinishedDialog> {
  // Runs one save, then either closes the dialog with true or leaves it open with the reason of
  // the failure.
  static ui::Future<void> doSave(FinishedDialogState* self, std::optional<std::string> destination) {
    // Keeps this state object alive through the wait; mounted() below then tells whether the
    // dialog is still in the tree.
    std::shared_ptr<ui::StateBase> hold = self->keepAlive();
    // The earlier error goes now, so that a retry does not show the old failure beside its
    // progress.
    self->setState([self] {
      self->_saving = true;
      self->_error.clear();
    });
    // Filled in by the handlers and read after them; empty means that the save succeeded.
    std::string error;
    try {
      ui::Future<void> saved = self->widget().props.saveImpl(destination);
      co_await std::move(saved);
    } catch (const std::filesystem::filesystem_error& e) {
      // Its text names the paths, which stay out of the log.
      error = e.code() ? e.code().message() : std::string("the file system refused");
    } catch (const std::exception& e) {
      // The general handler has to come second: placed first, it would also catch the file system
      // errors and put their paths into the log.
      error = e.what();
    }
    if (!self->mounted()) co_return;
    if (!error.empty()) {
      Logger::warn("[HomeTool] saving the result failed: " + error);
      error = "The result could not be saved: " + error;
      self->setState([self, error] {
        self->_saving = false;
        self->_error = error;
      });
      co_return;
    }
    // The true travels through the navigator to answerOf() and makes doFinish() reset the page.
    ui::Navigator::pop(self->context(), std::any(true));
    // Only a save to a chosen place is shown in the file viewer; replaced originals open none.
    if (destination) win().showFileViewer(*destination);
  }

  static ui::Future<void> chooseAndSave(FinishedDialogState* self) {
    std::shared_ptr<ui::StateBase> hold = self->keepAlive();
    std::optional<std::string> destination;
    // A batch has several files to save and so asks for a folder; the other branch asks for one
    // target file.
    if (self->widget().props.options.savesToFolder) {
      ui::Future<std::vector<std::string>> chosen =
          win().showOpenPanel(OpenPanelOptions{.canChooseDirectories = true, .canChooseFiles = false});
      std::vector<std::string> folders = co_await std::move(chosen);
      if (!folders.empty()) destination = folders.front();
    } else {
      ui::Future<std::optional<std::string>> chosen = win().showSavePanel({"pdf"});
      destination = co_await std::move(chosen);
    }
    // A dismissed panel must end here: passed on, the empty destination would tell doSave() to
    // replace the originals. The other two checks cover a dialog closed, or a save started, while
    // the panel was open.
    if (!destination || !self->mounted() || self->_saving) co_return;
    co_await doSave(self, std::move(destination));
  }

  ui::WidgetRef button(ui::BuildContext& context, std::string_view labelKey, bool primary, std::string debugLabel,
                       ui::Key key, std::function<void()> onPressed) {
    return HomeButton(textOf(context, labelKey), 96, primary, true, std::move(onPressed), std::move(debugLabel),
                      std::move(key));
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const FinishOptions& options = widget().props.options;
    const ThemeEx& ex = ThemeEx::of(context);
    std::vector<ui::WidgetRef> column{ui::Spacer(),
                                      ui::Text(options.message, {.style = {.fontSize = 16, .color = ex.textColor},
                                                                 .textAlign = ui::TextAlign::center,
                                                                 .key = ui::ValueKey(std::string("FinishedDialog.message"))})};
    if (!_error.empty()) {
      column.push_back(ui::SizedBox({.height = 8}));
      column.push_back(ui::Text(_error, {.style = {.fontSize = 12, .color = kErrorColor},
                                         .textAlign = ui::TextAlign::center,
                                         .maxLines = 3,
                                         .key = ui::ValueKey(std::string("FinishedDialog.error"))}));
    }
    column.push_back(ui::Spacer());
    // Both stay built, so that the buttons are the same ones after a failed save.
    column.push_back(ui::Offstage({.offstage = !_saving,
                                   .child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                                                        .children = {ui::Text(textOf(context, "saving"),
                                                                              {.style = {.fontSize = 14, .color = ex.secondaryTextColor}}),
                                                                     ui::SizedBox({.height = 8}),
                                                                     ui::SizedBox({.width = 40,
                                                                                   .height = 40,
                                                                                   .child = _saving ? ui::make<ui::CircularProgressIndicator>()
                                                                                                    : ui::SizedBox({})})}}),
                                   .key = ui::ValueKey(std::string("FinishedDialog.saving"))}));
    std::vector<ui::WidgetRef> buttons{button(context, "cancel", false, "home_result_cancel", cancelKey(), [this] {
      // Answers false, after which doFinish() leaves the list and the results in place. While a
      // save runs, the press does nothing.
      if (mounted() && !_saving) ui::Navigator::pop(this->context(), std::any(false));
    })};
    // Without originals to replace, the one remaining button that keeps the result is labeled
    // "save" and still asks for a place.
    if (options.canReplaceOriginals) {
      buttons.push_back(button(context, "save", false, "home_result_save", saveKey(), [this] {
        if (!_saving) ui::unawaited(doSave(this, std::nullopt));
      }));
    }
    buttons.push_back(button(context, options.canReplaceOriginals ? "saveAs" : "save", true, "home_result_save_as",
                             saveAsKey(), [this] {
                               if (!_saving) ui::unawaited(chooseAndSave(this));
                             }));
    // Shown exactly when the progress part above is hidden, since both follow _saving.
    column.push_back(ui::Offstage({.offstage = _saving,
                                   .child = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center,
                                                     .children = std::move(buttons)}),
                                   .key = ui::ValueKey(std::string("FinishedDialog.buttons"))}));
    column.push_back(ui::SizedBox({.height = 24}));
    return ui::Padding({.padding = ui::EdgeInsets::symmetric(24, 0),
                        .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::center,
                                             .children = std::move(column)})});
  }

public:
  static ui::Key cancelKey() { return ui::ValueKey(std::string("FinishedDialog.cancel")); }
  static ui::Key saveKey() { return ui::ValueKey(std::string("FinishedDialog.save")); }
  static ui::Key saveAsKey() { return ui::ValueKey(std::string("FinishedDialog.saveAs")); }

private:
  bool _saving = false;
  std::string _error;
};

std::unique_ptr<ui::StateBase> FinishedDialog::createState() const { return std::make_unique<FinishedDialogState>(); }

ui::Future<bool> answerOf(ui::Future<std::any> closed) {
  const std::any value = co_await std::move(closed);
  // The pointer form of any_cast gives null for an empty or differently typed value, so a dialog
  // closed without a bool answer counts as not saved.
  const bool* saved = std::any_cast<bool>(&value);
  co_return saved && *saved;
}

}  // namespace

// Null when no home mode has this intent type.
const HomeMode* HomeModeWidget::mode() const { return getHomeModeByIntentType(intentType); }

HomeModeState::HomeModeState() = default;
HomeModeState::~HomeModeState() = default;

// The flag goes down first, so that coroutines resuming later leave the page alone.
// discardResults() is virtual and is called here, not in the destructor, where the tool's override
// would no longer run.
void HomeModeState::dispose() {
  *_alive = false;
  // A run still going on is not canceled; what it leaves is dropped with the tab.
  discardResults();
}

void HomeModeState::redraw() {
  // Coroutines get here after waits, when the page may already have left the tree; then there is
  // nothing to rebuild.
  if (mounted()) setState({});
}

void HomeModeState::setPhase(ModulePhase phase) {
  _phase = phase;
  redraw();
}

void HomeModeState::showError(std::string message) {
  // The text takes the place of the progress bar until the next start or newly added files clear
  // it.
  _error = std::move(message);
  redraw();
}

// Ends a run with an error. The log line is separate from the message, so that the caller can keep
// file paths out of the log and still name the file to the user.
void HomeModeState::failRun(const std::string& logLine, std::string message) {
  Logger::warn(logLine);
  discardResults();
  setPhase(ModulePhase::none);
  showError(std::move(message));
}

// A tool can override this to ask the user first; a false answer stops doStart() before the old
// results are dropped.
ui::Future<bool> HomeModeState::shouldStart() { co_return true; }

ui::Future<bool> HomeModeState::addItems(bool allowsMultipleSelection) {
  return doAddItems(this, _alive, allowsMultipleSelection);
}

ui::Future<bool> HomeModeState::doAddItems(HomeModeState* self, std::shared_ptr<bool> alive, bool multiple) {
  ui::Future<std::vector<URI>> choosing = showPDFChooseDialog(multiple);
  const std::vector<URI> chosen = co_await std::move(choosing);
  if (chosen.empty() || !*alive) co_return false;
  for (const URI& uri : chosen) {
    // The tool's own createItem() decides the item type, so its extra fields exist from the start.
    HomeFileItemRef item = self->createItem(uri.url);
    item->password = uri.password;
    // Compares with what this loop has added as well, so a file chosen twice in one go is listed
    // once. A file already listed keeps its item and the password stored there.
    const bool present = std::any_of(self->_items.begin(), self->_items.end(),
                                     [&](const HomeFileItemRef& other) { return other->url == item->url; });
    if (!present) self->_items.push_back(std::move(item));
  }
  self->_error.clear();
  self->syncList();
  self->redraw();
  // Not awaited: the rows appear first, and the properties follow with a redraw of their own.
  ui::unawaited(fetchProperties(self, alive));
  self->onItemsChanged();
  // True also when every chosen file was listed before; it says that files were chosen, not that
  // the list grew.
  co_return true;
}

ui::Future<void> HomeModeState::fetchProperties(HomeModeState* self, std::shared_ptr<bool> alive) {
  const Settings settings = self->settings();
  // The list may change while the answers come; each answer goes to the item it was asked for.
  const std::vector<HomeFileItemRef> items = self->_items;
  if (settings.needsFileSizes) {
    for (const HomeFileItemRef& item : items) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(item->url, ec);
      // -1 marks a size that could not be read, for instance because the file has been deleted
      // since.
      item->fileSize = ec ? -1 : static_cast<std::int64_t>(size);
    }
  }
  if (settings.needsPageCounts) {
    std::vector<ui::Future<std::int64_t>> asked;
    // The calls are all made before the first wait; the answers are then taken in list order.
    for (const HomeFileItemRef& item : items) asked.push_back(processor().getPages(URI(item->url, item->password)));
    for (std::size_t i = 0; i < asked.size(); ++i) {
      const std::int64_t pages = co_await std::move(asked[i]);
      items[i]->pageCount = pages;
    }
  }
  // The copied list holds the items, so only this redraw needs the page itself.
  if (*alive) self->redraw();
}

void HomeModeState::clearItems() {
  // A list changed in mid-run would no longer match what the run works on; removeItem() refuses
  // for the same reason.
  if (running()) return;
  _items.clear();
  syncList();
  redraw();
}

void HomeModeState::removeItem(const HomeFileItemRef& item) {
  if (running()) return;
  // Matches by pointer identity, so an item that is no longer listed changes nothing.
  std::erase(_items, item);
  syncList();
  redraw();
}

// `to` is an insertion place counted in the list before the move, from 0 to the count. For [A, B,
// C], swap(0, 2) inserts A before C, giving [A, B, A, C], and erases index 0: [B, A, C]. swap(2,
// 0) gives [C, A, B, C] and erases index 3, since the insertion in front pushed the old entry on
// by one.
void HomeModeState::swap(int from, int to) {
  const int count = static_cast<int>(_items.size());
  if (from < 0 || from >= count || to < 0 || to > count) {
    Logger::warn("[HomeTool] swap(" + std::to_string(from) + ", " + std::to_string(to) + ") outside the list of " +
                 std::to_string(count));
    return;
  }
  HomeFileItemRef moved = _items[static_cast<std::size_t>(from)];
  _items.insert(_items.begin() + to, moved);
  _items.erase(_items.begin() + (from >= to ? from + 1 : from));
  syncList();
  redraw();
}

ui::Future<void> HomeModeState::start() { return doStart(this, _alive); }

ui::Future<void> HomeModeState::doStart(HomeModeState* self, std::shared_ptr<bool> alive) {
  ui::Future<bool> asked = self->shouldStart();
  const bool agreed = co_await std::move(asked);
  if (!agreed || !*alive) co_return;
  // A result left unsaved by the previous run makes way for the new one.
  self->discardResults();
  self->_error.clear();
  // The batch tools count these flags as progress, so marks left from the previous run would start
  // the bar partly full.
  for (const HomeFileItemRef& item : self->_items) item->done = false;
  // Comes before startImpl(), because a batch run checks for the running phase before its first
  // item and would otherwise give up at once.
  self->setPhase(ModulePhase::running);
  self->startImpl();
}

void HomeModeState::cancel() {
  // The phase changes first, so that a run waking up during or after cancelImpl() already finds
  // itself over.
  setPhase(ModulePhase::none);
  cancelImpl();
}

ui::Future<void> HomeModeState::finish(FinishOptions options) { return doFinish(this, _alive, std::move(options)); }

ui::Future<void> HomeModeState::doFinish(HomeModeState* self, std::shared_ptr<bool> alive, FinishOptions options) {
  self->setPhase(ModulePhase::finished);
  // The dialog needs a context in the tree; without one the run ends here with its results
  // unsaved.
  if (!self->mounted()) co_return;
  ui::Future<bool> answer = showFinishedDialog(
      self->context(), std::move(options),
      [self, alive](std::optional<std::string> destination) -> ui::Future<void> {
        // The dialog can outlive the page. The exception reaches doSave(), which treats it as a
        // failed save.
        if (!*alive) throw ui::StateError("the tool's page is gone");
        return self->saveImpl(std::move(destination));
      });
  const bool saved = co_await std::move(answer);
  // After a canceled dialog the list and the results stay until the next start, the clear button
  // or dispose() drops them.
  if (!saved || !*alive) co_return;
  if (auto hook = win().collaborators().reviewPrompterTaskSucceeded) hook("tool");
  self->reset();
}

ui::Future<bool> HomeModeState::showFinishedDialog(const ui::BuildContext& context, FinishOptions options,
                                                   std::function<ui::Future<void>(std::optional<std::string>)> saveImpl) {
  // A click outside does not close the dialog, so the result is not given up by accident.
  return answerOf(showMyDialog(ui::make<FinishedDialog>(FinishedDialogProps{.options = std::move(options),
                                                                            .saveImpl = std::move(saveImpl)}),
                               context,
                               {.barrierDismissible = false,
                                .debugLabel = "home_result",
                                .height = kDialogHeight,
                                .width = kDialogWidth}));
}

void HomeModeState::reset() {
  // A batch still finds its files after this, since its discardResults() goes by the paths it
  // recorded, not by the list.
  _items.clear();
  discardResults();
  syncList();
  setPhase(ModulePhase::none);
  onReset();
}

void HomeModeState::onAddPressed() { ui::unawaited(addAndReveal(this, _alive)); }

ui::Future<void> HomeModeState::addAndReveal(HomeModeState* self, std::shared_ptr<bool> alive) {
  ui::Future<bool> adding = self->addItems(true);
  const bool added = co_await std::move(adding);
  if (!added || !*alive) co_return;
  // Gives the list time to be built and laid out with the new rows; before that, the end of the
  // scroll range would still be the old one.
  co_await ui::delay(kScrollDelay);
  // After the delay everything is checked anew. _list is created only for tools that allow
  // reordering, so the pages of other tools are not scrolled.
  if (!*alive || !self->mounted() || !self->_list || !self->_list->attached()) co_return;
  auto* theatre = dynamic_cast<Theatre*>(self->_list->view());
  if (!theatre || !theatre->scrollController().hasClients()) co_return;
  ui::ScrollPosition& position = theatre->scrollController().position();
  // Added files are appended, so the end of the list is where they are.
  ui::unawaited(position.animateTo(position.maxScrollExtent(), kScrollDuration, ui::Curves::easeInOut));
}

void HomeModeState::syncList() {
  // A list that is locked or in a drag must not be reloaded under the user's hand;
  // onDidEndAnimation calls here again to catch up.
  if (!_list || _list->immutable() || _list->dragging()) return;
  // Compares the item pointers and their order, so a changed size or mark causes no reload.
  if (_list->items() != _items) _list->reload(_items);
}

ui::WidgetRef HomeModeState::buildRemoveItemButton(const HomeFileItemRef& item, std::optional<int> index) {
  // The handler below keeps the item, not the index, so it removes the right file even if rows
  // have moved since the build.
  const bool enabled = item && !running();
  return ui::SizedBox({.width = 48,
                       .child = ui::Center({.child = ui::make<MyIconButton>(MyIconButtonProps{
                                                .icon = SimpleSVGIcon("bin-1", 16),
                                                .onPressed = enabled ? std::function<void()>([this, item] { removeItem(item); })
                                                                     : nullptr,
                                                .tooltip = textOf(context(), "cancel"),
                                                .debugLabel = "home_remove_item",
                                                .key = index ? removeKey(*index) : ui::Key(),
                                            })})});
}

ui::WidgetRef HomeModeState::buildInputSection(ui::BuildContext& context, HomeRowBuilder rowBuilder,
                                               InputSectionOptions options) {
  const ThemeEx& ex = ThemeEx::of(context);
  const bool light = Theme::of(context).brightness == ui::Brightness::light;
  std::vector<ui::WidgetRef> trailing;
  if (!_items.empty()) {
    // The handler also leaves the finished phase, which clearItems() alone would keep.
    trailing.push_back(roundButton("synchronize-arrow", "Clear", "home_clear_items", !running(), [this] {
      clearItems();
      discardResults();
      setPhase(ModulePhase::none);
    }, clearKey));
  }
  trailing.push_back(roundButton("common-file-text-add", std::nullopt, "home_add_items", !running(),
                                 [this] { onAddPressed(); }, addKey));
  std::vector<ui::WidgetRef> headerChildren{
      ui::Text(textOf(context, "files"), {.style = {.fontSize = 14, .fontWeight = ui::FontWeight::w600, .color = ex.titleTextColor}})};
  if (options.subLabel) {
    headerChildren.push_back(ui::SizedBox({.width = 8}));
    headerChildren.push_back(ui::Text(*options.subLabel, {.style = {.fontSize = 12, .color = ex.secondaryTextColor}}));
  }
  headerChildren.push_back(ui::Spacer());
  for (auto& button : trailing) headerChildren.push_back(std::move(button));
  ui::WidgetRef header = ui::Padding({.padding = ui::EdgeInsets::symmetric(4, 8),
                                      .child = ui::Row({.spacing = 4, .children = std::move(headerChildren)})});

  ui::WidgetRef body;
  if (_items.empty()) {
    body = ui::Center({.child = ui::Row({
                           .mainAxisSize = ui::MainAxisSize::min,
                           .spacing = 12,
                           .children = {ui::Opacity({.opacity = 0.5, .child = SimpleSVGIcon("diagram-increase", 48, ex.textColor)}),
                                        ui::Text(textOf(context, "addFiles"), {.style = {.fontSize = 18, .color = ex.textColor}})},
                           .key = placeholderKey,
                       })});
  } else {
    // rowBuilder and the line color are captured by value, as the lists may call this after
    // buildInputSection() has returned.
    auto row = [rowBuilder, line = ex.borderColor](ui::BuildContext& rowContext, std::optional<int> index,
                                                   const HomeFileItemRef& item) {
      return ui::Container({.padding = ui::EdgeInsets::symmetric(12, 0),
                            .decoration = ui::BoxDecoration{.border = ui::Border{.bottom = ui::BorderSide{.color = line}}},
                            .height = index ? kRowHeight : kHeaderRowHeight,
                            .child = rowBuilder(rowContext, index, item),
                            .key = index ? rowKey(*index) : ui::Key()});
    };
    ui::WidgetRef list;
    if (options.onReorder) {
      // Created once and kept over rebuilds, so that the controller's state outlasts a redraw.
      if (!_list) {
        _list = std::make_unique<TheatreController<HomeFileItemRef>>(
            [](const ui::Intent&) { return false; }, _items, ui::Axis::vertical, ui::Axis::vertical, nullptr,
            TheatreController<HomeFileItemRef>::Options{.canRequestFocus = false});
        _list->itemExtent = kRowHeight;
        _list->onDidEndAnimation = [this] { syncList(); };
      }
      // Set on every build: the tool's reorder action may change with its state.
      _list->onWillReorderByDragging = [this, onReorder = options.onReorder](const theatre::Position& position,
                                                                             const std::vector<HomeFileItemRef>& moved) {
        if (moved.size() != 1 || running()) return;
        // Answers the list's size for an item that is gone; the check below then ignores the drop.
        const auto at = [this](const HomeFileItemRef& item) {
          return static_cast<int>(std::find(_items.begin(), _items.end(), item) - _items.begin());
        };
        const int from = at(moved.front());
        const int anchor = at(position.item.as<HomeFileItemRef>());
        if (from >= static_cast<int>(_items.size()) || anchor >= static_cast<int>(_items.size())) return;
        // Turns the drop into the kind of insertion place that swap() takes. Row 0 dropped behind
        // row 2 gives (0, 3), dropped before it (0, 2).
        onReorder(from, position.affinity == theatre::Affinity::start ? anchor : anchor + 1);
      };
      list = UITableView<HomeFileItemRef>({.controller = _list.get(),
                                           .itemBuilder = [row](ui::BuildContext& rowContext, int index, const HomeFileItemRef& item) {
                                             return row(rowContext, index, item);
                                           }});
    } else {
      // The rows read _items by index, which is why a change of the list is followed by redraw().
      list = ui::ListView({.itemCount = static_cast<int>(_items.size()),
                           .itemBuilder = [this, row](ui::BuildContext& rowContext, int index) {
                             return row(rowContext, index, _items[static_cast<std::size_t>(index)]);
                           }});
    }
    // The header is a row without an index and with a null item; a tool's row builder must accept
    // that.
    body = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                       .children = {row(context, std::nullopt, nullptr), ui::Expanded({.child = std::move(list)})}});
  }
  ui::WidgetRef panel = ui::Container({
      .decoration = ui::BoxDecoration{.color = ex.panelColor,
                                      .border = light ? std::optional(ui::Border{.top = ui::BorderSide{.color = ex.borderColor},
                                                                                 .bottom = ui::BorderSide{.color = ex.borderColor}})
                                                      : std::nullopt},
      .child = std::move(body),
  });
  return ui::Expanded({.child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                            .children = {std::move(header), ui::Expanded({.child = std::move(panel)})}})});
}

ui::WidgetRef HomeModeState::buildSubmitSection(ui::BuildContext& context, const std::string& label, double width,
                                                ui::WidgetRef additionalButton) {
  std::vector<ui::WidgetRef> children;
  // One slot with three uses: an error comes first, then the progress bar, else a spacer that
  // keeps the buttons at the end of the row.
  if (!_error.empty()) {
    children.push_back(ui::Expanded({.child = ui::Text(_error, {.style = {.fontSize = 12, .color = kErrorColor},
                                                                .overflow = ui::TextOverflow::ellipsis,
                                                                .maxLines = 2,
                                                                .key = errorKey})}));
  } else if (running()) {
    // With the minimum of 0.1, one of twenty files done (0.05) still shows 0.1, and four of twenty
    // show 0.2.
    children.push_back(ui::Expanded({.child = ui::make<ui::LinearProgressIndicator>(ui::ProgressIndicatorProps{
                                         .value = std::max(progress(), kMinimumProgress),
                                         .color = MyButton::kActiveColor,
                                         .trackColor = ThemeEx::of(context).borderColor,
                                         .strokeWidth = 8,
                                         .key = progressKey})}));
  } else {
    children.push_back(ui::Spacer());
  }
  children.push_back(HomeButton(textOf(context, "cancel"), 76, false, running(), [this] { cancel(); }, "home_cancel", cancelKey));
  if (additionalButton) children.push_back(std::move(additionalButton));
  // While startEnabled() is false the button gets no handler but stays visible, unlike Cancel,
  // which disappears outside a run.
  children.push_back(HomeButton(label, width, true, true,
                                startEnabled() ? std::function<void()>([this] { ui::unawaited(start()); }) : nullptr,
                                "home_start", startKey));
  return ui::Padding({.padding = ui::EdgeInsets::symmetric(0, 12), .child = ui::Row({.children = std::move(children)})});
}

ui::WidgetRef HomeButton(std::string label, double width, bool primary, bool visible, std::function<void()> onPressed,
                         std::string debugLabel, ui::Key key) {
  // An empty box keeps the child's place in the row without showing a button.
  if (!visible) return ui::SizedBox({});
  return ui::make<MyButton>(MyButtonProps{.onPressed = std::move(onPressed),
                                          .active = primary,
                                          .debugLabel = std::move(debugLabel),
                                          .fontSize = 14,
                                          .height = 36,
                                          .label = std::move(label),
                                          .width = width,
                                          .key = std::move(key)});
}

// Long paths are cut with an ellipsis instead of wrapping, which suits the fixed row height.
ui::WidgetRef lvText(const std::string& text, ui::BuildContext& context, bool header, ui::TextAlign textAlign) {
  const ThemeEx& ex = ThemeEx::of(context);
  return ui::Text(text, {.style = {.fontSize = header ? 12.0 : 13.0, .color = header ? ex.secondaryTextColor : ex.textColor},
                         .textAlign = textAlign,
                         .softWrap = false,
                         .overflow = ui::TextOverflow::ellipsis,
                         .maxLines = 1});
}

// The sections go straight into the Column, which lets the Expanded from buildInputSection() take
// the height that the others leave.
ui::WidgetRef HomeSectionContainer(std::vector<ui::WidgetRef> sections) {
  return ui::Center({.child = ui::SizedBox({.width = kSectionWidth,
                                            .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                 .spacing = 12,
                                                                 .children = std::move(sections)})})});
}

}  // namespace vellora

// The frame every page of the home tab's whole-file tools stands on: the ordered input files with
// their passwords and properties, adding them through the PDF chooser, removing, clearing and
// reordering them, the run phases with start, cancel and progress, and the result dialog that
// moves what the engine wrote into the temporary folder to where the user wants it. A tool
// supplies its page body, how to run, cancel and save, and its progress.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/container/theatre_controller.h"
#include "toolkit/base/future.h"
#include "toolkit/painting/text_style.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

struct HomeMode;

struct HomeFileItem {
  explicit HomeFileItem(std::string url) : url(std::move(url)) {}
  virtual ~HomeFileItem() = default;

  std::string url;
  std::string password;  // empty when the file needs none
  std::int64_t fileSize = -1;
  std::int64_t pageCount = 0;
  bool done = false;
};
using HomeFileItemRef = std::shared_ptr<HomeFileItem>;

enum class ModulePhase { none, running, finished };

// The page of one home mode; it carries the intent type of its mode.
class HomeModeWidget : public ui::StatefulWidget {
public:
  explicit HomeModeWidget(std::string intentType, ui::Key key = {})
      : StatefulWidget(std::move(key)), intentType(std::move(intentType)) {}
  const std::string intentType;
  const HomeMode* mode() const;
};

struct FinishOptions {
  bool canReplaceOriginals = false;
  bool savesToFolder = false;
  std::string message;
};

// A row of a tool's list: (index, item) for an item, (none, null) for the header row.
using HomeRowBuilder = std::function<ui::WidgetRef(ui::BuildContext&, std::optional<int> index, const HomeFileItemRef& item)>;

struct InputSectionOptions {
  std::optional<std::string> subLabel;
  // Rows can be dragged to a new place when set: (from, to) as `swap` takes them.
  std::function<void(int from, int to)> onReorder;
};

class HomeModeState : public ui::State<HomeModeWidget> {
public:
  // Keys of the frame's controls, for tests and the view probe's users.
  static const ui::Key addKey, clearKey, startKey, cancelKey, progressKey, placeholderKey, errorKey;
  static ui::Key removeKey(int index);
  static ui::Key rowKey(int index);

  HomeModeState();
  ~HomeModeState() override;

  const std::vector<HomeFileItemRef>& items() const { return _items; }
  ModulePhase phase() const { return _phase; }
  bool running() const { return _phase == ModulePhase::running; }
  // The failure shown in the bottom bar, empty when none.
  const std::string& error() const { return _error; }
  // Whether the start button takes a press now.
  bool startEnabled() const { return canStart() && !running() && !_items.empty(); }

  // Asks for files (and the passwords of encrypted ones); whether any was chosen.
  ui::Future<bool> addItems(bool allowsMultipleSelection = true);
  void clearItems();
  void removeItem(const HomeFileItemRef& item);
  // Moves the item at `from` to the place `to` counted in the list before the move.
  void swap(int from, int to);
  ui::Future<void> start();
  void cancel();
  // Ends a run that succeeded: the result dialog, and a reset once the result was saved.
  ui::Future<void> finish(FinishOptions options);
  void reset();

  // The parts of a tool's page.
  ui::WidgetRef buildInputSection(ui::BuildContext& context, HomeRowBuilder rowBuilder, InputSectionOptions options = {});
  ui::WidgetRef buildSubmitSection(ui::BuildContext& context, const std::string& label, double width,
                                   ui::WidgetRef additionalButton = nullptr);
  ui::WidgetRef buildRemoveItemButton(const HomeFileItemRef& item, std::optional<int> index);

  // The result dialog's answer; tests and other windows' callers may wait for it.
  static ui::Future<bool> showFinishedDialog(const ui::BuildContext& context, FinishOptions options,
                                             std::function<ui::Future<void>(std::optional<std::string>)> saveImpl);

protected:
  struct Settings {
    bool needsPageCounts = false;
    bool needsFileSizes = false;
  };
  virtual Settings settings() const { return {}; }
  // The tool's extra condition for the start button.
  virtual bool canStart() const { return true; }
  virtual ui::WidgetRef buildContent(ui::BuildContext& context) = 0;
  virtual HomeFileItemRef createItem(std::string url) { return std::make_shared<HomeFileItem>(std::move(url)); }
  virtual void startImpl() = 0;
  virtual void cancelImpl() = 0;
  // Moves the results to `destination` (a file or a folder; none: over the input files). A
  // failure reaches the result dialog, which shows it.
  virtual ui::Future<void> saveImpl(std::optional<std::string> destination) = 0;
  virtual double progress() const = 0;
  virtual ui::Future<bool> shouldStart();
  virtual void onReset() {}
  virtual void onItemsChanged() {}
  // Results that will never be saved: the tool removes them from the temporary folder.
  virtual void discardResults() {}

  void dispose() override;
  ui::WidgetRef build(ui::BuildContext& context) final { return buildContent(context); }

  void redraw();
  void setPhase(ModulePhase phase);
  // A failure of the tool's run, shown in the bottom bar until the next start or added file.
  void showError(std::string message);
  // Ends a run that failed: `logLine` to the log (no paths, no passwords), its results dropped, and
  // `message` in the bottom bar.
  void failRun(const std::string& logLine, std::string message);
  // Set while the state exists; delayed steps check it.
  const std::shared_ptr<bool>& alive() const { return _alive; }

private:
  static ui::Future<bool> doAddItems(HomeModeState* self, std::shared_ptr<bool> alive, bool multiple);
  static ui::Future<void> doStart(HomeModeState* self, std::shared_ptr<bool> alive);
  static ui::Future<void> doFinish(HomeModeState* self, std::shared_ptr<bool> alive, FinishOptions options);
  static ui::Future<void> fetchProperties(HomeModeState* self, std::shared_ptr<bool> alive);
  void onAddPressed();
  static ui::Future<void> addAndReveal(HomeModeState* self, std::shared_ptr<bool> alive);
  // The list view's rows follow the items unless a drag or an animation is under way.
  void syncList();

  std::vector<HomeFileItemRef> _items;
  ModulePhase _phase = ModulePhase::none;
  std::string _error;
  std::unique_ptr<TheatreController<HomeFileItemRef>> _list;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Builders of the home pages' parts.
ui::WidgetRef HomeButton(std::string label, double width, bool primary, bool visible, std::function<void()> onPressed,
                         std::string debugLabel, ui::Key key = {});
// One cell of a row: one line cut with an ellipsis; header cells are smaller and secondary.
ui::WidgetRef lvText(const std::string& text, ui::BuildContext& context, bool header = false,
                     ui::TextAlign textAlign = ui::TextAlign::left);
ui::WidgetRef HomeSectionContainer(std::vector<ui::WidgetRef> sections);

}  // namespace vellora

/*
 * Implements the page that splits one PDF file into several, one per page or one per typed range.
 * Opening a file clears the previous one with its results and requests a cover picture. On submit,
 * shouldStart() checks the typed text and turns the chosen option into engine ranges in _ranges,
 * which startImpl() sends with the task. The engine writes into a result folder, and saveImpl()
 * moves the files from there to the folder the user chose. Page numbers are one-based in the text
 * and zero-based with an exclusive end for the engine.
 */
#include "app/home/split_tool.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "app/base/file_util.h"
#include "app/base/uri.h"
#include "app/controls/my_button.h"
#include "app/controls/shell_texts.h"
#include "app/controls/url_widget.h"
#include "app/home/home_tool_frame.h"
#include "app/home/tool_results.h"
#include "app/home/tool_task_run.h"
#include "app/message/native_message.h"
#include "app/pdf/thumb_service.h"
#include "app/theme/svg_icon.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/window/application_window.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/image.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"
#include "toolkit/widgets/toggles.h"

namespace vellora {
namespace {

// The one-based (first, last) page pairs of a typed range text such as "1-5, 8, 11-13"; none
// when a number does not fit.
std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> parsePageRanges(const std::string& text) {
  // For "1-5, 8, 11-13" the result is (1,5), (8,8), (11,13). Spaces need no handling of their own:
  // they end a number, and what a group means is settled at the comma.
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  // Numbers of the current comma-separated group, not yet turned into ranges.
  std::vector<std::int64_t> numbers;
  bool hyphen = false;
  // Closes a group. With a hyphen and two numbers it is a range; otherwise each number is a page
  // of its own, so "3 7" gives (3,3) and (7,7). An empty group adds nothing, which makes a
  // trailing comma harmless.
  const auto flush = [&] {
    if (hyphen && numbers.size() >= 2) {
      ranges.emplace_back(numbers[0], numbers[1]);
    } else {
      for (std::int64_t n : numbers) ranges.emplace_back(n, n);
    }
    numbers.clear();
    hyphen = false;
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      std::int64_t value = 0;
      for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Tests before multiplying, because signed overflow is undefined. value * 10 + digit fits
        // exactly when value is at most (INT64_MAX - digit) / 10 in whole numbers.
        if (value > (INT64_MAX - (text[i] - '0')) / 10) return std::nullopt;
        value = value * 10 + (text[i] - '0');
      }
      numbers.push_back(value);
      // The inner loop already stands on the first character after the number; the ++i below would
      // skip it and could lose a comma or hyphen.
      continue;
    }
    if (c == ',') flush();
    if (c == '-') hyphen = true;
    ++i;
  }
  // The last group has no comma after it.
  flush();
  return ranges;
}

constexpr double kSplitWidth = 68;
constexpr double kFileSectionHeight = 180;
constexpr double kOptionsWidth = 400;
const ui::Color kRangeErrorColor{0xFFE53935};
const ui::Color kErrorRunningColor{0xFFEF9A9A};

// `each` makes one file per page, `custom` one per typed range.
enum class SplitOption { each, custom };

class SplitContentsWidget final : public HomeModeWidget {
public:
  SplitContentsWidget() : HomeModeWidget("ToolSplitIntent", ui::ValueKey(std::string("SplitContents"))) {}
  std::unique_ptr<ui::StateBase> createState() const override;
};

// Works with at most the first listed item: file() is the chosen document, and the widgets for it
// replace the select button once it is there.
class SplitContentsState final : public HomeModeState {
public:
  static const ui::Key selectKey, changeKey, eachKey, customKey, rangesKey, rangeErrorKey;

private:
  Settings settings() const override { return {.needsPageCounts = true, .needsFileSizes = true}; }
  // The task is started without a progress callback, so there is no fraction to report.
  double progress() const override { return 0; }
  // The text field itself is not touched here; buildContent() brings it in line with the emptied
  // _rangeText.
  void onReset() override {
    _rangeText.clear();
    _cover.reset();
    _coverSubscription = {};
  }

  HomeFileItemRef file() const { return items().empty() ? nullptr : items().front(); }
  // Zero without a file, so no page range can be built.
  std::int64_t pageCount() const { return file() ? file()->pageCount : 0; }

  // Passes the shared flag along, as the file may be chosen after the page has closed.
  void open() { ui::unawaited(doOpen(this, alive())); }

  // Replaces the chosen file. Static with an explicit `self`, since the page may not exist when
  // the wait ends.
  static ui::Future<void> doOpen(SplitContentsState* self, std::shared_ptr<bool> alive) {
    if (self->running()) co_return;
    // Results, phase, list and cover all belong to the old file and are cleared before the wait.
    // If nothing is added, no file remains chosen, rather than the old one with a stale result.
    self->discardResults();
    self->setPhase(ModulePhase::none);
    self->clearItems();
    self->_cover.reset();
    self->_coverSubscription = {};
    ui::Future<bool> adding = self->addItems(false);
    const bool added = co_await std::move(adding);
    // Returns before `self` is used when the flag is down; file() must come last for that reason.
    if (!added || !*alive || !self->file()) co_return;
    const HomeFileItemRef& chosen = self->file();
    const bool dark = win().currentBrightness() == ui::Brightness::dark;
    // The password goes into the URI because the cover of a locked file cannot be drawn without
    // it. Page index 0 is the first page.
    self->_cover = thumbService().get(dark, URI(chosen->url, chosen->password), 0, true);
    // Redraws when the cover changes. The flag is captured with `self`, so a late notice to a
    // closed page is ignored.
    self->_coverSubscription = self->_cover->listen([self, alive] {
      if (*alive) self->redraw();
    });
    self->redraw();
  }

  // Checks just for an empty text and for characters outside digits, space, comma and hyphen. A
  // text such as "," passes here and is turned down later by shouldStart(), because it yields no
  // range.
  void checkRangeText() {
    _rangeError.clear();
    if (_rangeText.empty()) {
      _rangeError = "* " + shellText(&context(), "emptyIsNotAllowed");
    } else if (_rangeText.find_first_not_of("0123456789 ,-") != std::string::npos) {
      _rangeError = "* " + shellText(&context(), "allowOnlyNumbersSpaceCommaAndHyphen");
    }
    redraw();
  }

  // [first index, end index) pairs for the engine; none when a page is outside the file.
  std::vector<std::pair<std::int64_t, std::int64_t>> buildRanges() const {
    std::vector<std::pair<std::int64_t, std::int64_t>> candidates;
    const std::int64_t count = pageCount();
    // Without a file there is nothing to split, and startImpl() relies on a non-empty result
    // meaning that file() is set.
    if (!file()) return {};
    if (_option == SplitOption::custom) {
      auto parsed = parsePageRanges(_rangeText);
      // A number too large for 64 bits makes the whole text invalid.
      if (!parsed) return {};
      candidates = std::move(*parsed);
    } else {
      // A file of three pages gives (1,1), (2,2), (3,3), which become (0,1), (1,2), (2,3) below.
      // An unknown, negative count gives no candidates.
      for (std::int64_t page = 1; page <= count; ++page) candidates.emplace_back(page, page);
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    for (auto [first, last] : candidates) {
      // There is no page 0: such a text is wrong as a whole, not shifted.
      if (first < 1) return {};
      // The end is cut to the file: with 12 pages, "1-5, 8, 11-13" becomes (0,5), (7,8), (10,12).
      // A range that starts past the last page, such as 14, has its end cut to 12 and is dropped
      // by the next test, as is a reversed one such as 5-3.
      last = std::min(last, count);
      // Lowering just the first number changes a one-based inclusive pair into a zero-based one
      // with an exclusive end.
      if (first <= last) ranges.emplace_back(first - 1, last);
    }
    return ranges;
  }

  // Last check before a run. It leaves the ranges in _ranges for startImpl(), or an error text and
  // no run.
  ui::Future<bool> shouldStart() override {
    if (_option == SplitOption::custom) {
      checkRangeText();
      if (!_rangeError.empty()) co_return false;
    } else {
      // A complaint about the typed text has no meaning when each page gets its own file.
      _rangeError.clear();
    }
    _ranges = buildRanges();
    // Empty means no file, an unreadable number, a page below 1 or nothing within the file.
    if (!_ranges.empty()) co_return true;
    _rangeError = "* " + shellText(&context(), "invalidPages");
    redraw();
    co_return false;
  }

  void startImpl() override {
    // Taken before _ranges is cleared; the closing message uses it as the number of files.
    const std::size_t count = _ranges.size();
    // Not null here, because shouldStart() lets a run begin just with ranges, and these need a
    // file.
    const HomeFileItemRef source = file();
    ui::Json ranges = ui::Json::array();
    for (auto [first, end] : _ranges) ranges.push_back(ui::Json::array({ui::Json(first), ui::Json(end)}));
    _ranges.clear();
    // The result path has no extension because it is a folder: saveImpl() lists the files in it.
    _run = ToolTaskRun::start(
        "Split", toolResults().newPath(),
        ui::Json::object({{"url", source->url}, {"password", source->password}, {"ranges", std::move(ranges)}}), alive(),
        {.progress = nullptr, .finished = [this, count](const ui::Json& event) {
           // An event that comes after a cancel is dropped, as its results are already discarded.
           if (!running()) return;
           if (!replySucceeded(NativeMessage(event))) {
             const std::string why = event["_error"].stringOr("the engine reported no result");
             failRun("[Split] splitting failed: " + why, "The file could not be split: " + why);
             return;
           }
           const std::string message = shellText(&context(), "successfully") + " " + shellText(&context(), "split") + " " +
                                       std::to_string(count) + " " + shellText(&context(), "files") + "!";
           ui::unawaited(finish({.canReplaceOriginals = false, .savesToFolder = true, .message = message}));
         }});
  }

  // The run is cancelled before discardResults() gives up the pointer to it.
  void cancelImpl() override {
    if (_run) _run->cancel();
    discardResults();
  }

  void discardResults() override {
    ToolTaskRun::discard(std::move(_run));
    // Makes the member empty for certain, so saveImpl() refuses to work on discarded results.
    _run.reset();
  }

  ui::Future<void> saveImpl(std::optional<std::string> folder) override {
    if (!_run || !folder) throw ui::StateError("no split files to save");
    // Creates missing parent folders too, and accepts a folder that already exists.
    std::filesystem::create_directories(*folder);
    // The paths are collected first, because moving files out of a folder while iterating over it
    // leaves unspecified what the iterator still sees.
    std::vector<std::filesystem::path> outputs;
    for (const auto& entry : std::filesystem::directory_iterator(_run->output())) outputs.push_back(entry.path());
    // A file of the same name in the chosen folder is replaced.
    for (const std::filesystem::path& output : outputs) {
      ui::Future<void> moved = moveFile(output, std::filesystem::path(*folder) / output.filename());
      co_await std::move(moved);
    }
  }

  // Stands in the file section as long as no file is chosen; its tap area covers the box, not just
  // the icon and text.
  ui::WidgetRef selectButton(ui::BuildContext& context) {
    const ThemeEx& ex = ThemeEx::of(context);
    return ui::Center({.child = ui::Container({
                           .decoration = ui::BoxDecoration{.border = ui::Border::all(ex.borderColor),
                                                           .borderRadius = ui::BorderRadius::circular(8)},
                           .width = 160,
                           .height = 120,
                           .child = ui::GestureDetector({
                               .onTap = [this] { open(); },
                               .behavior = ui::HitTestBehavior::opaque,
                               .child = ui::Column({.mainAxisAlignment = ui::MainAxisAlignment::center,
                                                    .spacing = 8,
                                                    .children = {SimpleSVGIcon("folder-open", 32, ex.textColor),
                                                                 ui::Text(shellText(&context, "select") + "...",
                                                                          {.style = {.fontSize = 14, .color = ex.textColor}})}}),
                               .key = selectKey,
                           }),
                       })});
  }

  ui::WidgetRef labelled(ui::BuildContext& context, const std::string& label, const std::string& value) {
    const ThemeEx& ex = ThemeEx::of(context);
    return ui::Row({.spacing = 8,
                    .children = {ui::Text(label, {.style = {.fontSize = 12, .color = ex.secondaryTextColor}}),
                                 ui::Text(value, {.style = {.fontSize = 13, .color = ex.textColor}})}});
  }

  // Shows the select button or, for a chosen file, its cover, address, page count and size with a
  // button to change it. The change button has no callback during a run, and doOpen() checks the
  // same condition again.
  ui::WidgetRef fileSection(ui::BuildContext& context) {
    const HomeFileItemRef chosen = file();
    if (!chosen) return selectButton(context);
    const ThemeEx& ex = ThemeEx::of(context);
    std::string pageLabel = shellText(&context, "page");
    for (char& c : pageLabel) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Before the cover has arrived the image is empty, and the frame keeps its fixed size with
    // nothing in it.
    const ui::Image image = _cover ? _cover->image() : ui::Image();
    ui::WidgetRef cover = ui::Container({.decoration = ui::BoxDecoration{.color = ex.thumbnailColor},
                                         .width = 110,
                                         .height = 150,
                                         .child = image ? ui::ImageView({.image = image, .fit = ui::BoxFit::contain})
                                                        : ui::SizedBox({})});
    return ui::Padding({.padding = ui::EdgeInsets::all(12),
                        .child = ui::Row({.spacing = 16,
                                          .children = {
                                              std::move(cover),
                                              ui::Container({.color = ex.borderColor, .width = 1}),
                                              ui::Expanded({.child = ui::Column({
                                                                .mainAxisAlignment = ui::MainAxisAlignment::center,
                                                                .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                                .spacing = 12,
                                                                .children = {ui::make<URLWidget>(URLWidgetProps{.url = chosen->url}),
                                                                             labelled(context, pageLabel, std::to_string(chosen->pageCount)),
                                                                             labelled(context, "SIZE", bytesToString(chosen->fileSize))},
                                                            })}),
                                              HomeButton(shellText(&context, "change") + "...", 86, false, true,
                                                         running() ? nullptr : std::function<void()>([this] { open(); }),
                                                         "home_split_change", changeKey),
                                          }})});
  }

  // Two radio buttons and the range field. The field stays visible for both options but accepts
  // input just for `custom` and outside a run.
  ui::WidgetRef optionsSection(ui::BuildContext& context) {
    const ThemeEx& ex = ThemeEx::of(context);
    const bool light = Theme::of(context).brightness == ui::Brightness::light;
    // Returns a handler bound to one option, so the value handed in by the radio button is not
    // needed.
    const auto choose = [this](SplitOption option) {
      return std::function<void(const SplitOption&)>([this, option](const SplitOption&) {
        _option = option;
        redraw();
      });
    };
    const ui::TextStyle labelStyle{.fontSize = 14, .color = ex.textColor};
    const ui::TextStyle noteStyle{.fontSize = 12, .color = ex.secondaryTextColor};
    const std::string example = shellText(&context, "forExample") + " 1-5, 8, 11-13";
    const bool custom = _option == SplitOption::custom;
    // An error takes the place of the example, and just while the custom option is chosen. During
    // a run it is drawn in a paler red.
    ui::WidgetRef note = !_rangeError.empty() && custom
                             ? ui::Text(_rangeError, {.style = {.fontSize = 12, .color = running() ? kErrorRunningColor : kRangeErrorColor},
                                                 .key = rangeErrorKey})
                             : ui::Text("( " + example + " )", {.style = noteStyle});
    // The red border is for the light theme; in the dark one the error text alone marks the
    // problem.
    const bool redBorder = custom && !_rangeError.empty() && light;
    ui::WidgetRef field = ui::SizedBox({.height = 32,
                                        .child = ui::TextField({.controller = &_rangeField,
                                                                .hintText = "     " + example,
                                                                .style = {.fontSize = 14},
                                                                .enabled = custom && !running(),
                                                                .borderColor = redBorder ? kRangeErrorColor : ui::Color(0xFFB0B0B0),
                                                                .focusedBorderColor = redBorder ? kRangeErrorColor : ui::Color(0xFF1A73E8),
                                                                .onChanged = [this](const std::string& text) {
                                                                  // Stored before the check, which reads _rangeText
                                                                  // and redraws, so the message follows each
                                                                  // keystroke.
                                                                  _rangeText = text;
                                                                  checkRangeText();
                                                                },
                                                                .key = rangesKey})});
    // Without a callback during a run, the option cannot change under a task that was started with
    // it.
    const auto radio = [&](SplitOption option, const ui::Key& key) {
      return ui::Radio<SplitOption>({.value = option,
                                     .groupValue = _option,
                                     .onChanged = running() ? nullptr : choose(option),
                                     .key = key});
    };
    return ui::Center({.child = ui::Container({
                           .padding = ui::EdgeInsets::all(12),
                           .decoration = ui::BoxDecoration{.border = ui::Border::all(ex.borderColor),
                                                           .borderRadius = ui::BorderRadius::circular(8)},
                           .width = kOptionsWidth,
                           .child = ui::Column({
                               .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                               .spacing = 8,
                               .children = {ui::Row({.spacing = 8,
                                                     .children = {radio(SplitOption::each, eachKey),
                                                                  ui::Text(shellText(&context, "eachPage"), {.style = labelStyle}),
                                                                  ui::Text("( " + shellText(&context, "createOneFileForEachPage") + " )",
                                                                           {.style = noteStyle})}}),
                                            ui::Row({.spacing = 8,
                                                     .children = {radio(SplitOption::custom, customKey),
                                                                  ui::Text(shellText(&context, "custom"), {.style = labelStyle}),
                                                                  ui::Expanded({.child = std::move(note)})}}),
                                            std::move(field)},
                           }),
                       })});
  }

  ui::WidgetRef buildContent(ui::BuildContext& context) override {
    const ThemeEx& ex = ThemeEx::of(context);
    // Carries a change made by code, such as the clearing in onReset(), into the field. While the
    // user types, both texts are already equal and the field is left alone.
    if (_rangeField.text() != _rangeText) _rangeField.setText(_rangeText);
    return HomeSectionContainer({
        ui::Padding({.padding = ui::EdgeInsets::symmetric(4, 8),
                     .child = ui::Text(shellText(&context, "file"),
                                       {.style = {.fontSize = 14, .fontWeight = ui::FontWeight::w600, .color = ex.titleTextColor}})}),
        ui::Container({.color = ex.panelColor, .height = kFileSectionHeight, .child = fileSection(context)}),
        optionsSection(context),
        ui::Spacer(),
        buildSubmitSection(context, shellText(&context, "split"), kSplitWidth),
    });
  }

  SplitOption _option = SplitOption::custom;
  // The typed text as the rest of the page knows it; the field is its view.
  std::string _rangeText;
  // Already translated and marked with "* "; empty means no complaint.
  std::string _rangeError;
  ui::TextEditingController _rangeField;
  // Filled by shouldStart() and emptied by startImpl(), so it carries ranges just from the check
  // to the start.
  std::vector<std::pair<std::int64_t, std::int64_t>> _ranges;
  // Outlives the run itself, since it holds the path of the folder that saveImpl() empties.
  std::shared_ptr<ToolTaskRun> _run;
  ThumbDataPtr _cover;
  // Listens to _cover and is replaced or dropped together with it.
  ui::Subscription _coverSubscription;
};

const ui::Key SplitContentsState::selectKey = ui::ValueKey(std::string("Split.select"));
const ui::Key SplitContentsState::changeKey = ui::ValueKey(std::string("Split.change"));
const ui::Key SplitContentsState::eachKey = ui::ValueKey(std::string("Split.each"));
const ui::Key SplitContentsState::customKey = ui::ValueKey(std::string("Split.custom"));
const ui::Key SplitContentsState::rangesKey = ui::ValueKey(std::string("Split.ranges"));
const ui::Key SplitContentsState::rangeErrorKey = ui::ValueKey(std::string("Split.rangeError"));

std::unique_ptr<ui::StateBase> SplitContentsWidget::createState() const { return std::make_unique<SplitContentsState>(); }

}  // namespace

ui::WidgetRef SplitContents() { return ui::make<SplitContentsWidget>(); }

}  // namespace vellora

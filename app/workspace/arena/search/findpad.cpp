/*
 * Builds the search results pane: a drag handle on its left edge, a header with the hit count and
 * two step buttons, and a list of hits grouped under page headings. The Searcher holds the query's
 * results, the selection, the width and the visibility; the state here keeps only scrolling and
 * drag data and rebuilds when the searcher, its focus node or the sidebar reports a change. A tap
 * or a step button changes the selection in the searcher, whose onSelectedChanged callback then
 * scrolls the list to the selected row. A new search replaces the list instead of reusing it.
 */
#include "app/workspace/arena/search/findpad.h"

#include <optional>

#include "app/controls/draggable_vertical_divider.h"
#include "app/controls/my_button.h"
#include "app/controls/positioned_list.h"
#include "app/controls/shell_texts.h"
#include "app/theme/colors.h"
#include "app/theme/my_theme_manager.h"
#include "app/theme/svg_icon.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "toolkit/animation/curves.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/services/characters.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/progress_indicator.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

class FindpadState final : public WorkspaceBoundState<Findpad> {
  // A new search gets a new list and controller; the previous controller outlives its list.
  std::unique_ptr<ItemScrollController> _scroll = std::make_unique<ItemScrollController>();
  // The mounted list holds a raw pointer to its controller until the next build replaces it, so
  // the old controller is parked here instead of being destroyed in onStart.
  std::unique_ptr<ItemScrollController> _retiredScroll;
  std::unique_ptr<ItemPositionsListener> _positions = ItemPositionsListener::create();
  // Part of the list's key. Raising it makes the next build create a new list element, so a new
  // search does not inherit the scroll position of the last one.
  int _generation = 0;
  std::vector<ui::Subscription> _subscriptions;
  // The pointer's x when the drag began, in the pad's frame. Updates that arrive before any drag
  // has started find it empty and are ignored.
  std::optional<double> _dragOrigin;
  double _dragWidth = 0;

  Searcher& searcher() const { return workspace().searcher(); }

  void initState() override {
    WorkspaceBoundState::initState();
    // The controller and the generation change together: a new controller must go to a new list,
    // not to the one that is still attached to the old controller.
    searcher().onStart = [this](const std::string&) {
      _retiredScroll = std::move(_scroll);
      _scroll = std::make_unique<ItemScrollController>();
      ++_generation;
    };
    searcher().onSelectedChanged = [this] { followSelection(); };
    // The guard keeps a notification from calling setState on a state that is no longer in the
    // tree.
    const auto rebuild = [this] {
      if (mounted()) setState({});
    };
    _subscriptions.push_back(searcher().listen(rebuild));
    _subscriptions.push_back(searcher().focusNode().listen(rebuild));
    _subscriptions.push_back(workspace().sidebar().listen(rebuild));
  }

  // The subscriptions and both callbacks capture `this`, so they are detached before the base
  // class is disposed; a searcher that lives longer would otherwise call into a destroyed state.
  void dispose() override {
    for (ui::Subscription& s : _subscriptions) s.cancel();
    searcher().onStart = nullptr;
    searcher().onSelectedChanged = nullptr;
    WorkspaceBoundState::dispose();
  }

  // Brings the selected hit into the list unless it is wholly in view already.
  void followSelection() {
    // This is a row position in the list, where page headings count too, and not the number of the
    // hit. A negative value means there is no row to show.
    const int index = searcher().currentItemIndex();
    if (index < 0) return;
    bool inView = false;
    for (const ItemPosition& position : _positions->itemPositions().value()) {
      // The edges are fractions of the viewport. A row from 0.2 to 0.3 is left alone, while one
      // from 0.95 to 1.05 is cut off at the bottom and gets scrolled to. A row that is not
      // reported at all counts as out of view.
      if (position.index == index) inView = position.leadingEdge >= 0 && position.trailingEdge <= 1;
    }
    // No controller is attached while the item list is empty, since contents() then builds no
    // list, nor between the start of a search and the build that follows it.
    if (inView || !_scroll->isAttached()) return;
    // Catches what scrollTo throws directly, so that a failed scroll is logged and does not reach
    // the searcher that made the callback. Nothing waits for the animation itself.
    try {
      ui::unawaited(_scroll->scrollTo(index, Findpad::kFollow, ui::Curves::easeInOutCubic));
    } catch (const std::exception& e) {
      Logger::captureException(e, StackTrace::current());
    }
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    Searcher& s = searcher();
    const bool shown = s.visible();
    // The divider keeps its width while either the pad or the sidebar is visible and shrinks to
    // nothing only when both are hidden.
    const double dividerWidth = shown || workspace().sidebar().visible() ? Findpad::kDividerWidth : 0;
    ui::WidgetRef divider = ui::SizedBox(
        {.width = dividerWidth,
         .height = ui::kInfinity,
         .child = ui::make<DraggableVerticalDivider>(DraggableVerticalDividerProps{
             .affinity = DraggableVerticalDividerAffinity::right,
             .width = dividerWidth,
             .color = MyThemeManager::editorBackgroundColor(),
             .onDragStart = [this](ui::Offset global) {
               // Updates come in the divider's frame as it was when the drag began, the pad's left edge.
               auto* box = dynamic_cast<ui::RenderBox*>(this->context().findRenderObject());
               _dragOrigin = box ? box->globalToLocal(global).dx : global.dx;
               _dragWidth = searcher().width();
             },
             .onDragUpdate = [this](ui::Offset position) {
               // The pad lies to the right of the divider, so dragging left widens it: from a
               // width of 300, moving from x = 2 to x = -28 gives 300 - (-30) = 330. Measuring
               // from the starting width keeps the steps from adding up errors.
               if (_dragOrigin) searcher().setWidth(_dragWidth - (position.dx - *_dragOrigin));
             },
             .key = Findpad::dividerKey()})});
    const ThemeData& theme = Theme::of(context);
    // The content keeps its full width even while the panel around it animates between 0 and that
    // width. The horizontal scroll view lets it be wider than the panel and the clip hides the
    // rest, so text does not wrap anew during the slide.
    ui::WidgetRef content = ui::Container(
        {.color = theme.primaryColorDark,
         .width = s.width(),
         .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                              .children = {header(context), ui::Expanded({.child = contents()})}})});
    ui::WidgetRef panel = ui::AnimatedContainer(
        {.width = shown ? s.width() : 0.0,
         .duration = Findpad::kSlide,
         .curve = ui::Curves::linear,
         .child = ui::ClipRect({.child = ui::SingleChildScrollView(
                                    {.scrollDirection = ui::Axis::horizontal, .child = std::move(content)})})});
    // Nothing inside the pad can take the keyboard focus, so pressing a button leaves it where it
    // was. A tapped hit passes it to the searcher's own node instead.
    return ui::Focus({.canRequestFocus = false,
                      .skipTraversal = true,
                      .descendantsAreFocusable = false,
                      .child = ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                        .children = {std::move(divider), std::move(panel)}})});
  }

  std::string headerLabel(ui::BuildContext& context) const {
    Searcher& s = searcher();
    // The selected index counts from zero, so index 2 of 17 hits reads "3 / 17". Hits found so far
    // take precedence over the "searching" text, which appears only while there are none.
    if (s.resultCount() > 0) {
      return std::to_string(s.selectedResultIndex() + 1) + " / " + std::to_string(s.resultCount());
    }
    return shellText(&context, s.inProgress() ? "searching" : "notFound");
  }

  ui::WidgetRef header(ui::BuildContext& context) {
    Searcher& s = searcher();
    const bool hasHits = s.resultCount() > 0;
    const ThemeEx& ex = ThemeEx::of(context);
    const auto arrow = [&](const char* icon, ui::Key key, void (Searcher::*step)()) {
      // Takes the step as a member pointer, so both buttons share this code. Without hits the
      // button gets a null callback.
      return ui::make<MyIconButton>(MyIconButtonProps{
          .icon = SimpleSVGIcon(icon, 12, ex.textColor),
          .constraints = ui::BoxConstraints::tightFor(20, 20),
          .borderRadius = ui::BorderRadius::circular(10),
          .onPressed = hasHits ? std::function<void()>([this, step] { (searcher().*step)(); }) : nullptr,
          .key = std::move(key)});
    };
    return ui::Padding(
        {.padding = ui::EdgeInsets::fromLTRB(12, 8, 8, 8),
         .child = ui::Row({.children = {ui::Expanded({.child = ui::Text(headerLabel(context),
                                                                        {.style = {.fontSize = 13, .color = ex.textColor},
                                                                         .key = Findpad::headerKey()})}),
                                        arrow("arrow-left-1", Findpad::backwardKey(), &Searcher::backward),
                                        ui::SizedBox({.width = 8}),
                                        arrow("arrow-right-1", Findpad::forwardKey(), &Searcher::forward)}})});
  }

  // The progress bar and the list are independent of each other: hits that are already there can
  // be browsed while the search goes on.
  ui::WidgetRef contents() {
    Searcher& s = searcher();
    std::vector<ui::WidgetRef> children;
    if (s.inProgress()) {
      children.push_back(ui::make<ui::LinearProgressIndicator>(
          ui::ProgressIndicatorProps{.value = s.progress(), .color = kAccentColor, .strokeWidth = 2}));
    }
    if (!s.items().empty()) {
      children.push_back(ui::Expanded(
          {.child = ui::make<ScrollablePositionedList>(ScrollablePositionedListProps{
               .itemCount = static_cast<int>(s.items().size()),
               .itemBuilder = [this](ui::BuildContext& c, int index) { return item(c, index); },
               .itemScrollController = _scroll.get(),
               .itemPositionsListener = _positions.get(),
               .estimatedItemExtent = 40,
               .key = ui::ValueKey(std::string("FindpadList-") + std::to_string(_generation))})}));
    }
    return ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(children),
                       .key = Findpad::listKey()});
  }

  ui::WidgetRef item(ui::BuildContext& context, int index) {
    const std::vector<SearchItem>& items = searcher().items();
    // The index is checked against the current items because the list asks for rows by number, and
    // the items may have changed since its count was set.
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return ui::SizedBox({});
    const ThemeEx& ex = ThemeEx::of(context);
    // An item is either a page number, shown as a heading, or a hit. Page numbers count from zero,
    // so 0 is labelled 1.
    if (const auto* page = std::get_if<std::int64_t>(&items[static_cast<std::size_t>(index)])) {
      const std::string label = ui::toUpperCase(shellText(&context, "page")) + " " + std::to_string(*page + 1);
      return ui::Padding({.padding = ui::EdgeInsets::fromLTRB(12, index == 0 ? 8 : 24, 12, 6),
                          .child = ui::Text(label, {.style = {.fontSize = 12, .color = ex.secondaryTextColor}})});
    }
    return hitRow(context, index, std::get<FindResultItem>(items[static_cast<std::size_t>(index)]));
  }

  ui::WidgetRef hitRow(ui::BuildContext& context, int index, const FindResultItem& hit) {
    Searcher& s = searcher();
    const std::vector<SearchItem>& items = s.items();
    const ThemeEx& ex = ThemeEx::of(context);
    // A position outside the list counts as no hit, just like a heading, so the first and last
    // rows need no special case. In the order heading, hit, hit, heading, hit, row 1 opens a
    // group, row 2 closes it, and row 4 does both.
    const auto isHit = [&](int at) {
      return at >= 0 && static_cast<std::size_t>(at) < items.size() &&
             std::holds_alternative<FindResultItem>(items[static_cast<std::size_t>(at)]);
    };
    const bool firstOfPage = !isHit(index - 1);
    const bool lastOfPage = !isHit(index + 1);
    // Compares hit numbers, not row positions, which also count the headings.
    const bool current = s.selectedResultIndex() == hit.index;
    const bool focused = s.focusNode().hasFocus();
    const ui::Color textColor = current ? ui::Color(0xFFFFFFFF) : ex.textColor;
    std::optional<ui::Color> background;
    // Stays empty for other rows. The selected row has the accent colour only while the searcher's
    // node has the focus, and a quieter one otherwise.
    if (current) background = focused ? kAccentColor : ex.menuHighlightColor;
    const ui::BorderSide line{ex.panelDividerColor, 0.5};
    ui::Border border;
    if (firstOfPage) border.top = line;
    if (lastOfPage) border.bottom = line;
    ui::TextSpan text{.style = {.fontSize = 13, .fontWeight = ui::FontWeight::w400, .color = textColor},
                      .children = {{.text = hit.pre},
                                   {.text = hit.text, .style = {.backgroundColor = ex.searchHighlightColor}},
                                   {.text = hit.post}}};
    std::vector<ui::WidgetRef> column;
    column.push_back(ui::Container({.padding = ui::EdgeInsets::symmetric(12, 8),
                                    .color = background,
                                    .child = ui::RichText(std::move(text), {.maxLines = 3})}));
    // A thin inset line separates hits of the same page; the last hit has the full-width bottom
    // border instead.
    if (!lastOfPage) {
      column.push_back(ui::Padding({.padding = ui::EdgeInsets::symmetric(6, 0),
                                    .child = ui::SizedBox({.height = 0.5,
                                                           .child = ui::Container({.color = ex.panelDividerColor})})}));
    }
    // The tap handler holds its own copy of the hit, so it does not depend on the item vector
    // staying unchanged until the tap. Opaque hit testing makes the blank parts of the row respond
    // as well.
    return ui::GestureDetector(
        {.onTap =
             [this, hit] {
               searcher().focusNode().requestFocus();
               searcher().select(hit);
             },
         .behavior = ui::HitTestBehavior::opaque,
         .child = ui::DecoratedBox({.decoration = {.border = border},
                                    .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                         .children = std::move(column)})}),
         .key = Findpad::hitKey(hit.index)});
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> Findpad::createState() const { return std::make_unique<FindpadState>(); }

ui::Key Findpad::headerKey() { return ui::ValueKey(std::string("FindpadHeader")); }
ui::Key Findpad::backwardKey() { return ui::ValueKey(std::string("FindpadBackward")); }
ui::Key Findpad::forwardKey() { return ui::ValueKey(std::string("FindpadForward")); }
ui::Key Findpad::dividerKey() { return ui::ValueKey(std::string("FindpadDivider")); }
// Names the column around the progress bar and the list, so it stays the same across searches,
// unlike the list's own key with the generation in it.
ui::Key Findpad::listKey() { return ui::ValueKey(std::string("FindpadList")); }
ui::Key Findpad::hitKey(std::int64_t index) { return ui::ValueKey(std::string("FindpadHit-") + std::to_string(index)); }

}  // namespace vellora

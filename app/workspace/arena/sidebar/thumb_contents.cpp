/*
 * Shows the page thumbnails in a scrolling list and keeps it in step with the viewport in both
 * directions. When the viewport's most visible page changes, or the sidebar changes while this tab
 * is active, the panel redraws its selection and scrolls only if that page's row is not in view. A
 * tap or arrow key goes the other way, through gotoPage, which moves the viewport and then aligns
 * the list itself. The list's reported positions drive both the picture requests and the test for
 * whether scrolling is needed.
 */
#include "app/workspace/arena/sidebar/thumb_contents.h"

#include <algorithm>

#include "app/controls/positioned_list.h"
#include "app/controls/thumbnail.h"
#include "app/pdf/document.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/thumb_service.h"
#include "app/pdf/viewport_position_listener.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widget.h"

namespace vellora {
namespace {

class ThumbContentsState final : public SidebarState<ThumbContents> {
  ItemScrollController _scroll;
  ItemPositionsNotifier _positions;
  std::unique_ptr<PDFViewportPositionListener> _viewportPositionListener;
  ui::Subscription _positionsSubscription, _pagesSubscription;

  void initState() override {
    SidebarState::initState();
    _positionsSubscription = _positions.positions.listen([this] { requestVisibleThumbs(); });
    _pagesSubscription = editor().document().dimensionsVersion().listen([this] {
      if (mounted()) setState({});
    });
    // Without a viewport no listener is made, so later uses of it check for null.
    if (PDFViewport* viewport = editor().viewport()) {
      _viewportPositionListener = std::make_unique<PDFViewportPositionListener>(
          *viewport, "Thumbs", [this] { return active() && sidebar().visible(); },
          [this] { ensureMostVisiblePageIsDisplayed(); }, PDFViewportPositionListenType::mostVisiblePage);
    }
  }

  void dispose() override {
    _positionsSubscription.cancel();
    _pagesSubscription.cancel();
    if (_viewportPositionListener) _viewportPositionListener->dispose();
    _viewportPositionListener.reset();
    SidebarState::dispose();
  }

  void followView() override { ensureMostVisiblePageIsDisplayed(); }

  int count() const { return static_cast<int>(editor().document().pages().size()); }
  int currentIndex() const {
    const PDFViewport* viewport = editor().viewport();
    return viewport ? static_cast<int>(viewport->mostVisiblePage()) : 0;
  }
  std::vector<int> visibleIndexes() const {
    std::vector<int> indexes;
    for (const ItemPosition& position : _positions.positions.value()) indexes.push_back(position.index);
    std::sort(indexes.begin(), indexes.end());
    return indexes;
  }

  // Bounds are checked because an index may come from list positions reported before the page
  // count changed; null then makes requestVisibleThumbs leave the row out.
  std::shared_ptr<ThumbData> thumbAt(int index) const {
    const auto& pages = editor().document().pages();
    if (index < 0 || index >= static_cast<int>(pages.size())) return nullptr;
    return pages[static_cast<std::size_t>(index)]->thumb();
  }

  void requestVisibleThumbs() {
    if (!mounted()) return;
    std::vector<ThumbDataPtr> thumbs;
    for (int index : visibleIndexes()) {
      if (ThumbDataPtr thumb = thumbAt(index)) thumbs.push_back(std::move(thumb));
    }
    thumbService().request(thumbs);
  }

  // The redraw comes first and happens even when no scrolling is needed, because the selection may
  // have moved between two rows already in view. Any row the list reports counts as displayed,
  // with no test of how much of it shows. With rows 3 to 5 reported, index 4 only redraws, while
  // index 9 also scrolls.
  void ensureMostVisiblePageIsDisplayed() {
    if (!mounted()) return;
    setState({});
    const int current = currentIndex();
    const std::vector<int> visible = visibleIndexes();
    if (std::find(visible.begin(), visible.end(), current) != visible.end()) return;
    if (_scroll.isAttached()) ui::unawaited(_scroll.scrollTo(current, ThumbContents::kScrollDuration, ui::Curves::linear));
  }

  // Going from index 4 to 5 sets ignoreNext, so the listener skips the change caused here and the
  // list is aligned by the last call below. Picking the current page sets nothing, since a flag
  // with no change to use it up would swallow a later one.
  void gotoPage(int index) {
    PDFViewport* viewport = editor().viewport();
    if (!viewport) return;
    // The viewport refuses a page outside the document with its warning; nothing moves then, so
    // nothing must be skipped either.
    if (_viewportPositionListener && index >= 0 && index < count() && index != currentIndex()) {
      _viewportPositionListener->ignoreNext = true;
    }
    viewport->goToPage(index);
    ensureMostVisiblePageIsDisplayed();
  }

  // Events other than key-downs and keys not listed here are reported as ignored, so they can
  // travel on to other handlers. Arrows at either end ask for index -1 or count(), which the
  // viewport refuses, yet still count as handled.
  ui::KeyEventResult onKeyEvent(const ui::KeyEvent& event) {
    if (!event.isDown()) return ui::KeyEventResult::ignored;
    if (event.logicalKey == ui::LogicalKeyboardKey::arrowDown) {
      gotoPage(currentIndex() + 1);
    } else if (event.logicalKey == ui::LogicalKeyboardKey::arrowUp) {
      gotoPage(currentIndex() - 1);
    } else if (event.logicalKey == ui::LogicalKeyboardKey::escape) {
      editor().requestFocus();
    } else {
      return ui::KeyEventResult::ignored;
    }
    return ui::KeyEventResult::handled;
  }

  ui::WidgetRef item(int index, int current) {
    return ui::SizedBox(
        {.height = ThumbContents::kRowHeight,
         .child = ui::Center({.child = ui::make<Thumbnail>(ThumbnailProps{.thumb = thumbAt(index),
                                                                         .pageIndex = index,
                                                                         .selected = index == current,
                                                                         .onTap =
                                                                             [this, index] {
                                                                               // Taking the focus on a tap lets the arrow keys
                                                                               // continue from the picked page.
                                                                               focusNode().requestFocus();
                                                                               gotoPage(index);
                                                                             },
                                                                         .flat = false,
                                                                         .showsPageNumber = true})}),
         .key = ThumbContents::rowKey(index)});
  }

  // The start index stays valid even for an empty document, where count() - 1 is -1 and would give
  // the clamp a reversed range without the inner max.
  ui::WidgetRef build(ui::BuildContext&) override {
    const int current = currentIndex();
    return ui::FocusScope(
        {.node = &focusNode(),
         .autofocus = true,
         .onKeyEvent = [this](ui::FocusNode&, const ui::KeyEvent& event) { return onKeyEvent(event); },
         .child = ui::make<ScrollablePositionedList>(ScrollablePositionedListProps{
             .itemCount = count(),
             .itemBuilder = [this, current](ui::BuildContext&, int index) { return item(index, current); },
             .itemScrollController = &_scroll,
             .itemPositionsListener = &_positions,
             .initialScrollIndex = std::clamp(current, 0, std::max(count() - 1, 0)),
             .initialAlignment = 0,
             .estimatedItemExtent = ThumbContents::kRowHeight})});
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> ThumbContents::createState() const { return std::make_unique<ThumbContentsState>(); }

ui::Key ThumbContents::rowKey(int index) { return ui::ValueKey("Thumb/" + std::to_string(index)); }

}  // namespace vellora

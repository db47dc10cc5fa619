/*
 * Shows the current page and the page count in a corner and moves between states held in two
 * flags, _collapsed and _shown. A page change shows the indicator and starts the hide timer; the
 * pointer entering expands it and focuses the page field; the pointer leaving starts the collapse
 * timer, and the end of the collapse animation starts the hide timer again. A number typed into
 * the field moves the viewport, whose page notification then writes the field. Timers and posted
 * tasks carry the _alive flag, so one that runs after dispose does nothing.
 */
#include "app/workspace/arena/layers/indicator_layer.h"

#include <charconv>
#include <optional>
#include <string>

#include "app/controls/my_button.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/viewport.h"
#include "app/theme/svg_icon.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

using M = PageIndicatorMetrics;

// The first two hex digits are the opacity: FF is full, B3 is 179 of 255 or about 70 percent, and
// 61 is 97 of 255 or about 38 percent.
constexpr ui::Color kWhite{0xFFFFFFFF};
constexpr ui::Color kDimmedWhite{0xB3FFFFFF};
constexpr ui::Color kDisabledWhite{0x61FFFFFF};

// A whole number and nothing else.
std::optional<int> parseWhole(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars skips no spaces and stops at the first character that does not fit, so "12a" leaves
  // ptr short of the end and " 12" fails at once; both give none. A number too large for int sets
  // ec and gives none too. A minus sign is accepted, and the range of pages is not checked here.
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

class IndicatorLayerState final : public ui::State<DocumentScrollViewIndicatorLayer> {
  bool _collapsed = true;
  bool _shown = false;
  std::optional<ui::TimerId> _hideTimer, _collapseTimer;
  ui::TextEditingController _field;
  ui::FocusNode _focus;
  ui::Subscription _pageSubscription, _focusSubscription, _phaseSubscription;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  Editor& editor() const { return *widget().props.editor; }
  int pageCount() const { return static_cast<int>(editor().document().pages().size()); }

  void initState() override {
    // Escape is reported as handled on press and release alike, so neither travels further, but
    // just the press collapses the indicator. Other keys are left to the field.
    _focus.onKeyEvent = [this](ui::FocusNode&, const ui::KeyEvent& event) {
      if (event.logicalKey != ui::LogicalKeyboardKey::escape) return ui::KeyEventResult::ignored;
      if (event.isDown()) collapse();
      return ui::KeyEventResult::handled;
    };
    // With the whole number selected, the first typed digit replaces it.
    _focusSubscription = _focus.listen([this] {
      if (_focus.hasFocus()) selectAll();
    });
    // The page count is known once the document has loaded.
    _phaseSubscription = editor().loadPhase().listen([this] {
      if (mounted()) setState({});
    });
    listenToPages();
    // Fills in the page number and starts the first countdown without waiting for a page change.
    onMostVisiblePageChanged();
  }

  // The viewport may come after the layer.
  void listenToPages() {
    // Called again from each build until a viewport is there; this test keeps it to one
    // subscription.
    if (_pageSubscription.active()) return;
    if (PDFViewport* viewport = editor().viewport())
      _pageSubscription = viewport->mostVisiblePageNotifier().listen([this] { onMostVisiblePageChanged(); });
  }

  void dispose() override {
    *_alive = false;
    _pageSubscription.cancel();
    _focusSubscription.cancel();
    _phaseSubscription.cancel();
    cancelHideTimer();
    cancelCollapseTimer();
  }

  void onMostVisiblePageChanged() {
    // show() stops a running countdown and startHideTimer() begins a new one, so each page change
    // grants the full 3 seconds again.
    show();
    startHideTimer();
    // The viewport counts pages from 0 and the field from 1, so index 4 is written as 5.
    if (PDFViewport* viewport = editor().viewport()) _field.setText(std::to_string(viewport->mostVisiblePage() + 1));
    // The history buttons follow the move.
    if (mounted()) setState({});
  }

  void selectAll() {
    _field.setSelection({0, static_cast<int>(_field.value().text.size())});
  }

  // The step runs even when the state is not mounted, so the flags stay right; just the rebuild is
  // left out then.
  void change(const std::function<void()>& step) {
    step();
    if (mounted()) setState({});
  }

  void show() {
    // Done even when the indicator is already shown, or an earlier countdown would fade it under
    // the pointer.
    cancelHideTimer();
    if (!_shown) change([this] { _shown = true; });
  }
  void hide() {
    if (_shown) change([this] { _shown = false; });
  }
  void cancelHideTimer() {
    // The exchange empties the optional while handing over the id, so no id is cancelled twice.
    if (_hideTimer) ui::EventLoop::require().cancelTimer(*std::exchange(_hideTimer, std::nullopt));
  }
  void cancelCollapseTimer() {
    if (_collapseTimer) ui::EventLoop::require().cancelTimer(*std::exchange(_collapseTimer, std::nullopt));
  }
  // An expanded indicator never hides by itself.
  void startHideTimer() {
    cancelHideTimer();
    if (!_collapsed) return;
    _hideTimer = ui::EventLoop::require().addTimer(M::kHideDelay, [this, alive = _alive] {
      if (!*alive) return;
      // The timer has fired, so its id is forgotten before anything could try to cancel it.
      _hideTimer.reset();
      hide();
    });
  }
  void expand() {
    if (_collapsed) change([this] { _collapsed = false; });
  }
  void collapse() {
    if (!_collapsed) change([this] { _collapsed = true; });
  }

  // Besides showing and expanding, this stops the timer that an earlier onExit() may have left
  // running. A trip outside of less than 300 ms thus does not collapse the indicator under the
  // pointer.
  void onEnter() {
    show();
    _focus.requestFocus();
    selectAll();
    expand();
    cancelCollapseTimer();
  }
  // Leaving sets off a chain: 300 ms until the collapse, 300 ms of resizing, then 3000 ms until
  // hiding. An indicator left alone thus begins to fade about 3.6 seconds after the pointer goes,
  // and the fade itself takes another second.
  void onExit() {
    _focus.unfocus();
    cancelCollapseTimer();
    _collapseTimer = ui::EventLoop::require().addTimer(M::kCollapseDelay, [this, alive = _alive] {
      if (!*alive) return;
      _collapseTimer.reset();
      collapse();
    });
  }
  // The size animation ended: a collapsed indicator starts counting down to hiding.
  void onResizeEnd() {
    if (_collapsed) startHideTimer();
  }

  void submit(const std::string& text) {
    const std::optional<int> number = parseWhole(text);
    PDFViewport* viewport = editor().viewport();
    // Text that is not a whole number is dropped without a message.
    if (!number || !viewport) return;
    // The typed number counts from 1 and the viewport from 0: typing 12 goes to index 11.
    viewport->goToPage(*number - 1);
    // On the next turn, after the field has taken the new page number, it holds the focus again
    // with the number selected, ready for the next one.
    ui::EventLoop::require().post([this, alive = _alive] {
      if (!*alive || !mounted()) return;
      _focus.requestFocus();
      selectAll();
    });
  }

  // The method pointer lets one builder serve both back and forward. The viewport is fetched again
  // at the press, as the one seen during the build need not be there any more. The rebuild after
  // the step refreshes both buttons, since a step in the history can enable one and disable the
  // other.
  ui::WidgetRef button(const char* icon, bool enabled, void (PDFViewport::*step)(), const char* name) {
    return ui::make<MyIconButton>(MyIconButtonProps{
        .icon = SimpleSVGIcon(icon, 12, enabled ? kWhite : kDisabledWhite),
        .constraints = ui::BoxConstraints::tightFor(32, 32),
        .onPressed = enabled ? std::function<void()>([this, step] {
          if (PDFViewport* viewport = editor().viewport()) (viewport->*step)();
          if (mounted()) setState({});
        })
                             : nullptr,
        .key = ui::ValueKey(std::string(name))});
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    listenToPages();
    PDFViewport* viewport = editor().viewport();
    if (!viewport) return ui::SizedBox({});
    const int count = pageCount();
    const double width = _collapsed ? M::collapsedWidth(count) : M::kExpandedWidth;
    // Collapsed, the buttons stay in the tree at width 0 so that the width can animate. The scroll
    // view lets the row keep its natural width while the box is narrower, and the clip hides the
    // rest.
    ui::WidgetRef buttons = ui::AnimatedContainer(
        {.width = _collapsed ? 0 : M::kButtonsWidth,
         .duration = M::kResize,
         .child = ui::ClipRect({.child = ui::SingleChildScrollView(
                                    {.scrollDirection = ui::Axis::horizontal,
                                     .child = ui::Row({.mainAxisSize = ui::MainAxisSize::min,
                                                       .children = {button("arrow-left-1", viewport->canGoBack(), &PDFViewport::goBack, "IndicatorBack"),
                                                                    button("arrow-right-1", viewport->canGoForward(), &PDFViewport::goForward, "IndicatorForward")}})})})});
    // The same field serves both states; without border and margin it reads as plain text when
    // collapsed.
    ui::WidgetRef field = ui::AnimatedContainer(
        {.decoration = ui::BoxDecoration{.border = ui::Border::all(_collapsed ? ui::Color(0) : kWhite, _collapsed ? 0 : 0.5),
                                         .borderRadius = ui::BorderRadius::circular(_collapsed ? 0 : 2)},
         .width = M::kFieldWidth,
         .margin = ui::EdgeInsets::symmetric(_collapsed ? 0 : M::kFieldMargin, 0),
         .duration = M::kResize,
         .child = ui::EditableText({.controller = &_field,
                                    .focusNode = &_focus,
                                    .style = {.fontSize = 18, .color = kWhite},
                                    .textAlign = ui::TextAlign::center,
                                    .cursorColor = kWhite,
                                    .onSubmitted = [this](const std::string& text) { submit(text); },
                                    .key = ui::ValueKey(std::string("IndicatorField"))})});
    // This box reports the end of its animation because its width differs between the states at
    // any page count, 100 or 120 against 210. A finished collapse therefore brings onEnd, and with
    // it the hide countdown.
    ui::WidgetRef box = ui::AnimatedContainer(
        {.alignment = ui::Alignment::center(),
         .color = ui::Color(0xFF000000),
         .width = width,
         .height = M::kHeight,
         .duration = M::kResize,
         .onEnd = [this] { onResizeEnd(); },
         .child = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center,
                           .mainAxisSize = ui::MainAxisSize::min,
                           .children = {std::move(buttons), std::move(field),
                                        ui::Text("/ " + std::to_string(count), {.style = {.fontSize = 13, .color = kDimmedWhite}})}}),
         .key = ui::ValueKey(std::string("PageIndicator"))});
    // The mouse region lies outside the opacity, so it notices the pointer even when the indicator
    // is fully faded.
    return ui::Stack({.children = {ui::Positioned(
                          {.right = M::kMargin,
                           .bottom = M::kMargin,
                           .child = ui::MouseRegion({.onEnter = [this](const ui::PointerEvent&) { onEnter(); },
                                                     .onExit = [this](const ui::PointerEvent&) { onExit(); },
                                                     .child = ui::AnimatedOpacity({.opacity = _shown ? 1.0 : 0.0,
                                                                                   .duration = _shown ? M::kFadeIn : M::kFadeOut,
                                                                                   .child = std::move(box),
                                                                                   .key = ui::ValueKey(std::string("PageIndicatorFade"))})})})}});
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> DocumentScrollViewIndicatorLayer::createState() const {
  return std::make_unique<IndicatorLayerState>();
}

}  // namespace vellora

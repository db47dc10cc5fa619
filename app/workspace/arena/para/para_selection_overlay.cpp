/*
 * Shows the selection's two drag handles and an empty toolbar as entries in the window's overlay.
 * The entries' builders read the stored editing value, so update replaces that value and marks the
 * entries for rebuilding. A drag on a handle becomes a text position, then a selection, and goes
 * to the delegate as a new editing value. The stored value is not changed by the drag itself: the
 * handles' selection follows once update receives the result.
 */
#include "app/workspace/arena/para/para_selection_overlay.h"

#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/layer_links.h"

namespace vellora {

namespace {

struct SelectionHandleProps {
  ui::TextSelection selection;
  bool start = true;
  std::shared_ptr<ui::LayerLink> link;
  // Not owned, and used without a null test by the handle's state. buildHandle creates no handle
  // when it is null.
  ParaRenderEditable* renderObject = nullptr;
  std::function<void(ui::TextSelection)> onSelectionHandleChanged;
  std::function<void()> onSelectionHandleTapped;
  ui::Key key;
};

class SelectionHandle final : public ui::StatefulWidget {
public:
  explicit SelectionHandle(SelectionHandleProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const SelectionHandleProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// One handle: follows its link, fades with the visibility of its end of the selection and turns a
// drag into a new selection.
class SelectionHandleState final : public ui::State<SelectionHandle> {
  // Pointer position in global coordinates, set when the drag starts and advanced by each delta.
  ui::Offset _dragPosition;
  // The notifier that was actually subscribed to. It is kept because the props may already name
  // another one by the time the listener has to be removed.
  const ui::ValueNotifier<bool>* _visibility = nullptr;

  const ui::ValueNotifier<bool>& visibilityOf(const SelectionHandleProps& p) const {
    return p.start ? p.renderObject->selectionStartVisible() : p.renderObject->selectionEndVisible();
  }
  void listen() {
    _visibility = &visibilityOf(widget().props);
    const_cast<ui::ValueNotifier<bool>*>(_visibility)->addListener(this, [this] {
      if (mounted()) setState({});
    });
  }
  void unlisten() {
    if (_visibility) const_cast<ui::ValueNotifier<bool>*>(_visibility)->removeListener(this);
    _visibility = nullptr;
  }

  void initState() override { listen(); }
  void didUpdateWidget(const SelectionHandle& old) override {
    // A new selection alone keeps the subscription. It has to be renewed when the render object or
    // the end changes, as either one selects a different notifier.
    if (old.props.renderObject == widget().props.renderObject && old.props.start == widget().props.start) return;
    unlisten();
    listen();
  }
  void dispose() override { unlisten(); }

  void onPanUpdate(const ui::DragUpdateDetails& details) {
    const SelectionHandleProps& p = widget().props;
    _dragPosition = _dragPosition + details.delta;
    const ui::TextPosition position = p.renderObject->getPositionForPoint(_dragPosition);
    // The single handle of a caret moves the caret and never opens a range.
    if (p.selection.isCollapsed()) {
      p.onSelectionHandleChanged(ui::TextSelection::collapsed(position.offset));
      return;
    }
    // The dragged end takes the new position and the other keeps its own. With 4..9, dragging the
    // start to 6 gives 6..9, while 9 or 11 is ignored and the last accepted selection stays.
    const int base = p.start ? position.offset : p.selection.baseOffset;
    const int extent = p.start ? p.selection.extentOffset : position.offset;
    // The ends never cross or meet.
    if (base < extent) p.onSelectionHandleChanged({base, extent});
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    const SelectionHandleProps& p = widget().props;
    const double half = ParaTextSelectionOverlay::kHandleSize / 2;
    // Shifting by half the size in both directions puts the handle's centre, not its corner, on
    // the linked point.
    return ui::CompositedTransformFollower(
        {.link = p.link,
         .showWhenUnlinked = false,
         .offset = {-half, -half},
         .child = ui::AnimatedOpacity(
             {.opacity = _visibility && _visibility->value() ? 1.0 : 0.0,
              .duration = ParaTextSelectionOverlay::kFadeDuration,
              .child = ui::GestureDetector({.onTap = p.onSelectionHandleTapped,
                                            .onPanStart = [this](const ui::DragStartDetails& d) { _dragPosition = d.globalPosition; },
                                            .onPanUpdate = [this](const ui::DragUpdateDetails& d) { onPanUpdate(d); },
                                            .behavior = ui::HitTestBehavior::translucent,
                                            .child = ui::SizedBox({.width = ParaTextSelectionOverlay::kHandleSize,
                                                                   .height = ParaTextSelectionOverlay::kHandleSize})})})});
  }
};

std::unique_ptr<ui::StateBase> SelectionHandle::createState() const { return std::make_unique<SelectionHandleState>(); }

// An overlay entry's content in the window's top-left corner, whatever the overlay's layout.
ui::WidgetRef topLeft(ui::WidgetRef child) {
  return ui::Stack({.children = {ui::Positioned({.left = 0, .top = 0, .child = std::move(child)})}});
}

}  // namespace

ParaTextSelectionOverlay::ParaTextSelectionOverlay(Config config) : _config(std::move(config)) {}

// The flag is cleared first so that a rebuild already queued for the end of the frame does
// nothing. The entries are then removed because the handle builders capture this.
ParaTextSelectionOverlay::~ParaTextSelectionOverlay() {
  *_alive = false;
  hide();
}

void ParaTextSelectionOverlay::update(const ui::TextEditingValue& value) {
  // An equal value is ignored, which saves rebuilding the entries.
  if (value == _config.value) return;
  _config.value = value;
  markNeedsBuild();
}

// Hidden handles keep their overlay entries and just build empty boxes, so showing them again
// takes a rebuild and no insertion.
void ParaTextSelectionOverlay::setHandlesVisible(bool visible) {
  if (visible == _handlesVisible) return;
  _handlesVisible = visible;
  markNeedsBuild();
}

// Does nothing if the handles are already shown, or if there is no context or no overlay to put
// them in.
void ParaTextSelectionOverlay::showHandles() {
  if (handlesShown() || !_config.context) return;
  ui::OverlayState* overlay = ui::Overlay::maybeOf(*_config.context, true);
  if (!overlay) return;
  for (int i = 0; i < 2; ++i) {
    const bool start = i == 0;
    // Both entries are created even for a caret, whose second one builds empty. When the caret
    // grows into a range, a rebuild is enough to bring up the other handle. The builder copies
    // start, since it runs long after the loop has ended.
    _handles[i] = ui::OverlayEntry::create({.builder = [this, start](ui::BuildContext&) { return buildHandle(start); }});
  }
  overlay->insertAll({_handles[0], _handles[1]});
}

// May be called repeatedly, because references that are already empty are skipped. The reset lets
// showHandles create new entries later.
void ParaTextSelectionOverlay::hide() {
  for (ui::OverlayEntryRef& handle : _handles) {
    if (handle) handle->remove();
    handle.reset();
  }
  if (_toolbar) hideToolbar();
}

void ParaTextSelectionOverlay::showToolbar() {
  if (_toolbar || !_config.context) return;
  ui::OverlayState* overlay = ui::Overlay::maybeOf(*_config.context, true);
  if (!overlay) return;
  // Nothing places the toolbar's link, so the follower never shows and takes no pointer.
  _toolbar = ui::OverlayEntry::create({.builder = [link = _config.toolbarLink](ui::BuildContext&) {
    return topLeft(ui::CompositedTransformFollower({.link = link, .showWhenUnlinked = false, .child = ui::SizedBox({})}));
  }});
  overlay->insert(_toolbar);
}

void ParaTextSelectionOverlay::hideToolbar() {
  if (_toolbar) _toolbar->remove();
  _toolbar.reset();
}

void ParaTextSelectionOverlay::markNeedsBuild() {
  // Entries are not marked while the frame builds, lays out or paints: after it instead.
  if (_config.context && ui::WidgetsBinding::of(*_config.context).schedulerPhase() == ui::SchedulerPhase::persistentCallbacks) {
    // The overlay may be destroyed before the callback runs. The weak pointer and the flag are
    // therefore checked before this is touched, and capturing this alone would not reveal that.
    ui::WidgetsBinding::of(*_config.context).addPostFrameCallback([alive = std::weak_ptr<bool>(_alive), this](ui::Duration) {
      if (auto a = alive.lock(); a && *a) markNeedsBuildNow();
    });
    return;
  }
  markNeedsBuildNow();
}

void ParaTextSelectionOverlay::markNeedsBuildNow() {
  for (const ui::OverlayEntryRef& handle : _handles)
    if (handle) handle->markNeedsBuild();
  if (_toolbar) _toolbar->markNeedsBuild();
}

ui::WidgetRef ParaTextSelectionOverlay::buildHandle(bool start) {
  const ui::TextSelection selection = _config.value.selection;
  // A caret has one handle.
  if (!_handlesVisible || !_config.renderObject || (!start && selection.isCollapsed())) return ui::SizedBox({});
  return topLeft(ui::make<SelectionHandle>(SelectionHandleProps{
      .selection = selection,
      .start = start,
      .link = start ? _config.startHandleLink : _config.endHandleLink,
      .renderObject = _config.renderObject,
      .onSelectionHandleChanged = [this](ui::TextSelection next) { handleSelectionHandleChanged(next); },
      .onSelectionHandleTapped = _config.onSelectionHandleTapped}));
}

void ParaTextSelectionOverlay::handleSelectionHandleChanged(ui::TextSelection selection) {
  if (!_config.delegate) return;
  // Works on a copy that keeps the text and replaces the selection.
  ui::TextEditingValue next = _config.value;
  next.selection = selection;
  // A range still being composed is dropped, because the dragged selection may lie outside it.
  next.composing = ui::TextRange::empty();
  _config.delegate->userUpdateTextEditingValue(next, ParaSelectionCause::drag);
}

}  // namespace vellora

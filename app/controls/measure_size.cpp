#include "app/controls/measure_size.h"

#include <memory>

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/key.h"

namespace vellora {

namespace {

// Above every view measureSize builds; it carries nothing, so nothing depends on it changing.
class MeasureMarker final : public ui::InheritedWidget {
public:
  using InheritedWidget::InheritedWidget;
  bool updateShouldNotify(const ui::InheritedWidget&) const override { return false; }
};

// One measurement's result, kept by its overlay entry's builder: when the entry is dropped before
// the sizes arrived, so is this, and the waiter hears that it was cancelled.
template <class T>
class PendingMeasurement {
public:
  ~PendingMeasurement() {
    if (!_completer.isCompleted()) _completer.completeError(MeasureCancelled());
  }
  ui::Future<T> future() const { return _completer.future(); }
  std::weak_ptr<ui::OverlayEntry> entry;

  // The first result decides; the entry goes with it.
  void finish(T value) {
    if (_completer.isCompleted()) return;
    if (auto e = entry.lock()) e->remove();
    _completer.complete(std::move(value));
  }

private:
  ui::Completer<T> _completer;
};

template <class T>
ui::Future<T> insertMeasurement(ui::OverlayState& overlay,
                                std::function<ui::WidgetRef(std::weak_ptr<PendingMeasurement<T>>)> content) {
  auto pending = std::make_shared<PendingMeasurement<T>>();
  ui::Future<T> result = pending->future();
  // The builder alone holds the measurement strongly; what it builds holds it weakly.
  auto entry = ui::OverlayEntry::create(
      {.builder = [pending, content = std::move(content)](ui::BuildContext&) { return content(pending); },
       .maintainState = true,
       .ignorePointer = true});
  pending->entry = entry;
  overlay.insert(std::move(entry));
  return result;
}

// Lays each view out offstage under a key of its own and reads their sizes after the frame.
class MeasureWidget final : public ui::StatefulWidget {
public:
  MeasureWidget(std::vector<ui::WidgetRef> views, std::function<void(std::vector<ui::Size>)> onSizes)
      : views(std::move(views)), onSizes(std::move(onSizes)) {}
  const std::vector<ui::WidgetRef> views;
  const std::function<void(std::vector<ui::Size>)> onSizes;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class MeasureWidgetState final : public ui::State<MeasureWidget> {
protected:
  void initState() override {
    _keys.resize(widget().views.size());
    auto self = keepAlive();
    ui::WidgetsBinding::of(context()).addPostFrameCallback([this, self](ui::Duration) { _afterFirstLayout(); });
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    // A loose stack hands each view the window's size as its largest.
    std::vector<ui::WidgetRef> items;
    const auto& views = widget().views;
    for (size_t i = 0; i < views.size(); ++i) {
      items.push_back(ui::Align({.widthFactor = 1, .heightFactor = 1, .child = views[i], .key = _keys[i]}));
    }
    return ui::Offstage({.child = ui::Stack({.fit = ui::StackFit::loose, .children = std::move(items)})});
  }

private:
  void _afterFirstLayout() {
    if (!mounted()) return;
    std::vector<ui::Size> sizes;
    sizes.reserve(_keys.size());
    for (const auto& key : _keys) sizes.push_back(key.size().value_or(ui::Size{}));
    widget().onSizes(std::move(sizes));
  }

  std::vector<ui::GlobalKey> _keys;
};

std::unique_ptr<ui::StateBase> MeasureWidget::createState() const { return std::make_unique<MeasureWidgetState>(); }

}  // namespace

ui::Future<ui::Size> measureSize(ui::OverlayState& overlay, ui::WidgetRef view) {
  using Pending = PendingMeasurement<ui::Size>;
  return insertMeasurement<ui::Size>(overlay, [view](std::weak_ptr<Pending> weak) {
    auto reporter = ui::SizeReporter({.onSize = [weak](ui::Size size) {
                                        if (auto p = weak.lock()) p->finish(size);
                                      },
                                      .child = view});
    // Only the top left corner is pinned, so the view takes the size it wants.
    return ui::Stack({.children = {ui::Positioned(
                          {.left = 0,
                           .top = -1000,
                           .child = ui::Offstage({.child = std::make_shared<const MeasureMarker>(reporter)})})}});
  });
}

bool isMeasuring(const ui::BuildContext& context) {
  return context.getInheritedWidgetOfExactType<MeasureMarker>() != nullptr;
}

ui::Future<std::vector<ui::Size>> UILayoutManager::measure(const ui::BuildContext& context,
                                                           std::vector<ui::WidgetRef> views) {
  using Pending = PendingMeasurement<std::vector<ui::Size>>;
  return insertMeasurement<std::vector<ui::Size>>(ui::Overlay::of(context), [views](std::weak_ptr<Pending> weak) {
    return std::make_shared<const MeasureWidget>(views, [weak](std::vector<ui::Size> sizes) {
      if (auto p = weak.lock()) p->finish(std::move(sizes));
    });
  });
}

}  // namespace vellora

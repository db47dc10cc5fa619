/*
 * Shows a list of entries, bottom first, as the children of a Stack. OverlayState holds the list;
 * an entry points back to its overlay and to the OverlayEntryState that builds it. A change of
 * opacity therefore rebuilds the whole overlay, while markNeedsBuild and a pointer change touch
 * one entry. Inserting and removing end in changed, which picks the moment of the rebuild. An
 * entry can be in one overlay at a time.
 */
#include "toolkit/widgets/overlay.h"

#include <algorithm>

#include "toolkit/base/errors.h"
#include "toolkit/widgets/binding.h"

namespace ui {

class OverlayEntryWidget final : public StatefulWidget {
public:
  // The base reads the key from the parameter before the member moves it away. The entry's own key
  // ties its state to it when siblings come and go.
  OverlayEntryWidget(OverlayEntryRef entry, bool offstage)
      : StatefulWidget(entry->_key), entry(std::move(entry)), offstage(offstage) {}
  const OverlayEntryRef entry;
  const bool offstage;
  std::unique_ptr<StateBase> createState() const override;
};

// Builds one entry and lets the entry rebuild it. The entry's content is built only when the entry
// asks for it or a dependency changes; hiding it and blocking its pointers toggle flags around the
// same content, so its subtree keeps its states.
class OverlayEntryState final : public State<OverlayEntryWidget> {
public:
  void rebuild() {
    _content = nullptr;
    setState({});
  }
  void flagsChanged() { setState({}); }

protected:
  void initState() override { widget().entry->_state = this; }
  void didChangeDependencies() override { _content = nullptr; }
  void didUpdateWidget(const OverlayEntryWidget& old) override {
    // Another state may have claimed the entry already; the check keeps this one from wiping that
    // link.
    if (old.entry->_state == this) old.entry->_state = nullptr;
    widget().entry->_state = this;
    if (old.entry != widget().entry) _content = nullptr;
  }
  void dispose() override {
    if (widget().entry->_state == this) widget().entry->_state = nullptr;
  }
  WidgetRef build(BuildContext& context) override {
    const auto& entry = *widget().entry;
    // The builder gets this state's context, so inherited widgets it reads become dependencies of
    // this entry, and a change in them reaches didChangeDependencies, which drops the cached
    // content.
    if (!_content) _content = entry._props.builder(context);
    return Offstage({.offstage = widget().offstage,
                     .child = IgnorePointer({.ignoring = entry._props.ignorePointer,
                                             .child = RepaintBoundary({.child = _content})})});
  }

private:
  WidgetRef _content;
};

std::unique_ptr<StateBase> OverlayEntryWidget::createState() const { return std::make_unique<OverlayEntryState>(); }

void OverlayEntry::setOpaque(bool opaque) {
  if (_props.opaque == opaque) return;
  _props.opaque = opaque;
  if (_overlay) _overlay->changed();
}

void OverlayEntry::setIgnorePointer(bool ignore) {
  if (_props.ignorePointer == ignore) return;
  _props.ignorePointer = ignore;
  if (auto* s = static_cast<OverlayEntryState*>(_state)) s->flagsChanged();
}

void OverlayEntry::remove() {
  if (_overlay) _overlay->remove(*this);
}

void OverlayEntry::markNeedsBuild() {
  if (auto* s = static_cast<OverlayEntryState*>(_state)) s->rebuild();
}

std::unique_ptr<StateBase> Overlay::createState() const { return std::make_unique<OverlayState>(); }

OverlayState* Overlay::maybeOf(const BuildContext& context, bool rootOverlay) {
  return findAncestorStateOf<OverlayState>(context, rootOverlay);
}

OverlayState& Overlay::of(const BuildContext& context, bool rootOverlay) {
  if (auto* s = maybeOf(context, rootOverlay)) return *s;
  throw StateError("no overlay above this context");
}

void OverlayState::initState() {
  for (auto& e : widget().props.initialEntries) {
    if (e->_overlay) throw StateError("overlay entry is already in an overlay");
    e->_overlay = this;
    _entries.push_back(e);
  }
}

void OverlayState::dispose() {
  // Entries can be held elsewhere; without this they would point to a dead overlay and be refused
  // by the next one.
  for (auto& e : _entries) e->_overlay = nullptr;
  _entries.clear();
}

void OverlayState::insert(OverlayEntryRef entry, const OverlayEntry* below, const OverlayEntry* above) {
  insertAll({std::move(entry)}, below, above);
}

// With neither reference the entries go on top. For [A, B] and a new X, above A gives [A, X, B]
// and below A gives [X, A, B]; several new entries keep their order.
void OverlayState::insertAll(std::vector<OverlayEntryRef> entries, const OverlayEntry* below,
                             const OverlayEntry* above) {
  if (below && above) throw std::invalid_argument("insert either below or above an entry, not both");
  auto at = _entries.end();
  if (below || above) {
    const OverlayEntry* ref = below ? below : above;
    at = std::find_if(_entries.begin(), _entries.end(), [ref](const OverlayEntryRef& e) { return e.get() == ref; });
    if (at == _entries.end()) throw StateError("the reference entry is not in this overlay");
    if (above) ++at;
  }
  for (auto& e : entries) {
    if (e->_overlay) throw StateError("overlay entry is already in an overlay");
    e->_overlay = this;
  }
  _entries.insert(at, entries.begin(), entries.end());
  changed();
}

void OverlayState::remove(OverlayEntry& entry) {
  auto it = std::find_if(_entries.begin(), _entries.end(), [&](const OverlayEntryRef& e) { return e.get() == &entry; });
  if (it == _entries.end()) return;
  // Cleared before the erase, which may drop the last reference and destroy the entry.
  entry._overlay = nullptr;
  _entries.erase(it);
  changed();
}

void OverlayState::changed() {
  if (!mounted()) return;
  // Entries are often removed from inside a build (a route finishing); rebuild after it then.
  auto& binding = WidgetsBinding::of(context());
  if (binding.schedulerPhase() == SchedulerPhase::persistentCallbacks) {
    // The callback runs later: self keeps this object alive until then, and mounted() is asked
    // again because the overlay may have left the tree meanwhile.
    auto self = keepAlive();
    binding.addPostFrameCallback([this, self](Duration) {
      if (mounted()) setState({});
    });
    return;
  }
  setState({});
}

WidgetRef OverlayState::build(BuildContext&) {
  // Entries under the topmost opaque one are left out, or kept offstage when they keep state.
  size_t firstVisible = 0;
  // For [A opaque, B maintainState, C opaque, D] the search from the top stops at C, index 2: A is
  // skipped, B is built offstage, C and D show. Without an opaque entry firstVisible stays 0 and
  // all of them show.
  for (size_t i = _entries.size(); i-- > 0;) {
    if (_entries[i]->opaque()) {
      firstVisible = i;
      break;
    }
  }
  std::vector<WidgetRef> children;
  for (size_t i = 0; i < _entries.size(); ++i) {
    bool hidden = i < firstVisible;
    if (hidden && !_entries[i]->maintainState()) continue;
    children.push_back(std::make_shared<const OverlayEntryWidget>(_entries[i], hidden));
  }
  return Stack({.fit = StackFit::expand, .children = std::move(children)});
}

}  // namespace ui

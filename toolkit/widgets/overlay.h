// A stack of entries above the rest of a window (routes, popups, tooltips): entries can be added
// above or below others and removed, keep their state while they stay, and rebuild on their own.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/widgets/basic.h"

namespace ui {

class OverlayState;

// The nearest state of type S above `context`, or with `outermost` the farthest one.
template <class S>
S* findAncestorStateOf(const BuildContext& context, bool outermost) {
  S* found = nullptr;
  context.visitAncestorElements([&](Element& e) {
    if (auto* s = dynamic_cast<S*>(e.stateOrNull())) {
      found = s;
      return outermost;
    }
    return true;
  });
  return found;
}

class OverlayEntry : public std::enable_shared_from_this<OverlayEntry> {
public:
  struct Props {
    std::function<WidgetRef(BuildContext&)> builder;
    bool opaque = false;         // hides the entries below it
    bool maintainState = false;  // kept (offstage) while an opaque entry above hides it
    bool ignorePointer = false;
  };
  static std::shared_ptr<OverlayEntry> create(Props props) { return std::shared_ptr<OverlayEntry>(new OverlayEntry(std::move(props))); }

  bool opaque() const { return _props.opaque; }
  void setOpaque(bool opaque);
  bool maintainState() const { return _props.maintainState; }
  bool ignorePointer() const { return _props.ignorePointer; }
  void setIgnorePointer(bool ignore);
  // Takes it out of its overlay (its state is disposed with the next frame).
  void remove();
  // Builds it again in the next frame.
  void markNeedsBuild();
  // In an overlay's list.
  bool mounted() const { return _overlay != nullptr; }
  OverlayState* overlay() const { return _overlay; }

private:
  friend class OverlayState;
  friend class OverlayEntryState;
  friend class OverlayEntryWidget;
  explicit OverlayEntry(Props props) : _props(std::move(props)) {}
  Props _props;
  Key _key = UniqueKey();
  OverlayState* _overlay = nullptr;
  StateBase* _state = nullptr;
};
using OverlayEntryRef = std::shared_ptr<OverlayEntry>;

struct OverlayProps {
  std::vector<OverlayEntryRef> initialEntries;
  Key key;
};

class Overlay final : public StatefulWidget {
public:
  explicit Overlay(OverlayProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const OverlayProps props;
  std::unique_ptr<StateBase> createState() const override;

  // The nearest overlay above `context`, or with `rootOverlay` the farthest; null or StateError.
  static OverlayState* maybeOf(const BuildContext& context, bool rootOverlay = false);
  static OverlayState& of(const BuildContext& context, bool rootOverlay = false);
};

class OverlayState final : public State<Overlay> {
public:
  // On top, or just above / below an entry already in this overlay.
  void insert(OverlayEntryRef entry, const OverlayEntry* below = nullptr, const OverlayEntry* above = nullptr);
  void insertAll(std::vector<OverlayEntryRef> entries, const OverlayEntry* below = nullptr,
                 const OverlayEntry* above = nullptr);
  const std::vector<OverlayEntryRef>& entries() const { return _entries; }

protected:
  void initState() override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;

private:
  friend class OverlayEntry;
  void remove(OverlayEntry& entry);
  void changed();
  std::vector<OverlayEntryRef> _entries;
};

}  // namespace ui

// Focus and FocusScope widgets: they put a focus node into the focus tree where they sit in the
// widget tree, rebuild when its focus changes, and let descendants find it.
#pragma once

#include <optional>

#include "toolkit/widgets/focus_manager.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/inherited.h"

namespace ui {

struct FocusProps {
  FocusNode* focusNode = nullptr;  // not owned; the widget makes its own when none is given
  bool autofocus = false;
  FocusNode::KeyHandler onKeyEvent;
  std::function<void(bool hasFocus)> onFocusChange;
  std::optional<bool> canRequestFocus;
  std::optional<bool> skipTraversal;
  std::optional<bool> descendantsAreFocusable;
  std::string debugLabel;
  WidgetRef child;
  Key key;
};

class FocusWidget final : public StatefulWidget {
public:
  explicit FocusWidget(FocusProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const FocusProps props;
  std::unique_ptr<StateBase> createState() const override;

  // The nearest focus node above `context` (a scope's node too); the caller rebuilds when it changes.
  static FocusNode* maybeOf(BuildContext& context);
  static FocusNode& of(BuildContext& context);
};
WidgetRef Focus(FocusProps props);

struct FocusScopeProps {
  FocusScopeNode* node = nullptr;  // not owned
  bool autofocus = false;
  FocusNode::KeyHandler onKeyEvent;
  std::function<void(bool hasFocus)> onFocusChange;
  std::optional<bool> canRequestFocus;
  std::optional<bool> skipTraversal;
  std::string debugLabel;
  WidgetRef child;
  Key key;
};

class FocusScopeWidget final : public StatefulWidget {
public:
  explicit FocusScopeWidget(FocusScopeProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const FocusScopeProps props;
  std::unique_ptr<StateBase> createState() const override;

  // The nearest scope above `context`, or the root scope.
  static FocusScopeNode& of(BuildContext& context);
};
WidgetRef FocusScope(FocusScopeProps props);

// Carries a focus node to the subtree.
class FocusInheritedWidget final : public InheritedWidget {
public:
  FocusInheritedWidget(FocusNode* node, WidgetRef child) : InheritedWidget(std::move(child)), node(node) {}
  FocusNode* const node;
  bool updateShouldNotify(const InheritedWidget&) const override { return true; }
};

}  // namespace ui

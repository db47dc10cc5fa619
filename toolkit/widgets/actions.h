// Intents name what the user wants; actions do it. An Actions widget maps intent types to
// actions for its subtree, and the nearest map that has an intent's exact type answers it. An
// overridable action lets an enclosing map take the intent over.
//
// Disabled actions: a key, a menu item or a button asks only the nearest action registered for
// the intent (maybeFindEnabled), so a disabled nearer action hides an enabled one farther up and
// the key stays unused. A direct invoke (maybeInvoke, invoke) goes on to the nearest enabled one.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>

#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/inherited.h"

namespace ui {

class Intent {
public:
  virtual ~Intent() = default;
  // The intent's class name, for logs.
  virtual std::string toString() const;
};
using IntentRef = std::shared_ptr<const Intent>;

class Action {
public:
  virtual ~Action() = default;
  virtual bool isEnabled(const Intent& intent, BuildContext* context) const {
    (void)intent, (void)context;
    return true;
  }
  // Whether a key that invoked this action counts as used (else it goes on to the host).
  virtual bool consumesKey(const Intent& intent) const {
    (void)intent;
    return true;
  }
  // `context` is where the intent was raised, when known.
  virtual std::any invoke(const Intent& intent, BuildContext* context) = 0;
  virtual std::string toString() const { return "Action"; }
};
using ActionRef = std::shared_ptr<Action>;

// Runs a callback with the intent (of type T).
template <class T>
class CallbackAction : public Action {
public:
  explicit CallbackAction(std::function<std::any(const T&)> onInvoke) : _onInvoke(std::move(onInvoke)) {}
  std::any invoke(const Intent& intent, BuildContext*) override {
    return _onInvoke ? _onInvoke(static_cast<const T&>(intent)) : std::any();
  }

private:
  std::function<std::any(const T&)> _onInvoke;
};

// Does nothing; by default the key still counts as used. With consumesKey false the key goes on
// (to text input through the host).
class DoNothingAction : public Action {
public:
  explicit DoNothingAction(bool consumesKey = true) : _consumes(consumesKey) {}
  bool consumesKey(const Intent&) const override { return _consumes; }
  std::any invoke(const Intent&, BuildContext*) override { return {}; }
  std::string toString() const override { return "DoNothingAction"; }

private:
  bool _consumes;
};

using ActionMap = std::map<std::type_index, ActionRef>;

template <class T>
std::pair<const std::type_index, ActionRef> actionFor(ActionRef action) {
  return {std::type_index(typeid(T)), std::move(action)};
}

struct ActionsProps {
  ActionMap actions;
  WidgetRef child;
  Key key;
};

class ActionsWidget final : public StatelessWidget {
public:
  explicit ActionsWidget(ActionsProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  const ActionsProps props;
  WidgetRef build(BuildContext&) const override { return props.child; }

  // The nearest action registered for the intent's exact type at or above `context`, enabled or not.
  static Action* maybeFind(BuildContext& context, const Intent& intent);
  static Action* maybeFind(BuildContext& context, std::type_index intentType);
  // The nearest action registered for the intent when it is enabled; none when it is disabled,
  // whatever is registered farther up.
  static Action* maybeFindEnabled(BuildContext& context, const Intent& intent);
  // Invokes the nearest enabled action for the intent; nothing when there is none.
  static std::optional<std::any> maybeInvoke(BuildContext& context, const Intent& intent);
  // Like maybeInvoke, but no action at all is an error (StateError).
  static std::any invoke(BuildContext& context, const Intent& intent);
  // A callback that invokes the intent's action, or none when it is missing or disabled (for
  // buttons that grey out). It follows the nearest-registration rule, holds only a weak reference
  // to `context`, and does nothing once that element is gone or its action is disabled.
  static std::function<void()> handler(BuildContext& context, IntentRef intent);
};
WidgetRef Actions(ActionsProps props);

// An action that an enclosing Actions widget may take over: when one above `context` has an
// action for the same intent type, that one answers; otherwise `defaultAction`.
class OverridableAction : public Action {
public:
  OverridableAction(ActionRef defaultAction, BuildContext& context)
      : _default(std::move(defaultAction)), _context(context.weak()) {}
  bool isEnabled(const Intent& intent, BuildContext* context) const override;
  bool consumesKey(const Intent& intent) const override;
  std::any invoke(const Intent& intent, BuildContext* context) override;

private:
  Action& current(const Intent& intent) const;
  ActionRef _default;
  WeakElement _context;  // the action may outlive the element that made it
};

}  // namespace ui

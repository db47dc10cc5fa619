/*
 * Carries a command from a host name or an intent object to the action that runs it. A host
 * message enters at dispatchIntentBy, which resolves the name first in the menu bar's table, then
 * among the classes built here. dispatchIntent takes over from there: it settles on one element,
 * lets findAction search from it upwards, and retries with a text-editing intent before giving up
 * with a warning. Nothing is kept between calls.
 */
#include "app/actions/intent_dispatch.h"

#include <cctype>

#include "app/base/app_context.h"
#include "app/base/json_ex.h"
#include "app/base/logger.h"
#include "app/actions/menubar_intents.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"
#include "toolkit/widgets/element.h"
#include "toolkit/widgets/focus_manager.h"
#include "toolkit/widgets/introspection.h"
#include "toolkit/widgets/text_editing_intents.h"

namespace vellora {
namespace {

// Keeps order and duplicates but skips elements that are not strings: ["a", 3, "b"] gives "a",
// "b". When "urls" is no array the result is empty, so callers still build their intent, just
// without urls.
std::vector<std::string> urlsOf(const ui::Json& params) {
  std::vector<std::string> out;
  const ui::Json& urls = params["urls"];
  if (!urls.isArray()) return out;
  for (const ui::Json& url : urls.asArray()) {
    if (url.isString()) out.push_back(url.asString());
  }
  return out;
}

// Makes a new intent at each call, unlike the shared ones of the menu bar's table, since several
// carry data of this one message. Names are compared whole and by case.
ui::IntentRef intentByClassName(const std::string& name, const ui::Json& params) {
  if (name == "DocumentOpenIntent") return std::make_shared<DocumentOpenIntent>(urlsOf(params), "Native");
  if (name == "PrefsIntent") return std::make_shared<PrefsIntent>();
  if (name == "AboutIntent") return std::make_shared<AboutIntent>();
  if (name == "CheckUpdatesIntent") return std::make_shared<CheckUpdatesIntent>();
  if (name == "TabNextIntent") return std::make_shared<TabNextIntent>();
  if (name == "TabPrevIntent") return std::make_shared<TabPrevIntent>();
  if (name == "DraggingEnteredIntent") return std::make_shared<DraggingEnteredIntent>(JSONOffset::fromJSON(params["position"]));
  if (name == "DraggingUpdatedIntent") return std::make_shared<DraggingUpdatedIntent>(JSONOffset::fromJSON(params["position"]));
  if (name == "DraggingExitedIntent") return std::make_shared<DraggingExitedIntent>();
  if (name == "PerformDragOperationIntent") return std::make_shared<PerformDragOperationIntent>(urlsOf(params));
  return nullptr;
}

bool endsWith(const std::string& text, const std::string& end) {
  // The size test comes first because the subtraction is unsigned: for "Find" and "Intent", 4 - 6
  // would wrap to a huge offset.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

ui::BuildContext* defaultActionContext() {
  if (auto* focus = ui::FocusManager::maybeOf(); focus && focus->primaryFocus()) {
    if (ui::BuildContext* context = focus->primaryFocus()->context()) return context;
  }
  AppContext* state = currentAppContext();
  // Tested left to right, so win() is touched only when a state exists and already holds a window.
  if (!state || !state->hasWindow() || !win().isContextReady()) return nullptr;
  return &win().context();
}

ui::Action* findAction(const ui::Intent& intent, ui::BuildContext* context) {
  if (!context) context = defaultActionContext();
  if (!context) return nullptr;
  // Stops at the nearest registration, enabled or not.
  const std::type_index type(typeid(intent));
  ui::Action* nearest = nullptr;
  // True means found. A null action in the map counts as no registration, so the search goes on
  // past it.
  const auto visit = [&](const ui::Widget& widget) {
    const auto* actions = dynamic_cast<const ui::ActionsWidget*>(&widget);
    if (!actions) return false;
    auto it = actions->props.actions.find(type);
    if (it == actions->props.actions.end() || !it->second) return false;
    nearest = it->second.get();
    return true;
  };
  // The starting element's own widget is tried before its ancestors. The callback negates visit
  // because the walk continues for as long as it returns true.
  if (!visit(context->widget())) {
    context->visitAncestorElements([&](ui::Element& element) { return !visit(element.widget()); });
  }
  return nearest && nearest->isEnabled(intent, context) ? nearest : nullptr;
}

// `intent` must not be null. It is kept for the log, while `invoked` follows what really runs. The
// context is settled once, so that the search, the fallback and the action all use the same
// element.
void dispatchIntent(ui::IntentRef intent, ui::BuildContext* context) {
  if (!context) context = defaultActionContext();
  ui::IntentRef invoked = intent;
  ui::Action* action = context ? findAction(*intent, context) : nullptr;
  // A disabled action also lands here, as findAction gives null for it: a CopyIntent whose nearest
  // action is disabled is retried as CopySelectionTextIntent(false).
  if (!action) {
    ui::IntentRef fallback = transformToTextIntent(*intent);
    Logger::warn(intent->toString() + " --> " + (fallback ? fallback->toString() : "null"));
    if (fallback) {
      action = context ? findAction(*fallback, context) : nullptr;
      invoked = fallback;
    }
  }
  if (!action || !context) {
    // Reports the nearest registration even when it is disabled.
    ui::Action* registered = context ? ui::ActionsWidget::maybeFind(*context, *intent) : nullptr;
    Logger::warn(intent->toString() + " is not handled! ( action: " + (registered ? registered->toString() : "null") +
                 " / " + (registered ? (registered->isEnabled(*intent, context) ? "true" : "false") : "null") +
                 ", context: " + (context ? ui::viewTypeName(context->widget()) : "null") + ")");
    return;
  }
  TRACE_EVENT(intentTraceName(invoked->toString()));
  action->invoke(*invoked, context);
}

ui::IntentRef resolveIntentWithType(const std::string& name, const ui::Json& params) {
  // The menu bar's table is asked first, so a name known to both sources yields the shared intent
  // and `params` goes unread.
  ui::IntentRef intent = findMenubarIntent(name);
  if (!intent) intent = intentByClassName(name, params);
  if (!endsWith(name, "Intent")) {
    Logger::warn("\nFailed to resolve intent: \"" + name + "\", params: " + params.toDisplayString());
  }
  return intent;
}

void dispatchIntentBy(const ui::Json& params, const std::string& name) {
  if (ui::IntentRef intent = resolveIntentWithType(name, params)) dispatchIntent(std::move(intent));
}

ui::IntentRef transformToTextIntent(const ui::Intent& intent) {
  // Exact class comparison, so a class derived from one of these is not translated. Copy and cut
  // become the same class, told apart by its flag, and so look up the same registration.
  if (typeid(intent) == typeid(SelectAllIntent)) return std::make_shared<ui::SelectAllTextIntent>();
  if (typeid(intent) == typeid(RedoIntent)) return std::make_shared<ui::RedoTextIntent>();
  if (typeid(intent) == typeid(UndoIntent)) return std::make_shared<ui::UndoTextIntent>();
  if (typeid(intent) == typeid(PasteIntent)) return std::make_shared<ui::PasteTextIntent>();
  if (typeid(intent) == typeid(CopyIntent)) return std::make_shared<ui::CopySelectionTextIntent>(false);
  if (typeid(intent) == typeid(CutIntent)) return std::make_shared<ui::CopySelectionTextIntent>(true);
  return nullptr;
}

std::string intentTraceName(const std::string& shortText) {
  std::string out;
  out.reserve(shortText.size() + 8);
  for (std::size_t i = 0; i < shortText.size(); ++i) {
    const auto c = static_cast<unsigned char>(shortText[i]);
    // An underscore goes only between a lower-case letter and a capital, so digits and runs of
    // capitals do not split: ViewZoom100Intent becomes view_zoom100intent. The casts to unsigned
    // char are needed because the cctype functions are undefined for negative values.
    if (i > 0 && std::isupper(c) && std::islower(static_cast<unsigned char>(shortText[i - 1]))) out += '_';
    out += static_cast<char>(std::tolower(c));
  }
  return out;
}

}  // namespace vellora

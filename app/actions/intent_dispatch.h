// Dispatch: an intent goes to the nearest action registered for its exact class, from the focus
// upwards to the application's table at the root; the host's intent names become intents here.
#pragma once

#include <string>

#include "app/menu/intents.h"
#include "toolkit/base/json.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

// The element holding the primary focus, else the window's root (its navigator); null before the
// root view exists.
ui::BuildContext* defaultActionContext();

// The nearest action registered for the intent's exact class at or above `context` (the default
// context when null), when it is enabled for the intent. A disabled nearer action hides an enabled
// one further up.
ui::Action* findAction(const ui::Intent& intent, ui::BuildContext* context = nullptr);

// Runs the intent's action; without one, the toolkit's text-editing intent that stands for it.
// Returns once the action started.
void dispatchIntent(ui::IntentRef intent, ui::BuildContext* context = nullptr);

// The intent for a host intent name ("/InvokeAction", "/Menu.OnValidateItem"), or null.
ui::IntentRef resolveIntentWithType(const std::string& name, const ui::Json& params);
// "/InvokeAction": resolves `name` with the whole message as params and dispatches it.
void dispatchIntentBy(const ui::Json& params, const std::string& name);

// The toolkit's text-editing intent for cut, copy, paste, select all, undo and redo; null otherwise.
ui::IntentRef transformToTextIntent(const ui::Intent& intent);

// A trace event's name for an intent's short text: DocumentSaveIntent -> document_save_intent.
std::string intentTraceName(const std::string& shortText);

}  // namespace vellora

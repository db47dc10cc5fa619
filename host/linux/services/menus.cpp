/*
 * Turns JSON menu descriptions into Menu trees, and those trees into GMenu models backed by
 * GActions. UnpackMenus and MainMenuResource supply the trees, and CreateApplicationMenus merges
 * the two sources into one bar. MenuActions then gives each choosable item a numbered action and
 * keeps maps from that number to its intent, accelerator and font row; the popup and the window
 * menus both read these maps. PopupMenuSession owns itself from Show until its idle answer, while
 * WindowMenus lives with its owner and rebuilds one model in place. An item's number is the link
 * between model, action, validation and shortcut, so numbers must stay unique across rebuilds.
 */
#include "host/linux/services/menus.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/gui/log.h"
#include "host/gui/platform.h"
#include "host/linux/services/fonts.h"

namespace gui {
namespace {

// The reference points into `object`, so copy the text before that JSON goes away. A missing key
// throws from at(), a value that is not a string from get_ref().
const std::string& RequiredText(const json& object, const char* key) { return object.at(key).get_ref<const std::string&>(); }

// Only an absent key yields the fallback; a key that is present with null or another wrong type
// throws. Text callers name std::string explicitly, since T would otherwise be deduced as const
// char* from the literal.
template <typename T>
T Optional(const json& object, const char* key, T fallback) {
  const auto it = object.find(key);
  return it == object.end() ? fallback : it->get<T>();
}

// The special shortcut keys by number; 14 and 20 are both the forward delete key here.
constexpr const char* kSpecialKeys[] = {
    nullptr, "F1",     "F2",   "F3",    "F4",     "F5",     "F6",   "F7",    "F8",
    "F9",    "F10",    "F11",  "F12",   "BackSpace", "Delete", "Up", "Down", "Left",
    "Right", "Insert", "Delete", "Home", "Begin",  "End",    "Page_Up", "Page_Down"};

// Compares whole names, so an intent that merely begins with one of these is an ordinary one.
// AppendItems and WindowMenus::IsValidated share this test and must agree on which items are the
// platform's.
bool IsEditingIntent(const std::string& intent) {
  return intent == "CutIntent" || intent == "CopyIntent" || intent == "PasteIntent" || intent == "SelectAllIntent";
}

// The label in the item's own font as Pango markup; "" when it has none or the font is unknown.
std::string FontMarkup(const MenuItem& item) {
  if (item.labelFontName.empty() || !HasFontFamily(item.labelFontName)) return "";
  // Both strings are escaped because they become markup: a bare ampersand or angle bracket in a
  // label would make Pango reject the whole text. GLib allocates the copies, hence the two g_free
  // calls.
  char* family = g_markup_escape_text(item.labelFontName.c_str(), -1);
  char* label = g_markup_escape_text(item.label.c_str(), -1);
  std::string markup = std::string("<span font_family=\"") + family + "\">" + label + "</span>";
  g_free(label);
  g_free(family);
  return markup;
}

// The action's name within its group.
std::string ItemName(std::int64_t id) { return "item-" + std::to_string(id); }

// The heap data behind one action's "activate" handler. The signal closure owns it and deletes it
// when the handler is disconnected or the action is finalized, so it holds copies instead of
// references to the Menu.
struct ActivationData {
  std::string intent;
  MenuActions::Activated activated;
};

}  // namespace

MenuItem UnpackMenuItem(const json& object) {
  MenuItem item;
  item.isDivider = Optional(object, kDividerKey, false);
  // Returns before the label is read, so a divider needs no label.
  if (item.isDivider) return item;
  // The presence of the key decides, and the submenu is unpacked recursively. Such an item takes
  // its label from the submenu and ignores any intent, shortcut or enabled state in its own
  // object.
  if (const auto it = object.find(kSubmenuKey); it != object.end()) {
    item.submenu = UnpackMenu(*it);
    item.label = item.submenu->label;
    return item;
  }
  item.intent = Optional<std::string>(object, kIntentKey, "");
  item.label = RequiredText(object, kLabelKey);
  item.labelFontName = Optional<std::string>(object, kLabelFontNameKey, "");
  item.enabled = Optional(object, kEnabledKey, true);
  item.checked = Optional(object, kCheckedKey, false);
  item.keyEquivalent = Optional<std::string>(object, kShortcutKeyEquivalent, "");
  item.specialKey = Optional<std::int32_t>(object, kShortcutSpecialKey, 0);
  item.keyModifiers = Optional<std::int32_t>(object, kShortcutKeyModifiers, 0);
  return item;
}

std::unique_ptr<Menu> UnpackMenu(const json& object) {
  auto menu = std::make_unique<Menu>();
  menu->strId = RequiredText(object, kStrIdKey);
  menu->label = RequiredText(object, kLabelKey);
  menu->isContextMenu = Optional(object, kIsContextMenuKey, false);
  // A menu without items, or with null for them, is valid and stays empty.
  if (const auto it = object.find(kItemsKey); it != object.end() && !it->is_null()) {
    // nlohmann's range loop also walks the values of an object, so without this check a wrongly
    // shaped description would be read as a list.
    if (!it->is_array()) throw json::type_error::create(302, "menu items must be an array", &*it);
    for (const json& item : *it) menu->items.push_back(UnpackMenuItem(item));
  }
  return menu;
}

std::vector<std::unique_ptr<Menu>> UnpackMenus(const json& menus) {
  if (!menus.is_array()) throw json::type_error::create(302, "menus must be an array", &menus);
  std::vector<std::unique_ptr<Menu>> list;
  for (const json& menu : menus) list.push_back(UnpackMenu(menu));
  return list;
}

// A non-empty keyEquivalent wins over specialKey, and when it is unusable the result is "" with no
// fallback to specialKey. For example, "S" with modifiers 1 gives Control, Shift and "s", while ""
// with specialKey 24 and modifiers 1 gives Control and "Page_Up".
std::string AcceleratorFor(const MenuItem& item) {
  std::string key;
  bool shifted = false;
  if (!item.keyEquivalent.empty()) {
    const gunichar c = g_utf8_get_char_validated(item.keyEquivalent.c_str(), -1);
    // GLib answers -1 for invalid UTF-8 and -2 for a sequence that is cut short.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return "";
    // One character only: a key's name ("numpad add") is no character of the keyboard.
    if (g_utf8_strlen(item.keyEquivalent.c_str(), -1) != 1) return "";
    // An uppercase letter means Shift even when the modifier bit is not set. The key itself is
    // lowered below, so that "S" and "s" with Shift give the same accelerator.
    shifted = g_unichar_isupper(c);
    const char* name = gdk_keyval_name(gdk_unicode_to_keyval(g_unichar_tolower(c)));
    if (name == nullptr) return "";
    key = name;
  } else if (item.specialKey > 0 && item.specialKey < static_cast<std::int32_t>(std::size(kSpecialKeys))) {
    key = kSpecialKeys[item.specialKey];
  } else {
    return "";
  }
  std::string accel;
  if (item.keyModifiers & 1) accel += "<Control>";
  if ((item.keyModifiers & 2) || shifted) accel += "<Shift>";
  if (item.keyModifiers & 4) accel += "<Alt>";
  if (item.keyModifiers & 8) accel += "<Super>";
  return accel + key;
}

// rfind with position 0 can match only at the start, so "host:" further inside an intent does not
// count.
bool IsHostCommand(const std::string& intent) { return intent.rfind(kHostCommandPrefix, 0) == 0; }

namespace {

// The special key comes last, so an item that uses one passes "" as its key; AcceleratorFor looks
// at specialKey only then.
MenuItem Command(const char* label, const char* intent, const char* key = "", std::int32_t modifiers = 0,
                 std::int32_t special = 0) {
  MenuItem item;
  item.label = label;
  item.intent = intent;
  item.keyEquivalent = key;
  item.keyModifiers = modifiers;
  item.specialKey = special;
  return item;
}

MenuItem Divider() {
  MenuItem item;
  item.isDivider = true;
  return item;
}

// Items come by value and are moved in because MenuItem holds a unique_ptr and cannot be copied.
// The fold pushes them in argument order, and with no items it leaves an empty menu.
template <class... Items>
std::unique_ptr<Menu> MenuOf(const char* strId, const char* label, Items... items) {
  auto menu = std::make_unique<Menu>();
  menu->strId = strId;
  menu->label = label;
  (menu->items.push_back(std::move(items)), ...);
  return menu;
}

}  // namespace

// The order matters to CreateApplicationMenus: the application menu is at index 0, File at 1, the
// six placeholders at 2 to 7, Window at 8 and Help at 9. A menu added or removed before Window
// makes the merge give up.
std::vector<std::unique_ptr<Menu>> MainMenuResource() {
  // These are bits of keyModifiers, combined with |, so kCommand | kShift is 3.
  constexpr std::int32_t kCommand = 1, kShift = 2, kOption = 4;
  // Indexes into kSpecialKeys; they must follow that table if it changes.
  constexpr std::int32_t kPageUp = 24, kPageDown = 25;
  std::vector<std::unique_ptr<Menu>> main;
  main.push_back(MenuOf("app", "Vellora", Command("About Vellora", "AboutIntent"),
                        Command("Check for Updates…", "CheckUpdatesIntent"), Divider(),
                        Command("Preferences…", "PrefsIntent", ",", kCommand), Divider(),
                        Command("Quit Vellora", "host:quit", "q", kCommand)));
  main.push_back(MenuOf("FileMenu", "File", Command("New Window", "host:new-window", "n", kCommand | kShift)));
  for (const char* id : {"edit", "view", "annotate", "editPDF", "tools", "go"}) main.push_back(MenuOf(id, id));
  main.push_back(MenuOf("WindowMenu", "Window", Command("Minimize", "host:minimize", "m", kCommand),
                        Command("Zoom", "host:zoom"),
                        Command("Toggle Full Screen", "host:full-screen", "f", kCommand | kOption), Divider(),
                        Command("Go to Next Tab", "TabNextIntent", "", kCommand, kPageDown),
                        Command("Go to Previous Tab", "TabPrevIntent", "", kCommand, kPageUp)));
  main.push_back(MenuOf("help", "Help"));
  return main;
}

// Both labels of the second item send the same "host:zoom", so the receiver has to decide from the
// window's state which way to go.
std::unique_ptr<Menu> WindowMenu(bool maximized) {
  return MenuOf("SystemMenu", "", Command("Minimize", "host:minimize"),
                Command(maximized ? "Restore" : "Maximize", "host:zoom"), Divider(), Command("Close", "host:close"));
}

std::vector<std::unique_ptr<Menu>> CreateApplicationMenus(std::vector<std::unique_ptr<Menu>> main,
                                                          std::vector<std::unique_ptr<Menu>> descriptions) {
  // Index 8 is read next, so at least nine menus are needed.
  if (main.size() <= 8) {
    Log("[menu] unexpected main menu: " + std::to_string(main.size()) + " items");
    return main;
  }
  if (main[1]->strId != "FileMenu" || main[8]->strId != "WindowMenu") {
    Log("[menu] unexpected main menu identifiers: " + main[1]->strId + " / " + main[8]->strId);
    return main;
  }
  // File and Window are taken out before the resize, which destroys everything after the
  // application menu.
  std::unique_ptr<Menu> file = std::move(main[1]);
  std::unique_ptr<Menu> window = std::move(main[8]);
  main.resize(1);
  // An index into `descriptions`, not into `main`; should several descriptions be called "help",
  // the last one counts.
  std::optional<std::size_t> help;
  for (std::size_t i = 0; i < descriptions.size(); ++i) {
    std::unique_ptr<Menu>& description = descriptions[i];
    if (description->strId == "help") help = i;
    // `file` is null once it has been moved into the bar, so only the first "file" description is
    // merged and a later one is appended as it is.
    if (description->strId != "file" || !file) {
      main.push_back(std::move(description));
      continue;
    }
    // The module's File menu joins the host's: the host's first entry goes to the fifth place, in
    // place of the divider the module leaves there.
    for (MenuItem& item : description->items) file->items.push_back(std::move(item));
    file->label = description->label;
    auto& items = file->items;
    if (items.size() >= 5) {
      MenuItem first = std::move(items.front());
      items.erase(items.begin());
      items.erase(items.begin() + 4);
      items.insert(items.begin() + 4, std::move(first));
    }
    main.push_back(std::move(file));
  }
  if (help) {
    // Each description adds exactly one menu after the application menu, so description i sits at
    // i + 1. With Help as description 7 it is at index 8, and inserting there pushes it to 9 with
    // Window in front.
    main.insert(main.begin() + static_cast<std::ptrdiff_t>(*help + 1), std::move(window));
  } else {
    Log("[menu] no help menu, appending the Window menu");
    main.push_back(std::move(window));
  }
  return main;
}

MenuActions::MenuActions(std::string prefix, bool standardEditing)
    : _prefix(std::move(prefix)), _standardEditing(standardEditing), _group(g_simple_action_group_new()) {}

MenuActions::~MenuActions() { g_object_unref(_group); }

std::string MenuActions::ActionName(std::int64_t id) const { return _prefix + "." + ItemName(id); }

// The pointer is borrowed from the group; callers do not unref it. An id that was removed or not
// yet given yields null, as does 0, because numbering starts at 1.
GSimpleAction* MenuActions::action(std::int64_t id) const {
  return G_SIMPLE_ACTION(g_action_map_lookup_action(G_ACTION_MAP(_group), ItemName(id).c_str()));
}

// The list is a copy of the names, so removing actions while walking it is fine. _nextId is left
// alone on purpose of the numbering: a late SetItemEnabled for an item of the earlier menus then
// finds no action instead of hitting a new item.
void MenuActions::Reset() {
  gchar** names = g_action_group_list_actions(G_ACTION_GROUP(_group));
  for (gchar** name = names; *name != nullptr; ++name) g_action_map_remove_action(G_ACTION_MAP(_group), *name);
  g_strfreev(names);
  _intents.clear();
  _accels.clear();
  _customs.clear();
}

// The caller owns the returned model and must unref it. Actions are added to those already in the
// group, which lets WindowMenus::Build call this once per menu and still get distinct ids.
GMenu* MenuActions::Build(const Menu& menu, Activated activated) {
  GMenu* model = g_menu_new();
  AppendItems(model, menu, activated);
  return model;
}

// Recurses into submenus, with one id sequence running through all levels: A, a divider, a submenu
// holding B, then C get ids 1, 2 and 3, as dividers and submenus take none.
void MenuActions::AppendItems(GMenu* into, const Menu& menu, const Activated& activated) {
  GMenu* section = g_menu_new();
  // Empty sections are dropped, so leading, trailing or doubled dividers leave no trace: A,
  // divider, divider, B gives two sections. The reference is released either way, since the parent
  // model holds its own.
  const auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) g_menu_append_section(into, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
  };
  for (const MenuItem& item : menu.items) {
    if (item.isDivider) {
      close_section();
      section = g_menu_new();
      continue;
    }
    if (item.submenu) {
      GMenu* submenu = g_menu_new();
      AppendItems(submenu, *item.submenu, activated);
      g_menu_append_submenu(section, item.submenu->label.c_str(), G_MENU_MODEL(submenu));
      g_object_unref(submenu);
      continue;
    }
    const std::int64_t id = _nextId++;
    const std::string name = ItemName(id);
    // A boolean state of true is what makes GTK draw the check mark; an unchecked item has no
    // state at all. Choosing the item does not flip the mark, which changes with the next build.
    GSimpleAction* action = item.checked ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(true))
                                         : g_simple_action_new(name.c_str(), nullptr);
    // The context menu flag is read from the menu that directly holds the item, so a submenu needs
    // the flag itself. A "CopyIntent" item in a popup without it is disabled even if its
    // description says enabled.
    g_simple_action_set_enabled(action,
                                item.enabled && (menu.isContextMenu || _standardEditing || !IsEditingIntent(item.intent)));
    g_signal_connect_data(
        action, "activate",
        G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
          auto* activation = static_cast<ActivationData*>(data);
          activation->activated(activation->intent);
        }),
        new ActivationData{item.intent, activated},
        [](gpointer data, GClosure*) { delete static_cast<ActivationData*>(data); }, GConnectFlags{});
    g_action_map_add_action(G_ACTION_MAP(_group), G_ACTION(action));
    g_object_unref(action);
    // An item without an intent still has an action, which reports "", but it is left out of this
    // map and so out of validation.
    if (!item.intent.empty()) _intents[id] = item.intent;

    GMenuItem* entry = g_menu_item_new(item.label.c_str(), ActionName(id).c_str());
    const std::string accel = AcceleratorFor(item);
    if (!accel.empty()) {
      g_menu_item_set_attribute(entry, "accel", "s", accel.c_str());
      _accels[id] = accel;
    }
    // The "custom" attribute carries the bare action name, without the prefix. AddCustomRows must
    // register its widget under the same name, or the popover leaves the place empty.
    if (std::string markup = FontMarkup(item); !markup.empty()) {
      g_menu_item_set_attribute(entry, "custom", "s", name.c_str());
      _customs[id] = {std::move(markup), accel};
    }
    g_menu_append_item(section, entry);
    g_object_unref(entry);
  }
  close_section();
}

PopupMenuSession::PopupMenuSession() : _actions("popup") {}

// Runs only from the idle callback in Finish. The parent can outlive the session, so its "unmap"
// handler and weak pointer must go, or they would reach freed memory.
PopupMenuSession::~PopupMenuSession() {
  if (_parent != nullptr) {
    g_signal_handlers_disconnect_by_data(_parent, this);
    g_object_remove_weak_pointer(G_OBJECT(_parent), reinterpret_cast<gpointer*>(&_parent));
  }
  if (_popover != nullptr) {
    // The weak reference goes first: unparenting can finalize the popover, which would otherwise
    // call OnPopoverGone on an object being deleted.
    g_object_weak_unref(G_OBJECT(_popover), OnPopoverGone, this);
    g_signal_handlers_disconnect_by_data(_popover, this);
    gtk_widget_unparent(_popover);
  }
}

// The returned session deletes itself, so the pointer is good only until `done` is called.
PopupMenuSession* PopupMenuSession::Show(GtkWidget* parent, const Menu& menu, Point position,
                                         std::function<void(std::string intent)> done) {
  auto* session = new PopupMenuSession();
  session->_done = std::move(done);
  // Choosing an item only records its intent; the answer is given later, in Finish.
  GMenu* model = session->_actions.Build(menu, [session](const std::string& intent) { session->_chosen = intent; });
  session->_popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model));
  g_object_unref(model);
  GtkWidget* popover = session->_popover;
  // The group name must equal the prefix given to _actions in the constructor, or the items'
  // action names resolve to nothing and they show as disabled.
  gtk_widget_insert_action_group(popover, "popup", G_ACTION_GROUP(session->_actions.group()));
  gtk_widget_set_parent(popover, parent);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  gtk_widget_set_halign(popover, GTK_ALIGN_START);
  const GdkRectangle at{static_cast<int>(position.x), static_cast<int>(position.y), 1, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
  session->AddCustomRows();
  g_signal_connect(popover, "closed", G_CALLBACK(OnClosed), session);
  // A menu whose window goes away closes without a choice.
  g_object_weak_ref(G_OBJECT(popover), OnPopoverGone, session);
  session->_parent = parent;
  // GObject sets _parent to null when the parent is finalized, which tells the destructor to leave
  // it alone.
  g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&session->_parent));
  // Popping down may emit "closed" and reach Finish that way already; the second call then does
  // nothing.
  g_signal_connect(parent, "unmap", G_CALLBACK(+[](GtkWidget*, PopupMenuSession* self) {
                     if (self->_popover != nullptr) gtk_popover_popdown(GTK_POPOVER(self->_popover));
                     self->Finish();
                   }),
                   session);
  gtk_popover_popup(GTK_POPOVER(popover));
  return session;
}

// Needs the popover to have been made from the model, since each row fills a place that
// AppendItems marked "custom". The shortcut is drawn by hand because such a row shows nothing but
// its own widget.
void PopupMenuSession::AddCustomRows() {
  for (const auto& [id, custom] : _actions.customs()) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), custom.markup.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_box_append(GTK_BOX(row), label);
    guint key = 0;
    GdkModifierType modifiers{};
    if (!custom.accel.empty() && gtk_accelerator_parse(custom.accel.c_str(), &key, &modifiers)) {
      char* text = gtk_accelerator_get_label(key, modifiers);
      GtkWidget* shortcut = gtk_label_new(text);
      gtk_widget_add_css_class(shortcut, "dim-label");
      gtk_box_append(GTK_BOX(row), shortcut);
      g_free(text);
    }
    GtkWidget* button = gtk_button_new();
    gtk_button_set_child(GTK_BUTTON(button), row);
    gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
    gtk_actionable_set_action_name(GTK_ACTIONABLE(button), _actions.ActionName(id).c_str());
    // A custom button does not close the menu by itself. Whether the popdown or the button's
    // action comes first does not matter, as the answer waits for an idle turn.
    g_signal_connect_swapped(button, "clicked", G_CALLBACK(gtk_popover_popdown), _popover);
    gtk_popover_menu_add_child(GTK_POPOVER_MENU(_popover), button, ItemName(id).c_str());
  }
}

void PopupMenuSession::OnClosed(GtkWidget*, PopupMenuSession* self) { self->Finish(); }

// The popover is already being disposed of here, so the pointer is cleared before Finish can use
// it.
void PopupMenuSession::OnPopoverGone(void* data, GObject*) {
  auto* self = static_cast<PopupMenuSession*>(data);
  self->_popover = nullptr;
  self->Finish();
}

void PopupMenuSession::Finish() {
  // Closing, the parent's unmap and the popover's end can all arrive for one menu; the flag keeps
  // the idle callback, and with it the delete, from being queued twice.
  if (_finishing) return;
  _finishing = true;
  if (_popover != nullptr) g_signal_handlers_disconnect_by_data(_popover, this);
  // The chosen item's action runs right after the menu closes: answer once that has happened.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) {
        auto* self = static_cast<PopupMenuSession*>(data);
        // Callback and choice are moved out before the delete destroys the members. `done` runs
        // last, when the session is gone, so it may open another popup or tear down the parent.
        auto done = std::move(self->_done);
        std::string chosen = std::move(self->_chosen);
        delete self;
        if (done) done(std::move(chosen));
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

// The prefix "menu" is repeated in AttachTo, DescribeItems and Activate, and all of them have to
// change together.
WindowMenus::WindowMenus(GtkApplication* application, Delegate delegate)
    : _application(application), _delegate(std::move(delegate)), _actions("menu", true), _model(g_menu_new()) {}

WindowMenus::~WindowMenus() {
  for (const auto& hook : _hooks) {
    // A widget that was destroyed earlier has set this to null through its weak pointer and took
    // its controller along.
    if (hook->widget == nullptr) continue;
    g_signal_handlers_disconnect_by_data(hook->widget, this);
    // The key and press handlers sit on the controller, not on the widget, so disconnecting from
    // the widget does not reach them; removing the controller does.
    gtk_widget_remove_controller(hook->widget, GTK_EVENT_CONTROLLER(hook->controller));
    g_object_remove_weak_pointer(G_OBJECT(hook->widget), reinterpret_cast<gpointer*>(&hook->widget));
  }
  ClearAccels();
  g_object_unref(_model);
}

// A list holding only the terminator removes an action's accelerators. It works from the current
// accels() map, so it must run before that map is cleared.
void WindowMenus::ClearAccels() {
  if (_application == nullptr) return;
  for (const auto& [id, accel] : _actions.accels()) {
    const char* none[] = {nullptr};
    gtk_application_set_accels_for_action(_application, _actions.ActionName(id).c_str(), none);
  }
}

// Old accelerators go first, because Reset forgets which ids had them. The same _model is emptied
// and refilled, so menu bars made from it follow without being recreated.
void WindowMenus::Build(const std::vector<std::unique_ptr<Menu>>& menus) {
  ClearAccels();
  g_menu_remove_all(_model);
  _actions.Reset();
  const auto invoke = [this](const std::string& intent) {
    if (intent.empty()) {
      Log("invokeVeskAction: Invalid menu item");
    } else if (_delegate.invoke) {
      _delegate.invoke(intent);
    }
  };
  for (const auto& menu : menus) {
    GMenu* submenu = _actions.Build(*menu, invoke);
    g_menu_append_submenu(_model, menu->label.c_str(), G_MENU_MODEL(submenu));
    g_object_unref(submenu);
  }
  if (_application == nullptr) return;
  for (const auto& [id, accel] : _actions.accels()) {
    const char* list[] = {accel.c_str(), nullptr};
    gtk_application_set_accels_for_action(_application, _actions.ActionName(id).c_str(), list);
  }
}

GSimpleActionGroup* WindowMenus::actions() const { return _actions.group(); }

// The validation is triggered from two places: activation of the window, and key presses seen in
// the capture phase, before the focused widget or a shortcut handles them.
void WindowMenus::AttachTo(GtkWidget* window) {
  gtk_widget_insert_action_group(window, "menu", G_ACTION_GROUP(_actions.group()));
  g_signal_connect_swapped(window, "notify::is-active", G_CALLBACK(+[](WindowMenus* self, GParamSpec*, GtkWidget*) {
                             self->Validate();
                           }),
                           this);
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey*, guint, guint, GdkModifierType state, WindowMenus* self) {
                     if (state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK)) self->Validate();
                     // FALSE lets the key travel on; this handler only watches.
                     return FALSE;
                   }),
                   this);
  gtk_widget_add_controller(window, keys);
  // Each Hook is allocated on its own because GObject keeps the address of its `widget` field,
  // which must not move when the vector grows.
  auto& hook = _hooks.emplace_back(std::make_unique<Hook>(Hook{window, keys}));
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&hook->widget));
}

GtkWidget* WindowMenus::CreateMenuBar() {
  GtkWidget* bar = gtk_popover_menu_bar_new_from_model(model());
  GtkGesture* press = gtk_gesture_click_new();
  // The capture phase puts this ahead of the bar's own click handling, so the request to validate
  // goes out before a menu opens.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  g_signal_connect(press, "pressed", G_CALLBACK(+[](GtkGestureClick*, int, double, double, WindowMenus* self) {
                     self->Validate();
                   }),
                   this);
  gtk_widget_add_controller(bar, GTK_EVENT_CONTROLLER(press));
  auto& hook = _hooks.emplace_back(std::make_unique<Hook>(Hook{bar, press}));
  g_object_add_weak_pointer(G_OBJECT(bar), reinterpret_cast<gpointer*>(&hook->widget));
  return bar;
}

GMenuModel* WindowMenus::model() const { return G_MENU_MODEL(_model); }

bool WindowMenus::IsValidated(const std::string& intent) { return !IsHostCommand(intent) && !IsEditingIntent(intent); }

// Passes each item's present state along with its id. The delegate may call SetItemEnabled from
// inside the call, but not Build, which would clear the map being walked here.
void WindowMenus::Validate() {
  if (!_delegate.validate) return;
  for (const auto& [id, intent] : _actions.intents()) {
    if (IsValidated(intent)) _delegate.validate(intent, id, g_action_get_enabled(G_ACTION(_actions.action(id))));
  }
}

// Caps Lock and similar state bits are masked out, and both keys are lowered, so Ctrl+Shift+N
// arriving as "N" matches an accelerator stored with "n" and Shift. The modifiers must match
// exactly. The lowest id with that shortcut decides: if it is disabled, the answer is false and no
// later item is tried.
bool WindowMenus::ActivateShortcut(unsigned keyval, unsigned state) {
  const GdkModifierType mask = gtk_accelerator_get_default_mod_mask();
  const guint pressed = gdk_keyval_to_lower(keyval);
  const auto modifiers = static_cast<GdkModifierType>(state & mask);
  for (const auto& [id, accel] : _actions.accels()) {
    guint key = 0;
    GdkModifierType accel_modifiers{};
    if (!gtk_accelerator_parse(accel.c_str(), &key, &accel_modifiers)) continue;
    if (gdk_keyval_to_lower(key) != pressed || (accel_modifiers & mask) != modifiers) continue;
    GSimpleAction* action = _actions.action(id);
    if (action == nullptr || !g_action_get_enabled(G_ACTION(action))) return false;
    g_action_activate(G_ACTION(action), nullptr);
    return true;
  }
  return false;
}

namespace {

// Walks the model depth first. `path` is shared by all levels: a submenu pushes its title and
// removes it afterwards, while a section adds none because it has no title. Every entry written to
// `out` gets its own copy of the path.
void DescribeItems(GMenuModel* model, const MenuActions& actions, json& path, json& out) {
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    char* label = nullptr;
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
      DescribeItems(section, actions, path, out);
      g_object_unref(section);
    }
    if (GMenuModel* submenu = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU)) {
      path.push_back(label != nullptr ? label : "");
      DescribeItems(submenu, actions, path, out);
      path.erase(path.size() - 1);
      g_object_unref(submenu);
    }
    char* action = nullptr;
    if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action)) {
      const std::string name = action;
      const std::string prefix = "menu.item-";
      // "menu.item-12" gives 12. Another action name gives 0, which belongs to no item, so it is
      // listed with empty intent and accelerator and as disabled.
      const std::int64_t id = name.rfind(prefix, 0) == 0 ? std::strtoll(name.c_str() + prefix.size(), nullptr, 10) : 0;
      GSimpleAction* simple = actions.action(id);
      const auto intent = actions.intents().find(id);
      const auto accel = actions.accels().find(id);
      out.push_back({{"menu", path},
                     {"label", label != nullptr ? label : ""},
                     {"intent", intent != actions.intents().end() ? intent->second : ""},
                     {"action", name},
                     {"accel", accel != actions.accels().end() ? accel->second : ""},
                     {"enabled", simple != nullptr && g_action_get_enabled(G_ACTION(simple))}});
      g_free(action);
    }
    g_free(label);
  }
}

}  // namespace

json WindowMenus::Describe() const {
  json items = json::array();
  json path = json::array();
  DescribeItems(model(), _actions, path, items);
  return items;
}

// The group knows its actions without the prefix, so "menu.item-3" is looked up as "item-3". The
// enabled check is made here to be able to report false, since activating a disabled action does
// nothing and says nothing.
bool WindowMenus::Activate(const std::string& action) {
  const std::string group = "menu.";
  if (action.rfind(group, 0) != 0) return false;
  const std::string name = action.substr(group.size());
  GActionGroup* actions = G_ACTION_GROUP(_actions.group());
  if (!g_action_group_has_action(actions, name.c_str()) || !g_action_group_get_action_enabled(actions, name.c_str()))
    return false;
  g_action_group_activate_action(actions, name.c_str(), nullptr);
  return true;
}

void WindowMenus::SetItemEnabled(std::int64_t id, bool enabled) {
  // The null check covers answers that arrive after Build has replaced the item they were meant
  // for.
  if (GSimpleAction* action = _actions.action(id)) g_simple_action_set_enabled(action, enabled);
}

}  // namespace gui

// Menus described by the module as JSON: unpacked into gui::Menu, built into GMenu models whose items
// are actions, popped up as GtkPopoverMenu (answering the chosen intent when the menu closes) or kept
// as a window's menu bar whose items the module enables and disables.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/gui/geometry.h"
#include "host/gui/json.h"

typedef struct _GMenu GMenu;
typedef struct _GObject GObject;
typedef struct _GMenuModel GMenuModel;
typedef struct _GSimpleAction GSimpleAction;
typedef struct _GSimpleActionGroup GSimpleActionGroup;
typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;

namespace gui {

inline constexpr const char* kStrIdKey = "strId";
inline constexpr const char* kLabelKey = "label";
inline constexpr const char* kIsContextMenuKey = "isContextMenu";
inline constexpr const char* kItemsKey = "items";
inline constexpr const char* kDividerKey = "isDivider";
inline constexpr const char* kSubmenuKey = "submenu";
inline constexpr const char* kIntentKey = "intent";
inline constexpr const char* kLabelFontNameKey = "labelFontName";
inline constexpr const char* kEnabledKey = "enabled";
inline constexpr const char* kCheckedKey = "checked";
inline constexpr const char* kShortcutKeyEquivalent = "keyEquivalent";
inline constexpr const char* kShortcutSpecialKey = "specialKey";
inline constexpr const char* kShortcutKeyModifiers = "keyModifiers";

struct Menu;

struct MenuItem {
  bool isDivider = false;
  bool enabled = true;
  bool checked = false;
  std::string label;
  std::string labelFontName;
  std::string intent;
  std::string keyEquivalent;
  std::int32_t specialKey = 0;
  // 1 Command (Ctrl here), 2 Shift, 4 Option (Alt), 8 Control (Super here).
  std::int32_t keyModifiers = 0;
  std::unique_ptr<Menu> submenu;
};

struct Menu {
  std::string strId;
  std::string label;
  std::vector<MenuItem> items;
  bool isContextMenu = false;
};

// A missing required key or a value of the wrong type throws a JSON error.
MenuItem UnpackMenuItem(const json& item);
std::unique_ptr<Menu> UnpackMenu(const json& menu);
std::vector<std::unique_ptr<Menu>> UnpackMenus(const json& menus);

// The GTK accelerator of an item's shortcut ("<Control><Shift>s", "Up"); "" for none.
std::string AcceleratorFor(const MenuItem& item);

// Items whose intent starts with this are the host's own commands ("host:quit"); the module never
// hears of them.
inline constexpr const char* kHostCommandPrefix = "host:";
bool IsHostCommand(const std::string& intent);

// The menu bar the program starts with: the application menu, File ("FileMenu"), six menus that the
// module's descriptions replace, Window ("WindowMenu") and Help.
std::vector<std::unique_ptr<Menu>> MainMenuResource();
// The window menu the title bar's secondary click shows where the window manager has none.
std::unique_ptr<Menu> WindowMenu(bool maximized);
// The menu bar from the main menu and the module's descriptions: the application menu, then the
// descriptions in order (the File description goes into the main menu's File menu, whose first item
// moves to the fifth place), and the Window menu just before Help. A main menu without the expected
// layout is logged and kept.
std::vector<std::unique_ptr<Menu>> CreateApplicationMenus(std::vector<std::unique_ptr<Menu>> main,
                                                          std::vector<std::unique_ptr<Menu>> descriptions);

// Builds menus into GMenu models: every item that can be chosen becomes an action of one group.
class MenuActions {
public:
  // `prefix` is the group's name in the widget that shows the menu ("popup", "win"). Outside
  // context menus the standard editing intents are the platform's editing commands: with
  // `standardEditing` (a window's menu bar) their items stay enabled and run as any other; without
  // (a popup, whose target does not answer them) they are shown disabled.
  explicit MenuActions(std::string prefix, bool standardEditing = false);
  ~MenuActions();
  MenuActions(const MenuActions&) = delete;
  MenuActions& operator=(const MenuActions&) = delete;

  // `activated` gets the item's intent ("" for an item without one).
  using Activated = std::function<void(const std::string& intent)>;
  // Dividers split the items into sections.
  GMenu* Build(const Menu& menu, Activated activated);

  GSimpleActionGroup* group() const { return _group; }
  // The number of the action of the n-th item made (from 1); 0 when none.
  GSimpleAction* action(std::int64_t id) const;
  const std::map<std::int64_t, std::string>& intents() const { return _intents; }
  // Items shown in a font of their own: GMenu has no fonts, so these are rows made by the popup.
  struct Custom {
    std::string markup;
    std::string accel;
  };
  const std::map<std::int64_t, Custom>& customs() const { return _customs; }
  // The accelerators of the items that have a shortcut, by id.
  const std::map<std::int64_t, std::string>& accels() const { return _accels; }
  // Removes every action; ids are not used again.
  void Reset();
  // "<prefix>.item-<id>".
  std::string ActionName(std::int64_t id) const;

private:
  void AppendItems(GMenu* into, const Menu& menu, const Activated& activated);

  std::string _prefix;
  bool _standardEditing;
  GSimpleActionGroup* _group;
  std::int64_t _nextId = 1;
  std::map<std::int64_t, std::string> _intents;
  std::map<std::int64_t, std::string> _accels;
  std::map<std::int64_t, Custom> _customs;
};

// One popped-up menu. It answers `done` once, after the menu closed, with the chosen item's intent or
// "" when nothing was chosen, and then deletes itself.
class PopupMenuSession {
public:
  // Shows `menu` at `position` (coordinates of `parent`, top left origin).
  static PopupMenuSession* Show(GtkWidget* parent, const Menu& menu, Point position,
                                std::function<void(std::string intent)> done);

  GtkWidget* popover() const { return _popover; }
  MenuActions& actions() { return _actions; }

private:
  PopupMenuSession();
  ~PopupMenuSession();
  static void OnClosed(GtkWidget* popover, PopupMenuSession* self);
  static void OnPopoverGone(void* self, GObject* popover);
  // Answers on the next idle turn, once.
  void Finish();
  void AddCustomRows();

  MenuActions _actions;
  GtkWidget* _parent = nullptr;  // weak
  GtkWidget* _popover = nullptr;
  std::string _chosen;
  std::function<void(std::string)> _done;
  bool _finishing = false;
};

// A window's menus as actions of the group "menu" ("menu.item-<id>") with accelerators. The module decides which
// items are enabled: Validate reports every item with an intent, and the module's later answers come
// back through SetItemEnabled. The host's own commands and, outside context menus, cut, copy, paste
// and select all stay enabled: those go to whatever has the focus in the window, as the
// platform's standard editing commands do.
class WindowMenus {
public:
  struct Delegate {
    std::function<void(const std::string& intent)> invoke;
    std::function<void(const std::string& intent, std::int64_t id, bool enabled)> validate;
  };
  // `application` (may be null) gets the items' accelerators.
  WindowMenus(GtkApplication* application, Delegate delegate);
  ~WindowMenus();
  WindowMenus(const WindowMenus&) = delete;
  WindowMenus& operator=(const WindowMenus&) = delete;

  // Replaces the menus; the model holds one submenu per description.
  void Build(const std::vector<std::unique_ptr<Menu>>& menus);
  GSimpleActionGroup* actions() const;
  // Gives `window` the actions (group "menu") and validates the items whenever the window becomes
  // active and before a key with Ctrl, Alt or Super reaches the shortcuts.
  void AttachTo(GtkWidget* window);
  // A menu bar of the model that validates the items when it is pressed, before a menu opens.
  GtkWidget* CreateMenuBar();
  GMenuModel* model() const;
  // Call before the menus are shown and before a shortcut of theirs is used.
  void Validate();
  // Unknown ids change nothing.
  void SetItemEnabled(std::int64_t id, bool enabled);
  // Runs the enabled item whose accelerator is this key (a key the window's content did not use);
  // whether there was one.
  bool ActivateShortcut(unsigned keyval, unsigned state);
  // Whether the module validates an item of this intent.
  static bool IsValidated(const std::string& intent);
  // Every item the menu bar shows, in its order: {"menu": the titles above it, "label", "intent",
  // "action" (its name in the window), "accel", "enabled"}.
  json Describe() const;
  // Runs the item whose action is `action` ("menu.item-<id>"), as choosing it does; false when
  // there is none or it is disabled.
  bool Activate(const std::string& action);

private:
  GtkApplication* _application;
  Delegate _delegate;
  void ClearAccels();

  // Widgets that call back into this object, held weakly and let go of when it goes.
  struct Hook {
    GtkWidget* widget = nullptr;
    void* controller = nullptr;
  };
  std::vector<std::unique_ptr<Hook>> _hooks;
  MenuActions _actions;
  GMenu* _model = nullptr;
};

}  // namespace gui

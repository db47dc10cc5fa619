// The sidebar state of one document tab: whether it is shown, its width and its active tab, kept in
// the tab's saved entry. The panels themselves read and change it.
#pragma once

#include <array>
#include <memory>
#include <functional>
#include <string>

#include "toolkit/base/change_notifier.h"
#include "toolkit/base/json.h"
#include "toolkit/widgets/focus_manager.h"

namespace vellora {

class MyIntent;

// In the order of the tab bar and of the panels' pages.
enum class SidebarTab { outline, thumbs, annotations };
inline constexpr std::array<SidebarTab, 3> kSidebarTabs{SidebarTab::outline, SidebarTab::thumbs, SidebarTab::annotations};

// The saved name of a tab ("outline", "thumbs", "annotations").
const char* sidebarTabName(SidebarTab tab);
// Its icon of the bold set.
const char* sidebarTabIcon(SidebarTab tab);
// "#1.thumbs", for logs.
std::string describeSidebarTab(SidebarTab tab);

class SidebarData : public ui::ChangeNotifier {
public:
  static constexpr double kDefaultWidth = 220;
  static constexpr double kMinWidth = 180;
  static constexpr double kMaxWidth = 400;
  static constexpr double kCollapseWidth = 188;

  // `loaded` tells whether the tab's document is open; the sidebar shows only then. A saved width
  // out of range is brought into it, so that a damaged entry cannot break the layout.
  SidebarData(std::function<bool()> loaded, const ui::Json& saved);

  bool visible() const { return _visible && _loaded && _loaded(); }
  bool visibleFlag() const { return _visible; }
  void setVisible(bool visible);
  double width() const { return _width; }
  // Out of range values are ignored; a width below the collapse width hides the sidebar.
  void setWidth(double width);
  SidebarTab activeTab() const { return _activeTab; }
  // Another tab shows the sidebar and takes the keyboard focus; the active one changes nothing
  // (a hidden sidebar stays hidden).
  void setActiveTab(SidebarTab tab);
  int outlineItemRequests() const { return _outlineItemRequests; }
  // The focus scope of a tab's panel, "Sidebar/" and its name.
  ui::FocusScopeNode& focusNode(SidebarTab tab) { return *_focusNodes[static_cast<std::size_t>(tab)]; }

  // The new flag.
  bool toggle();
  // Hides the sidebar, or shows it on the intent's tab.
  void toggleWithIntent(const MyIntent& intent);
  void addOutlineItemWithCurrentSelection();

  // {"visible", "width", "activeTab"}.
  ui::Json state() const;

private:
  std::function<bool()> _loaded;
  bool _visible = false;
  double _width = kDefaultWidth;
  SidebarTab _activeTab = SidebarTab::thumbs;
  int _outlineItemRequests = 0;
  std::array<std::unique_ptr<ui::FocusScopeNode>, 3> _focusNodes;
};

}  // namespace vellora

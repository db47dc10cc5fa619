// The sidebar state of one document tab: whether it is shown, its width and its active tab, kept in
// the tab's saved entry. The panels themselves read and change it.
#pragma once

#include <functional>
#include <string>

#include "toolkit/base/change_notifier.h"
#include "toolkit/base/json.h"

namespace vellora {

class MyIntent;

enum class SidebarTab { outline, thumbs, annotations };

// The saved name of a tab ("outline", "thumbs", "annotations").
const char* sidebarTabName(SidebarTab tab);

class SidebarData : public ui::ChangeNotifier {
public:
  static constexpr double kDefaultWidth = 220;
  static constexpr double kMinWidth = 180;
  static constexpr double kMaxWidth = 400;
  static constexpr double kCollapseWidth = 188;

  // `loaded` tells whether the tab's document is open; the sidebar shows only then.
  SidebarData(std::function<bool()> loaded, const ui::Json& saved);

  bool visible() const { return _visible && _loaded && _loaded(); }
  bool visibleFlag() const { return _visible; }
  void setVisible(bool visible);
  double width() const { return _width; }
  // Out of range values are ignored; a width below the collapse width hides the sidebar.
  void setWidth(double width);
  SidebarTab activeTab() const { return _activeTab; }
  // Another tab shows the sidebar.
  void setActiveTab(SidebarTab tab);
  int outlineItemRequests() const { return _outlineItemRequests; }

  void toggle();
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
};

}  // namespace vellora

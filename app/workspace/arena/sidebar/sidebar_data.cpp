/*
 * Holds one tab's sidebar state and announces changes to the panels that listen. Each setter
 * stores its value before it notifies, so a listener that reads back sees the new state. The
 * constructor restores the entry that state() writes, and missing fields fall back to defaults.
 */
#include "app/workspace/arena/sidebar/sidebar_data.h"

#include <algorithm>
#include <chrono>

#include "app/menu/intents.h"
#include "toolkit/base/event_loop.h"

namespace vellora {

namespace {

// Compares against each known name, so a missing, non-string or unknown value ends in the fallback
// instead of failing.
SidebarTab sidebarTabNamed(const ui::Json& name, SidebarTab fallback) {
  for (SidebarTab tab : kSidebarTabs) {
    if (name.isString() && name.asString() == sidebarTabName(tab)) return tab;
  }
  return fallback;
}

}  // namespace

const char* sidebarTabName(SidebarTab tab) {
  switch (tab) {
    case SidebarTab::outline: return "outline";
    case SidebarTab::thumbs: return "thumbs";
    case SidebarTab::annotations: return "annotations";
  }
  return "thumbs";
}

const char* sidebarTabIcon(SidebarTab tab) {
  switch (tab) {
    case SidebarTab::outline: return "list-bullets-1";
    case SidebarTab::thumbs: return "camera-1";
    case SidebarTab::annotations: return "annotate";
  }
  return "camera-1";
}

std::string describeSidebarTab(SidebarTab tab) {
  return "#" + std::to_string(static_cast<int>(tab)) + "." + sidebarTabName(tab);
}

SidebarData::SidebarData(std::function<bool()> loaded, const ui::Json& saved) : _loaded(std::move(loaded)) {
  _visible = saved["visible"].boolOr(false);
  _width = std::clamp(saved["width"].doubleOr(kDefaultWidth), kMinWidth, kMaxWidth);
  _activeTab = sidebarTabNamed(saved["activeTab"], SidebarTab::thumbs);
  for (SidebarTab tab : kSidebarTabs) {
    _focusNodes[static_cast<std::size_t>(tab)] =
        std::make_unique<ui::FocusScopeNode>(ui::FocusNodeOptions{.debugLabel = std::string("Sidebar/") + sidebarTabName(tab)});
  }
}

void SidebarData::setVisible(bool visible) {
  if (_visible == visible) return;
  _visible = visible;
  notifyListeners();
}

// Of the widths that pass the range check, those from 180 to just under 188 collapse the sidebar:
// 185 hides it and stores 220, so it reopens at the default width, while 188 is kept as it is.
void SidebarData::setWidth(double width) {
  if (width < kMinWidth || width > kMaxWidth) return;
  if (width < kCollapseWidth) {
    _visible = false;
    _width = kDefaultWidth;
  } else {
    _width = width;
  }
  notifyListeners();
}

void SidebarData::setActiveTab(SidebarTab tab) {
  if (tab == _activeTab) return;
  _activeTab = tab;
  _visible = true;
  notifyListeners();
  focusNode(tab).requestFocus();
}

// Returns the raw flag, which can be true while visible() is still false because the document is
// not loaded.
bool SidebarData::toggle() {
  _visible = !_visible;
  notifyListeners();
  return _visible;
}

void SidebarData::toggleWithIntent(const MyIntent& intent) {
  if (dynamic_cast<const SidebarNoneIntent*>(&intent)) {
    setVisible(false);
    return;
  }
  // Needed before the tab change, because setActiveTab returns early when the intent's tab is
  // already active and would leave a hidden sidebar hidden.
  setVisible(true);
  if (dynamic_cast<const SidebarOutlineIntent*>(&intent)) {
    setActiveTab(SidebarTab::outline);
  } else if (dynamic_cast<const SidebarThumbsIntent*>(&intent)) {
    setActiveTab(SidebarTab::thumbs);
  } else if (dynamic_cast<const SidebarAnnotationsIntent*>(&intent)) {
    setActiveTab(SidebarTab::annotations);
  }
}

void SidebarData::addOutlineItemWithCurrentSelection() {
  // The outline panel needs its slide-in to finish before it can take the new item.
  const bool shown = visible();
  setActiveTab(SidebarTab::outline);
  // Already on the outline tab, the sidebar may still be hidden.
  setVisible(true);
  // Uses the visibility from before the calls above: a sidebar already open waits 0 ms, one that
  // must slide in waits 300 ms, the length of the width animation.
  ui::EventLoop::require().addTimer(shown ? std::chrono::milliseconds(0) : std::chrono::milliseconds(300),
                                    [this, alive = _alive] {
                                      if (!*alive) return;
                                      ++_outlineItemRequests;
                                      notifyListeners();
                                    });
}

ui::Json SidebarData::state() const {
  return ui::Json::object({{"visible", _visible}, {"width", _width}, {"activeTab", sidebarTabName(_activeTab)}});
}

}  // namespace vellora

#include "app/workspace/arena/sidebar/sidebar_data.h"

#include <chrono>

#include "app/menu/intents.h"
#include "toolkit/base/event_loop.h"

namespace vellora {

namespace {

SidebarTab sidebarTabNamed(const ui::Json& name, SidebarTab fallback) {
  for (SidebarTab tab : {SidebarTab::outline, SidebarTab::thumbs, SidebarTab::annotations}) {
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

SidebarData::SidebarData(std::function<bool()> loaded, const ui::Json& saved) : _loaded(std::move(loaded)) {
  _visible = saved["visible"].boolOr(false);
  const double width = saved["width"].doubleOr(kDefaultWidth);
  _width = width >= kMinWidth && width <= kMaxWidth ? width : kDefaultWidth;
  _activeTab = sidebarTabNamed(saved["activeTab"], SidebarTab::thumbs);
}

void SidebarData::setVisible(bool visible) {
  if (_visible == visible) return;
  _visible = visible;
  notifyListeners();
}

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
  if (tab == _activeTab && _visible) return;
  _activeTab = tab;
  _visible = true;
  notifyListeners();
}

void SidebarData::toggle() {
  _visible = !_visible;
  notifyListeners();
}

void SidebarData::toggleWithIntent(const MyIntent& intent) {
  if (dynamic_cast<const SidebarNoneIntent*>(&intent)) {
    setVisible(false);
  } else if (dynamic_cast<const SidebarOutlineIntent*>(&intent)) {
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

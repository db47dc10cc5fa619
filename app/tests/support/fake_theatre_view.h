// A stand-in for the container view and its stage: every row is built and laid out in a list or
// a grid of fixed cells; the stage lands an edit at once or after a set time on the virtual
// clock, and records what it was asked.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/container/theatre_controller_base.h"
#include "toolkit/base/event_loop.h"

namespace vellora::testing {

class FakeTheatreView : public TheatreView {
public:
  explicit FakeTheatreView(TheatreControllerBase& controller) : controller(controller) { controller.attach(*this); }
  ~FakeTheatreView() override { controller.detach(*this); }

  TheatreControllerBase& controller;
  // How long the stage plays an edit before landing it; none lands at once.
  std::optional<ui::Duration> landAfter;
  // Cells of 100 by 50, 10 apart; one column makes a vertical list.
  int columns = 1;
  // Keeps the stage busy, as if an animation never ended.
  bool holdStage = false;
  // Rows that are not built.
  std::vector<int> unbuilt;

  int frames = 0;
  int focusRequests = 0;
  std::vector<std::string> scrolledTo;
  std::vector<std::string> stageCalls;

  bool isStageBusy() const override { return _busy || holdStage; }
  void scheduleFrame(std::function<void()> change) override {
    change();
    ++frames;
  }
  void forceToLayoutAllItems(std::function<void()> then) override { then(); }

  void stageInsert(std::optional<theatre::Position> position, theatre::ItemList items) override {
    stageCalls.push_back("insert " + (position ? position->toString() : std::string("none")));
    play([this, position, items] { controller._doInsert(position, items); });
  }
  void stageDelete(theatre::ItemList items) override {
    stageCalls.push_back("delete " + items.front()->data.toString());
    play([this, items] { controller._doDelete(items); });
  }
  void stageReorder(theatre::Position position, theatre::ItemList items, theatre::ItemList appendItems) override {
    stageCalls.push_back("reorder " + position.toString());
    play([this, position, items, appendItems] { controller._doReorder(position, items, appendItems); });
  }

  void scrollTo(const theatre::ItemRef& item) override { scrolledTo.push_back(item->data.toString()); }
  void requestFocus() override { ++focusRequests; }
  bool hasFocus() const override { return focusRequests > 0; }
  bool hasDragSession() const override { return false; }

  bool isBuilt(const theatre::Item& item) const override {
    int index = item.index();
    return index >= 0 && std::find(unbuilt.begin(), unbuilt.end(), index) == unbuilt.end();
  }
  std::optional<ui::Rect> globalRectOf(const theatre::Item& item) const override {
    if (!isBuilt(item)) return std::nullopt;
    int index = item.index();
    return ui::Rect::fromLTWH((index % columns) * 110.0, (index / columns) * 60.0, 100, 50);
  }
  std::optional<ui::Rect> localRectOf(const theatre::Item& item) const override { return globalRectOf(item); }
  bool isAnimating(const theatre::Item&) const override { return false; }
  bool isDragging(const theatre::Item&) const override { return false; }

private:
  void play(std::function<void()> change) {
    auto land = [this, change] {
      change();
      _busy = false;
      controller._onAnimationEnd();
    };
    if (!landAfter) {
      land();
      return;
    }
    _busy = true;
    ui::EventLoop::require().addTimer(*landAfter, land);
  }

  bool _busy = false;
};

}  // namespace vellora::testing

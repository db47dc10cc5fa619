// What the container controller asks of the view that shows it and of that view's stage: frames,
// the forced layout of every row, the animated landing of single edits, scrolling, focus, and the
// rectangles of built rows. The view attaches itself to the controller while it lives.
#pragma once

#include <functional>
#include <optional>

#include "app/controls/container/theatre_types.h"

namespace vellora {

class TheatreView {
public:
  virtual ~TheatreView() = default;

  // The stage is playing an animation (its phase is not none).
  virtual bool isStageBusy() const = 0;
  // Runs `change` and rebuilds while the view is mounted; otherwise `change` is dropped.
  virtual void scheduleFrame(std::function<void()> change) = 0;
  // Builds every row of a list, then runs `then` after the next frame (at once when the view is gone).
  virtual void forceToLayoutAllItems(std::function<void()> then) = 0;

  // The stage animates one edit and lands it through the controller's doInsert, doDelete or
  // doReorder, then calls its onAnimationEnd.
  virtual void stageInsert(std::optional<theatre::Position> position, theatre::ItemList items) = 0;
  virtual void stageDelete(theatre::ItemList items) = 0;
  virtual void stageReorder(theatre::Position position, theatre::ItemList items, theatre::ItemList appendItems) = 0;

  virtual void scrollTo(const theatre::ItemRef& item) = 0;
  virtual void requestFocus() = 0;
  virtual bool hasFocus() const = 0;
  virtual bool hasDragSession() const = 0;
  // A reorder handed over by a drop was refused after the forced layout (its anchor went).
  virtual void reorderRefused() {}

  virtual bool isBuilt(const theatre::Item& item) const = 0;
  virtual std::optional<ui::Rect> globalRectOf(const theatre::Item& item) const = 0;
  // In the stage's coordinates.
  virtual std::optional<ui::Rect> localRectOf(const theatre::Item& item) const = 0;
  virtual bool isAnimating(const theatre::Item& item) const = 0;
  virtual bool isDragging(const theatre::Item& item) const = 0;
};

}  // namespace vellora

// A region of an element that a pointer can drag: its body, which moves it, or one of its eight
// handles, which resize it. The element makes them from its rect and keeps them in step with it;
// the document view draws them and asks for their cursors.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/base/geometry.h"

namespace vellora {

class PDFPage;

enum class DraggableAreaStyle { none, circleHandle, dashedRectangleBox };
// "DraggableAreaStyle." and the value's name.
std::string toString(DraggableAreaStyle style);

class DraggableArea {
public:
  virtual ~DraggableArea() = default;
  virtual const std::string& name() const = 0;
  virtual PDFPage& page() const = 0;
  // Whether a press at this page point lands on the area.
  virtual bool contains(Offset pagePoint) const = 0;
  // The element's rect (page coordinates) changed: the area follows it with its own padding.
  virtual void setRect(const Rect& rect) = 0;
  // The mouse cursor asked for over the area, how it is drawn, and where it lies on its page.
  virtual std::string cursor() const { return "Pointer"; }
  virtual DraggableAreaStyle style() const { return DraggableAreaStyle::none; }
  virtual Rect rect() const { return {}; }

  // The names "none" and "move" are no handles.
  static bool isHandleName(const std::string& name) { return name != "none" && name != "move"; }
  bool isHandle() const { return isHandleName(name()); }
  // The area in viewport coordinates; empty while its page is not laid out.
  Rect screenRect() const;
  // The name, "-(", the rect, ")".
  std::string toString() const;

  // The area called `name` around `elementRect` (page coordinates) grown by `padding`: a handle is
  // the square of half side `handleRadius` on the grown rect's edge centre or corner, "move" the
  // grown rect, any other name ("none") the grown rect drawn as nothing. A handle name outside the
  // eight throws std::invalid_argument.
  static std::unique_ptr<DraggableArea> create(const std::string& name, const Rect& elementRect, PDFPage& page,
                                               double padding, double handleRadius = 4);

  // Given the document point of the click.
  std::function<void(Offset)> onClick;
  // Called by the view that recognises double-clicks on the area.
  std::function<void(Offset)> onDoubleClick;
  std::function<void(Offset)> onSecondaryClick;
};

// Makes the area called `name` around `rect` (page coordinates) inflated by `padding`.
using DraggableAreaFactory =
    std::function<std::unique_ptr<DraggableArea>(const std::string& name, const Rect& rect, PDFPage& page, double padding)>;

}  // namespace vellora

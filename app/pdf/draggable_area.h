// A region of an element that a pointer can drag: its body, which moves it, or one of its eight
// handles, which resize it. The document view makes and draws them; the element keeps them in step
// with its rect.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/base/geometry.h"

namespace vellora {

class PDFPage;

class DraggableArea {
public:
  virtual ~DraggableArea() = default;
  virtual const std::string& name() const = 0;
  virtual PDFPage& page() const = 0;
  // Whether a press at this page point lands on the area.
  virtual bool contains(Offset pagePoint) const = 0;
  // The element's rect (page coordinates) changed: the area follows it with its own padding.
  virtual void setRect(const Rect& rect) = 0;

  // Given the document point of the click.
  std::function<void(Offset)> onClick;
  std::function<void(Offset)> onSecondaryClick;
};

// Makes the area called `name` around `rect` (page coordinates) inflated by `padding`.
using DraggableAreaFactory =
    std::function<std::unique_ptr<DraggableArea>(const std::string& name, const Rect& rect, PDFPage& page, double padding)>;

}  // namespace vellora

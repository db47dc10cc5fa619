/*
 * Builds the draggable areas of an element and works out where they lie and how they look. A table
 * gives each handle its spot on the element's grown rect and its cursor, and a single class serves
 * both handles and whole-rect areas, told apart by whether it has a spot. Creation looks up the
 * name and then sets the rect through the same method that later follows the element. Everything
 * stays in page coordinates until the screen rect is asked for.
 */
#include "app/pdf/draggable_area.h"

#include <array>
#include <stdexcept>

#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/viewport.h"

namespace vellora {
namespace {

struct HandleSpot {
  const char* name;
  double x, y;  // on the grown rect: 0 left or top, 0.5 centre, 1 right or bottom
  const char* cursor;
};

// DragSession::rectForDelta tests for these same names; a handle whose name it does not know would
// get the zero rectangle when dragged.
constexpr std::array<HandleSpot, 8> kHandles{{
    {"left", 0, 0.5, "WestResize"},
    {"right", 1, 0.5, "EastResize"},
    {"top", 0.5, 0, "NorthResize"},
    {"bottom", 0.5, 1, "SouthResize"},
    {"topLeft", 0, 0, "NorthWestResize"},
    {"topRight", 1, 0, "NorthEastResize"},
    {"bottomLeft", 0, 1, "SouthWestResize"},
    {"bottomRight", 1, 1, "SouthEastResize"},
}};

const HandleSpot* handleSpot(const std::string& name) {
  for (const HandleSpot& spot : kHandles)
    if (name == spot.name) return &spot;
  return nullptr;
}

// The spot points into the static table and is not owned; null means the area covers the whole
// grown rect.
class PaddedArea final : public DraggableArea {
public:
  PaddedArea(std::string name, PDFPage& page, double padding, double handleRadius, const HandleSpot* spot)
      : _name(std::move(name)), _page(page), _padding(padding), _radius(handleRadius), _spot(spot) {}

  const std::string& name() const override { return _name; }
  PDFPage& page() const override { return _page; }
  bool contains(Offset pagePoint) const override { return _rect.contains(pagePoint); }
  std::string cursor() const override {
    if (_spot) return _spot->cursor;
    return _name == "move" ? "Move" : "Pointer";
  }
  DraggableAreaStyle style() const override {
    if (_spot) return DraggableAreaStyle::circleHandle;
    return _name == "move" ? DraggableAreaStyle::dashedRectangleBox : DraggableAreaStyle::none;
  }
  Rect rect() const override { return _rect; }
  void setRect(const Rect& elementRect) override {
    const Rect r = elementRect.inflate(_padding);
    if (!_spot) {
      _rect = r;
      return;
    }
    // For an element from (0, 0) to (100, 50) with padding 5, the grown rect runs from (-5, -5) to
    // (105, 55). The "right" handle is then centred at (105, 25), and with radius 4 it spans 101
    // to 109 by 21 to 29.
    const Offset point{r.left + r.width() * _spot->x, r.top + r.height() * _spot->y};
    _rect = Rect::fromCenter(point, 2 * _radius, 2 * _radius);
  }

private:
  std::string _name;
  PDFPage& _page;
  double _padding;
  double _radius;
  const HandleSpot* _spot;
  Rect _rect;
};

}  // namespace

std::string toString(DraggableAreaStyle style) {
  switch (style) {
    case DraggableAreaStyle::none: return "DraggableAreaStyle.none";
    case DraggableAreaStyle::circleHandle: return "DraggableAreaStyle.circleHandle";
    case DraggableAreaStyle::dashedRectangleBox: return "DraggableAreaStyle.dashedRectangleBox";
  }
  // Reached only by a value cast from outside the enumeration.
  return "DraggableAreaStyle.none";
}

Rect DraggableArea::screenRect() const {
  PDFViewport* viewport = page().document.editor().viewport();
  if (!viewport || page().index() < 0) return {};
  return viewport->pageToViewportRect(rect(), page());
}

std::string DraggableArea::toString() const { return name() + "-(" + rectToString(rect()) + ")"; }

std::unique_ptr<DraggableArea> DraggableArea::create(const std::string& name, const Rect& elementRect, PDFPage& page,
                                                     double padding, double handleRadius) {
  const HandleSpot* spot = handleSpot(name);
  // Without this check a misspelt handle name would quietly become an undrawn area over the whole
  // grown rect.
  if (!spot && isHandleName(name)) throw std::invalid_argument("no draggable handle named " + name);
  auto area = std::make_unique<PaddedArea>(name, page, padding, handleRadius, spot);
  // The area's own rect is empty until this call, so it would contain no press.
  area->setRect(elementRect);
  return area;
}

}  // namespace vellora

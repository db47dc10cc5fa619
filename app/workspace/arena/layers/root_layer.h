// The lowest interactive layer of the document view, right above the engine's pages. Every pointer
// event over the document enters one first-in-first-out queue that a single asynchronous loop drains,
// each event to its end (engine round trips included) before the next: a press and its moves and
// release are always seen in order. For each press the layer decides whether the module takes the
// gesture (select an element and drag it, or draw a new one with the active tool) or whether the
// press and its moves go to the engine (text selection, links, form fields). It also shows the
// hover box, the selected element's draggable areas with the dashed outline of its move area, and
// the placeholder of an insert session.
#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "app/base/geometry.h"
#include "toolkit/base/future.h"
#include "toolkit/base/subscription.h"
#include "toolkit/gestures/events.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class DraggableArea;
class Editor;
class PDFElement;

class DocumentScrollViewRootLayer : public ui::StatefulWidget {
public:
  struct Props {
    Editor* editor = nullptr;  // outlives the layer
    ui::Key key;
  };
  // A press and release on a text markup this close (both axes, window units) is a click on it.
  static constexpr double kMarkupClickSlop = 4;

  explicit DocumentScrollViewRootLayer(Props props) : StatefulWidget(props.key), props(std::move(props)) {}
  const Props props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// Highlights, underlines and strikeouts: a press on one goes to the engine, so that a text
// selection can start on the marked passage.
bool isTextMarkup(const PDFElement& element);

}  // namespace vellora

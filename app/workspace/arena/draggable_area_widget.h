// The view of one draggable area of an element: a handle drawn as a white-rimmed dot in the accent
// colour, or the transparent box of a move area. It takes every press inside it away from the
// layers below, starts a drag session through its owner and hands the gesture's events to the
// editor's drag session; over it the mouse shows the area's cursor, and wheel signals still scroll.
#pragma once

#include <functional>

#include "toolkit/widgets/framework.h"

namespace vellora {

class DraggableArea;
class Editor;

class DraggableAreaWidget : public ui::StatelessWidget {
public:
  struct Props {
    DraggableArea* area = nullptr;  // read while building; handed to createSession on a press
    Editor* editor = nullptr;
    // Makes the drag session for the area, which becomes the editor's current one.
    std::function<void(DraggableArea&)> createSession;
    // Drawn invisibly; it still takes the pointer.
    bool hidden = false;
    ui::Key key;
  };
  explicit DraggableAreaWidget(Props props) : StatelessWidget(props.key), props(std::move(props)) {}
  const Props props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

}  // namespace vellora

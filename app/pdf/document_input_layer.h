// The document view's layer that hands the pointer to the engine: presses, moves and releases
// (text selection, links, form fields), hovering, entering and leaving the view, and the wheel's
// scroll signals, all through the editor. It lies below the session layer, so a gesture that a
// drag or insert session takes never reaches the engine.
#pragma once

#include "toolkit/widgets/framework.h"

namespace vellora {

class Editor;

class DocumentInputLayer : public ui::StatelessWidget {
public:
  struct Props {
    Editor* editor = nullptr;  // outlives the layer
    ui::Key key;
  };
  explicit DocumentInputLayer(Props props) : StatelessWidget(props.key), props(std::move(props)) {}
  const Props props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

}  // namespace vellora

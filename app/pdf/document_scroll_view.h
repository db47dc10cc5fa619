// The view of one open document: the engine's frames as a texture filling the view, the arena's
// layers above it, in a vertical scrollable whose offset follows the viewport's position both
// ways; trackpad pinches zoom the viewport, and the wheel, touchpad scrolls and standard keys scroll it.
#pragma once

#include <vector>

#include "toolkit/widgets/framework.h"

namespace ui {
class TextureRegistry;
}

namespace vellora {

class Editor;

class DocumentScrollView : public ui::StatefulWidget {
public:
  struct Props {
    Editor* editor = nullptr;  // outlives the view
    std::vector<ui::WidgetRef> layers;
    // Where the engine's frames are; the running engine's registry when unset.
    ui::TextureRegistry* textures = nullptr;
    ui::Key key;
  };
  explicit DocumentScrollView(Props props) : StatefulWidget(props.key), props(std::move(props)) {}
  const Props props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora

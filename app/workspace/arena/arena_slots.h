// The arena's place that a later screen fills: the container of the selected element's floating
// bar above everything. Until its screen comes it is an empty box.
#pragma once

#include <memory>

#include "toolkit/widgets/framework.h"

namespace vellora {

class Editor;

struct EditorSlotProps {
  Editor* editor = nullptr;  // outlives the view
  ui::Key key;
};

class FloatingbarContainer : public ui::StatelessWidget {
public:
  explicit FloatingbarContainer(EditorSlotProps props) : StatelessWidget(props.key), props(std::move(props)) {}
  const EditorSlotProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

}  // namespace vellora

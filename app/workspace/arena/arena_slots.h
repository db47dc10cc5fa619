// The arena's places around the document view that later screens fill: the two mode bars floating
// over the view's top edge, and the container of the selected element's floating bar above all.
// Until their screens come they are empty boxes of those sizes.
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

class AnnotationModebar : public ui::StatelessWidget {
public:
  static constexpr double kWidth = 480;
  static constexpr double kHeight = 32;
  explicit AnnotationModebar(EditorSlotProps props) : StatelessWidget(props.key), props(std::move(props)) {}
  const EditorSlotProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

class ContentModebar : public ui::StatelessWidget {
public:
  static constexpr double kWidth = 240;
  static constexpr double kHeight = 32;
  explicit ContentModebar(EditorSlotProps props) : StatelessWidget(props.key), props(std::move(props)) {}
  const EditorSlotProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

}  // namespace vellora

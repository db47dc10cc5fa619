// The document view's layers above the root layer: the annotation layer (in-place editors of
// free-text annotations, outlines of selected text markups), the content layer (the paragraph
// editor and the image crop box) and the indicator layer (the page number). Each fills the view
// and, for now, shows nothing and lets the pointer through to the root layer.
#pragma once

#include "toolkit/widgets/framework.h"

namespace vellora {

class Editor;

struct DocumentLayerProps {
  Editor* editor = nullptr;  // outlives the layer
  ui::Key key;
};

class DocumentScrollViewAnnotationLayer : public ui::StatelessWidget {
public:
  explicit DocumentScrollViewAnnotationLayer(DocumentLayerProps props) : StatelessWidget(props.key), props(std::move(props)) {}
  const DocumentLayerProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

class DocumentScrollViewContentLayer : public ui::StatelessWidget {
public:
  explicit DocumentScrollViewContentLayer(DocumentLayerProps props) : StatelessWidget(props.key), props(std::move(props)) {}
  const DocumentLayerProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

class DocumentScrollViewIndicatorLayer : public ui::StatelessWidget {
public:
  explicit DocumentScrollViewIndicatorLayer(DocumentLayerProps props) : StatelessWidget(props.key), props(std::move(props)) {}
  const DocumentLayerProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

}  // namespace vellora

// The document view's layers above the root layer: the annotation layer (the text fields of
// free-text annotations, outlines of a selected text markup), the content layer (the paragraph
// editor of a text block being edited and the crop box of an image being cropped) and the
// indicator layer (the page number). Each fills the view and lets the pointer through to the root
// layer wherever it shows nothing.
#pragma once

#include <memory>

#include "toolkit/widgets/framework.h"

namespace vellora {

class Editor;

struct DocumentLayerProps {
  Editor* editor = nullptr;  // outlives the layer
  ui::Key key;
};

class DocumentScrollViewAnnotationLayer : public ui::StatefulWidget {
public:
  explicit DocumentScrollViewAnnotationLayer(DocumentLayerProps props) : StatefulWidget(props.key), props(std::move(props)) {}
  const DocumentLayerProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class DocumentScrollViewContentLayer : public ui::StatefulWidget {
public:
  explicit DocumentScrollViewContentLayer(DocumentLayerProps props) : StatefulWidget(props.key), props(std::move(props)) {}
  const DocumentLayerProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class DocumentScrollViewIndicatorLayer : public ui::StatefulWidget {
public:
  explicit DocumentScrollViewIndicatorLayer(DocumentLayerProps props) : StatefulWidget(props.key), props(std::move(props)) {}
  const DocumentLayerProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora

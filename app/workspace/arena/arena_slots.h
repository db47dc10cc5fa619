// The arena's top layer: the container of the selected element's floating bar, above everything
// (floatingbar/).
#pragma once

#include <memory>

#include "toolkit/widgets/framework.h"

namespace vellora {

class Editor;
class PDFElement;

struct EditorSlotProps {
  Editor* editor = nullptr;  // outlives the view
  ui::Key key;
};

class FloatingbarContainer : public ui::StatefulWidget {
public:
  explicit FloatingbarContainer(EditorSlotProps props) : StatefulWidget(props.key), props(std::move(props)) {}
  const EditorSlotProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class FloatingbarContainerStateBase : public ui::State<FloatingbarContainer> {
public:
  // The element the bar was made for, and the bar's measured width (0 until measured).
  virtual PDFElement* shownElement() const = 0;
  virtual double contentWidth() const = 0;
};

}  // namespace vellora

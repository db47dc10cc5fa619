// The vertical divider between the sidebar and the document, and beside the find pad: a line with
// a filled area on one side that the pointer drags sideways. It keeps no position: its owner moves
// it by laying it out anew.
#pragma once

#include <functional>

#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

// The side of its box the line sits on.
enum class DraggableVerticalDividerAffinity { left, right };

struct DraggableVerticalDividerProps {
  DraggableVerticalDividerAffinity affinity = DraggableVerticalDividerAffinity::right;
  double width = 8;  // of the grip
  ui::Color color;   // the filled area beside the line
  std::function<void(ui::Offset globalPosition)> onDragStart;
  std::function<void(ui::Offset localPosition)> onDragUpdate;
  ui::Key key;
};

class DraggableVerticalDivider final : public ui::StatefulWidget {
public:
  explicit DraggableVerticalDivider(DraggableVerticalDividerProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const DraggableVerticalDividerProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora

// A view of a fixed size whose painting is a callback.
#pragma once

#include <functional>

#include "toolkit/widgets/basic.h"

namespace vellora {

struct SimpleCanvasProps {
  double width = 0;
  double height = 0;
  std::function<void(ui::Canvas& canvas, ui::Size size)> paint;
  ui::Key key;
};

// Paints again whenever it is rebuilt, since the callback may draw from new state.
ui::WidgetRef SimpleCanvas(SimpleCanvasProps props);

}  // namespace vellora

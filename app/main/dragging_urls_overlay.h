// The drop target shown over the whole window while files are dragged over it.
#pragma once

#include <functional>

#include "toolkit/widgets/framework.h"

namespace vellora {

class URLDraggingSession;

struct DraggingURLsOverlayProps {
  URLDraggingSession* session = nullptr;  // the window's; outlives the overlay
  std::function<ui::WidgetRef(double radius)> rippleAnimation;
  ui::Key key;
};

class DraggingURLsOverlay final : public ui::StatefulWidget {
public:
  explicit DraggingURLsOverlay(DraggingURLsOverlayProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const DraggingURLsOverlayProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora

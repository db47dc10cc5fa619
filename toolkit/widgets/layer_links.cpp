/*
 * Moves the props into the target and follower widgets, which meet through the link given to both.
 */
#include "toolkit/widgets/layer_links.h"

namespace ui {

WidgetRef CompositedTransformTarget(CompositedTransformTargetProps props) {
  return make<CompositedTransformTargetWidget>(std::move(props));
}

WidgetRef CompositedTransformFollower(CompositedTransformFollowerProps props) {
  return make<CompositedTransformFollowerWidget>(std::move(props));
}

}  // namespace ui

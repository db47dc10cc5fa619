// Calls back when two pointer-ups follow each other within less than 250 ms anywhere over its
// child, also when the child's own gestures handle them; a third quick pointer-up starts a new pair.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "toolkit/widgets/framework.h"

namespace vellora {

struct FastDoubleTapDetectorProps {
  std::function<void()> onDoubleTap;
  ui::WidgetRef child;  // shown unchanged
  ui::Key key;
};

class FastDoubleTapDetector final : public ui::StatefulWidget {
public:
  static constexpr std::int64_t kIntervalMicroseconds = 250'000;

  explicit FastDoubleTapDetector(FastDoubleTapDetectorProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const FastDoubleTapDetectorProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora

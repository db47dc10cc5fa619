// Progress indicators: a circular spinner and a linear bar. With a value (0..1) they show that
// much done; without one they run an endless animation, repainted from its controller without
// rebuilding anything.
#pragma once

#include <optional>

#include "toolkit/painting/color.h"
#include "toolkit/widgets/framework.h"

namespace ui {

struct ProgressIndicatorProps {
  std::optional<double> value;  // none: indeterminate
  Color color = Color(0xff1a73e8);
  Color trackColor = Color(0x00000000);  // under the progress; none by default for the spinner
  double strokeWidth = 4;                // the spinner's ring, the bar's height
  double size = 36;                      // the spinner's diameter
  Key key;
};

class CircularProgressIndicator final : public StatefulWidget {
public:
  explicit CircularProgressIndicator(ProgressIndicatorProps p = {}) : StatefulWidget(p.key), props(std::move(p)) {}
  const ProgressIndicatorProps props;
  std::unique_ptr<StateBase> createState() const override;
};

// As wide as it is allowed; `strokeWidth` high.
class LinearProgressIndicator final : public StatefulWidget {
public:
  explicit LinearProgressIndicator(ProgressIndicatorProps p = {}) : StatefulWidget(p.key), props(std::move(p)) {}
  const ProgressIndicatorProps props;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace ui

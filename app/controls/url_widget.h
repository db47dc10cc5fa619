// A file path on one line as two joined segments: the file name on a light segment at the left and
// its folder on a darker one at the right, each cut with an ellipsis when too long.
#pragma once

#include <string>

#include "toolkit/widgets/framework.h"

namespace vellora {

struct URLWidgetProps {
  std::string url;  // a plain path
  double nameMaxWidth = 200;
  double directoryMaxWidth = 200;
  ui::Key key;
};

class URLWidget final : public ui::StatelessWidget {
public:
  static constexpr double kMinWidth = 100;
  static constexpr double kHeight = 28;

  explicit URLWidget(URLWidgetProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  const URLWidgetProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;

  // The segments, found by these keys.
  static const ui::Key nameKey;
  static const ui::Key directoryKey;
};

}  // namespace vellora

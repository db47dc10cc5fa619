// Laid over an image while it is cropped: everything outside the crop rectangle is dimmed and the
// crop rectangle's corners carry L-shaped marks. The crop handles are the image's own.
#pragma once

#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

struct CropBoxProps {
  ui::Rect outer;  // the area covered, in the document view's coordinates
  ui::Rect crop;   // in the same coordinates
  ui::Key key;
};

class CropBox final : public ui::StatelessWidget {
public:
  static constexpr ui::Color kDimColor{0xCCBDBDBD};   // grey 189 at 80 %
  static constexpr ui::Color kMarkColor{0xDD000000};  // black at 87 %
  static constexpr double kMarkLength = 8;
  static constexpr double kMarkWidth = 4;

  explicit CropBox(CropBoxProps p) : StatelessWidget(p.key), props(p) {}
  const CropBoxProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

}  // namespace vellora

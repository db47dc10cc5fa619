// Widgets that show pictures: raster images (decoded, or from a PNG or JPEG file or bytes) fitted
// into their box, and SVG icons from the asset folder, tinted to one colour.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/rendering/image_box.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/render_object_widget.h"

namespace ui {

// What an image view shows: the first of image, bytes and file that is set.
struct ImageViewProps {
  Image image;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // PNG or JPEG
  std::filesystem::path file;                               // PNG or JPEG
  double scale = 1;
  std::optional<double> width, height;
  BoxFit fit = BoxFit::scaleDown;
  Alignment alignment = Alignment::center();
  double opacity = 1;
  FilterQuality filterQuality = FilterQuality::low;
  Key key;
};

// Decodes its bytes or file once, when they are first shown or change; what cannot be decoded
// shows nothing and takes only the given width and height.
class ImageViewWidget final : public StatefulWidget {
public:
  explicit ImageViewWidget(ImageViewProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const ImageViewProps props;
  std::unique_ptr<StateBase> createState() const override;
};
WidgetRef ImageView(ImageViewProps props);

struct SvgIconProps {
  std::string name;            // icons/bold/NAME.svg in the asset folder (see painting/assets.h)
  double size = 24;            // logical units; the icon is drawn in a square of this side
  std::optional<Color> color;  // the default text style's colour when unset
  double opacity = 1;
  Key key;
};

class SvgIconWidget final : public RenderWidget<RenderSvgIcon, SvgIconProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderSvgIcon& r, BuildContext& context) const override;
};
WidgetRef SvgIcon(SvgIconProps props);

}  // namespace ui

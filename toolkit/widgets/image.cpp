/*
 * Shows raster images and tinted icons by configuring render objects. The image view's state
 * decodes bytes or a file when the source is first seen or changes, keeps the result and passes it
 * to a private render widget on each build. Changes to size, fit or opacity therefore rebuild
 * without decoding again. The icon widget has no state and resolves its colour while configuring.
 */
#include "toolkit/widgets/image.h"

#include "toolkit/painting/image_decoder.h"
#include "toolkit/widgets/text.h"

namespace ui {

namespace {

struct ImageBoxProps {
  RenderImage::Config config;
  Key key;
};

class ImageBoxWidget final : public RenderWidget<RenderImage, ImageBoxProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderImage& r, BuildContext&) const override { r.setConfig(props.config); }
};

class ImageViewState : public State<ImageViewWidget> {
  // Result for bytes or file; build() uses it only when the props carry no ready image.
  Image _decoded;

  static bool sameSource(const ImageViewProps& a, const ImageViewProps& b) {
    // Bytes are compared by pointer: an equal copy in another vector decodes again, while a buffer
    // changed in place does not. The file is compared by path, not content.
    return a.bytes == b.bytes && a.file == b.file;
  }

  void decode() {
    const ImageViewProps& p = widget().props;
    if (p.bytes) {
      _decoded = decodeImage(*p.bytes);
    } else if (!p.file.empty()) {
      _decoded = decodeImageFile(p.file);
    } else {
      // Drops the earlier picture once neither source is given.
      _decoded = {};
    }
  }

  void initState() override { decode(); }
  void didUpdateWidget(const ImageViewWidget& old) override {
    if (!sameSource(old.props, widget().props)) decode();
  }

  WidgetRef build(BuildContext&) override {
    const ImageViewProps& p = widget().props;
    return make<ImageBoxWidget>(ImageBoxProps{.config = {.image = p.image ? p.image : _decoded,
                                                         .scale = p.scale,
                                                         .width = p.width,
                                                         .height = p.height,
                                                         .fit = p.fit,
                                                         .alignment = p.alignment,
                                                         .opacity = p.opacity,
                                                         .filterQuality = p.filterQuality}});
  }
};

}  // namespace

std::unique_ptr<StateBase> ImageViewWidget::createState() const { return std::make_unique<ImageViewState>(); }

WidgetRef ImageView(ImageViewProps props) { return make<ImageViewWidget>(std::move(props)); }

void SvgIconWidget::configure(RenderSvgIcon& r, BuildContext& context) const {
  // The text style is looked up only when no colour is given; a style without a colour gives
  // black.
  const Color color = props.color ? *props.color : DefaultTextStyle::of(context).color.value_or(Colors::black);
  r.setConfig({.name = props.name, .size = props.size, .color = color, .opacity = props.opacity});
}

WidgetRef SvgIcon(SvgIconProps props) { return make<SvgIconWidget>(std::move(props)); }

}  // namespace ui

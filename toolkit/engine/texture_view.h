// A view of an external texture: shows the newest frame the host published for a texture id,
// stretched over the box, and repaints whenever the texture announces a new frame.
#pragma once

#include "toolkit/base/subscription.h"
#include "toolkit/engine/texture_registry.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/widgets/render_object_widget.h"

namespace ui {

class RenderTexture : public RenderBox {
public:
  struct Config {
    TextureRegistry* registry = nullptr;  // nothing is shown without one
    TextureId textureId = 0;
    FilterQuality filterQuality = FilterQuality::low;
    bool operator==(const Config&) const = default;
  };
  // Its frames come on their own: each repaints only this box's layer.
  RenderTexture() { setIsRepaintBoundary(true); }
  explicit RenderTexture(Config config) : RenderTexture() { setConfig(config); }
  const Config& config() const { return _config; }
  void setConfig(const Config& c);
  void paint(PaintingContext& context, Offset offset) override;

protected:
  Size computeDryLayout(const BoxConstraints& c) const override { return c.biggest(); }
  bool hitTestSelf(Offset) override { return true; }

private:
  Config _config;
  Subscription _announcements;
};

struct TextureProps {
  TextureId textureId = 0;
  TextureRegistry* registry = nullptr;  // the window's (PlatformDispatcher::of().textures()) when null
  FilterQuality filterQuality = FilterQuality::low;
  Key key;
};

class TextureWidget final : public RenderWidget<RenderTexture, TextureProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderTexture& r, BuildContext& context) const override;
};
// Fills the space it is given.
WidgetRef Texture(TextureProps props);

}  // namespace ui

/*
 * Builds the two toolbars for a selected image: one with rotate, replace, crop, export and remove
 * buttons, and one that confirms or cancels a running crop. Button presses go straight to the
 * ContentImage. Replace and export first wait for a file panel, so they run as coroutines sharing
 * an alive flag with the bar's state; dispose clears that flag, and a coroutine that wakes up
 * later stops before it touches the image.
 */
#include "app/pdf/content/content_image.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"
#include "app/workspace/arena/floatingbar/floatingbar_parts.h"
#include "toolkit/widgets/basic.h"

namespace vellora {

namespace {

// The bar name keeps the two bars of one image apart and the id keeps images apart: image 7 gives
// "ImageFloatingbar/7" and "ImageCropFloatingbar/7".
ui::Key imageKey(const char* bar, const ContentImage& image) {
  return ui::ValueKey(std::string(bar) + "/" + std::to_string(image.id()));
}

// Takes the flag by value, so the coroutine can still read it once the state that made it is gone.
ui::Future<void> replaceImage(ContentImage* image, std::shared_ptr<bool> alive) {
  // Named: temporaries inside a coroutine's expressions trip this compiler.
  OpenPanelOptions options;
  options.allowedFileTypes = {"jpg", "png", "gif", "jp2", "bmp"};
  std::vector<std::string> paths = co_await win().showOpenPanel(std::move(options));
  // An empty list means nothing was chosen. The flag is tested first because the image may be gone
  // by the time the panel closes.
  if (!*alive || paths.empty()) co_return;
  co_await image->replace(paths.front());
}

// Offers one file type: png when the image has an alpha channel, since jpg cannot store
// transparency, and jpg otherwise. The flag is tested after each wait that is followed by another
// use of the image.
ui::Future<void> exportImage(ContentImage* image, std::shared_ptr<bool> alive) {
  const bool alpha = co_await image->hasAlphaChannel();
  if (!*alive) co_return;
  std::vector<std::string> types{alpha ? "png" : "jpg"};
  std::optional<std::string> path = co_await win().showSavePanel(std::move(types));
  if (!*alive || !path) co_return;
  co_await image->exportTo(*path);
}

class ImageFloatingbarState final : public ui::State<ImageFloatingbar> {
protected:
  void dispose() override {
    *_alive = false;
    _subscription.cancel();
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    ContentImage* image = &widget().image;
    subscribeUnlessMeasuring(context, *image, _subscription, _subscribed, [this] {
      if (mounted()) setState({});
    });
    // The image outlives its bar only while selected: every action checks that the bar is alive.
    auto alive = _alive;
    // Captures the event pointer, not a copy of its text, so callers must pass string literals.
    // The same event name is traced and ends the button's key, as in
    // "floatingbar/FLTB.Image.Crop".
    const auto button = [](const char* icon, const char* tooltip, const char* event, std::function<void()> action) {
      return floatingbarIconButton(icon, tooltip, [event, action] {
        TRACE_EVENT(event);
        action();
      }, std::string("floatingbar/") + event);
    };
    return ui::Row(
        {.mainAxisAlignment = ui::MainAxisAlignment::center,
         .mainAxisSize = ui::MainAxisSize::min,
         .children = {
             button("rotate-back", "Rotate back 90 degrees", "FLTB.Image.RotateBack",
                    [image] { ui::unawaited(image->rotate(90)); }),
             button("rotate-forward", "Rotate forward 90 degrees", "FLTB.Image.RotateForward",
                    [image] { ui::unawaited(image->rotate(-90)); }),
             button("common-file-rotate", "Replace", "FLTB.Image.Replace",
                    [image, alive] { ui::unawaited(replaceImage(image, alive)); }),
             button("artboard-expand", "Crop", "FLTB.Image.Crop", [image] { image->startCrop(); }),
             button("expand-7", "Export", "FLTB.Image.Export", [image, alive] { ui::unawaited(exportImage(image, alive)); }),
             button("bin-1", "Remove", "FLTB.Image.Delete", [image] { ui::unawaited(image->remove()); }),
         }});
  }

private:
  ui::Subscription _subscription;
  bool _subscribed = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Needs no alive flag: both actions use the image at the moment of the press and nothing after a
// wait.
class ImageCropFloatingbarState final : public ui::State<ImageCropFloatingbar> {
protected:
  ui::WidgetRef build(ui::BuildContext&) override {
    ContentImage* image = &widget().image;
    return ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center,
                    .mainAxisSize = ui::MainAxisSize::min,
                    .children = {floatingbarIconButton("check-1", "Confirm", [image] { ui::unawaited(image->submitCrop()); },
                                                       "floatingbar/crop_confirm"),
                                 ui::SizedBox({.width = 16}),
                                 floatingbarIconButton("close", "Cancel", [image] { image->cancelCrop(); },
                                                       "floatingbar/crop_cancel")}});
  }
};

}  // namespace

ImageFloatingbar::ImageFloatingbar(ContentImage& image) : Floatingbar(image, imageKey("ImageFloatingbar", image)), image(image) {}
ImageCropFloatingbar::ImageCropFloatingbar(ContentImage& image)
    : Floatingbar(image, imageKey("ImageCropFloatingbar", image)), image(image) {}

std::unique_ptr<ui::StateBase> ImageFloatingbar::createState() const { return std::make_unique<ImageFloatingbarState>(); }
std::unique_ptr<ui::StateBase> ImageCropFloatingbar::createState() const {
  return std::make_unique<ImageCropFloatingbarState>();
}

}  // namespace vellora

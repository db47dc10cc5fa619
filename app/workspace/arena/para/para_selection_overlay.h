// The selection handles of a text block in editing: two invisible 48 by 48 squares in the window's
// root overlay that ride on the ends of the selection (one at a caret) through the render object's
// handle links, fade in and out over 150 ms as those ends scroll in and out of the block, and let
// the user drag an end; the ends never cross or meet. A new overlay is made for every accepted
// selection. Its toolbar entry follows a link nothing places, so it is never on screen: the native
// context menu is the visible one.
#pragma once

#include <functional>
#include <memory>

#include "app/workspace/arena/para/para_render_editable.h"
#include "toolkit/widgets/overlay.h"

namespace vellora {

class ParaTextSelectionOverlay {
public:
  static constexpr double kHandleSize = 48;
  static constexpr ui::Duration kFadeDuration = std::chrono::milliseconds(150);

  struct Config {
    ui::BuildContext* context = nullptr;  // the editing view's
    ParaRenderEditable* renderObject = nullptr;
    ParaEditingOwner* delegate = nullptr;
    std::shared_ptr<ui::LayerLink> toolbarLink, startHandleLink, endHandleLink;
    ui::TextEditingValue value;
    std::function<void()> onSelectionHandleTapped;
  };

  explicit ParaTextSelectionOverlay(Config config);
  ~ParaTextSelectionOverlay();
  ParaTextSelectionOverlay(const ParaTextSelectionOverlay&) = delete;
  ParaTextSelectionOverlay& operator=(const ParaTextSelectionOverlay&) = delete;

  const ui::TextEditingValue& value() const { return _config.value; }
  void update(const ui::TextEditingValue& value);
  bool handlesVisible() const { return _handlesVisible; }
  void setHandlesVisible(bool visible);

  void showHandles();
  // Removes the handles and the toolbar.
  void hide();
  bool toolbarShown() const { return _toolbar != nullptr; }
  void showToolbar();
  void hideToolbar();
  bool handlesShown() const { return _handles[0] != nullptr; }

private:
  void markNeedsBuild();
  void markNeedsBuildNow();
  ui::WidgetRef buildHandle(bool start);
  void handleSelectionHandleChanged(ui::TextSelection selection);

  Config _config;
  bool _handlesVisible = false;
  ui::OverlayEntryRef _handles[2];
  ui::OverlayEntryRef _toolbar;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora

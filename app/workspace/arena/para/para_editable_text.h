// The focusable text input of a text block while the user edits it in place. It keeps no text of
// its own: the paragraph's local editing value is the value, and everything that would change it
// (the input method, keys, the pointer, the clipboard) becomes one delta for the paragraph, which
// applies it at once and queues it for the engine. It owns the input method connection, the caret
// blink and the render object that paints caret and selection over the engine's glyphs.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/pdf/para/para.h"
#include "app/workspace/arena/para/para_render_editable.h"
#include "toolkit/services/text_input.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/introspection.h"
#include "toolkit/widgets/key.h"

namespace vellora {

class ParaTextSelectionOverlay;

struct ParaEditableTextProps {
  Para* para = nullptr;  // outlives the view
  // Whether the selection overlay shows its handles (the editing view decides).
  bool showSelectionHandles = false;
  ui::Color cursorColor = ui::Color(0xFF000000u);
  ui::Color selectionColor = ui::Color(0x66338FFFu);
  // Every accepted selection change; no cause for the caret placed when focus arrives.
  std::function<void(const ParaSelection&, std::optional<ParaSelectionCause>)> onSelectionChanged;
  std::function<void()> onSelectionHandleTapped;
  ui::Key key;
};

class ParaEditableText final : public ui::StatefulWidget {
public:
  explicit ParaEditableText(ParaEditableTextProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const ParaEditableTextProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class ParaEditableTextState final : public ui::State<ParaEditableText>,
                                    public ui::TextInputClient,
                                    public ParaEditingOwner,
                                    public ui::HasPlainText {
public:
  static constexpr ui::Duration kCursorBlinkInterval = std::chrono::milliseconds(500);

  ParaEditableTextState();
  ~ParaEditableTextState() override;

  Para& para() const { return *widget().props.para; }
  // The paragraph's render object, once built.
  ParaRenderEditable* renderEditable() const;
  // With focus: opens the input method connection (or shows it again); without: asks for focus.
  void requestKeyboard();
  bool hasInputConnection() const { return _connection && _connection->attached(); }
  // 1 while the caret shows, 0 while it is off (in a blink, a range or without focus).
  double cursorOpacity() const { return _cursorOpacity; }
  bool cursorBlinking() const { return _blinkTimer != 0; }
  ParaTextSelectionOverlay* selectionOverlay() const { return _overlay.get(); }

  // The overlay's toolbar; it is never placed on screen (the native context menu is the visible one).
  bool showToolbar();
  void hideToolbar();
  void toggleToolbar();

  // The way every selection change of the render object, the keyboard or the input method goes.
  void handleSelectionChanged(const ParaSelection& selection, std::optional<ParaSelectionCause> cause);

  // ui::TextInputClient
  ui::TextEditingValue currentTextEditingValue() const override { return para().value(); }
  void updateEditingValue(const ui::TextEditingValue& value) override;
  void updateEditingValueWithDeltas(const std::vector<ui::TextEditingDelta>& deltas) override;
  void performAction(ui::TextInputAction action) override;
  void connectionClosed() override;

  // ParaEditingOwner
  const ui::TextEditingValue& currentValue() const override { return para().value(); }
  void userUpdateTextEditingValue(const ui::TextEditingValue& value, ParaSelectionCause cause) override;

  // ui::HasPlainText: what the block shows while it is typed into.
  std::string plainText() const override { return ui::toUtf8(para().value().text); }

protected:
  void initState() override;
  void didUpdateWidget(const ParaEditableText& old) override;
  void dispose() override;
  ui::WidgetRef build(ui::BuildContext& context) override;

private:
  void attachPara(Para& para);
  void detachPara(Para& para);
  void onParaChanged();
  void onFocusChanged();
  void onImeEditingStateChanged();
  void setTextEditingValue(const ui::TextEditingValue& value, TextEditingDeltaSource source);
  void finalizeEditing(ui::TextInputAction action, bool unfocus);

  void openOrCloseInputConnectionIfNeeded();
  void openInputConnection();
  void closeInputConnectionIfNeeded();
  // The input method hears where the editable, its caret and its composing range are after every
  // frame while the connection stays open.
  void scheduleGeometryReports();
  void sendGeometry();

  void startOrStopCursorTimerIfNeeded();
  void startCursorTimer();
  void stopCursorTimer();
  void restartCursorTimer();
  void setCursorOpacity(double opacity);
  void cursorTick();

  void updateOrDisposeOverlay();

  std::unique_ptr<ui::TextInputConnection> _connection;
  std::unique_ptr<ParaTextSelectionOverlay> _overlay;
  std::shared_ptr<ui::LayerLink> _toolbarLink = std::make_shared<ui::LayerLink>();
  std::shared_ptr<ui::LayerLink> _startHandleLink = std::make_shared<ui::LayerLink>();
  std::shared_ptr<ui::LayerLink> _endHandleLink = std::make_shared<ui::LayerLink>();
  ui::GlobalKey _renderKey;
  std::shared_ptr<ui::ValueNotifier<bool>> _cursorVisible = std::make_shared<ui::ValueNotifier<bool>>(true);
  double _cursorOpacity = 0;
  bool _targetCursorVisibility = false;
  ui::TimerId _blinkTimer = 0;
  ui::EventLoop* _blinkLoop = nullptr;
  bool _geometryScheduled = false;
  ui::Json _lastGeometry;
  bool _hadFocus = false;
  bool _disposed = false;
};

}  // namespace vellora

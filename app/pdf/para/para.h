// A page's text block while the user works on it: a local editing value that runs ahead of the
// engine, every change turned into a local edit that the backend sends in order, undo entries that
// step through the engine's own history of the block, the styles and alignment of the selection
// for the text bar, and the block's life: first load, editing sessions, resizing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pdf/face_manager.h"
#include "app/pdf/para/para_backend.h"
#include "app/pdf/para/para_delta.h"
#include "app/pdf/style_manager.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/painting/text_style.h"
#include "toolkit/widgets/focus_manager.h"

namespace vellora {

class AttributeSet;
class Editor;
class PDFElement;
class UndoManager;

// Styled text that the text bar drives: a text block, or a free-text annotation's field.
class TextStorage : public ui::ChangeNotifier {
public:
  // Of the selection, or of the caret's next text.
  virtual void setColor(ui::Color color) = 0;
  virtual void setFontSize(double fontSize) = 0;
  virtual void setFontFamily(const std::string& faceName) = 0;
  // Start, center or end.
  virtual ui::TextAlign align() const = 0;
  virtual void setAlign(ui::TextAlign align) = 0;
  // Bold or italic on or off over the selection.
  virtual void setFaceTrait(const FaceTrait& trait, bool on) = 0;
  virtual std::vector<PDFTextStyle> selectedStyles() const = 0;
  virtual ui::FocusNode& focusNode() = 0;
  // Whether the storage knows its styles yet.
  virtual bool inited() const = 0;
};

class Para : public TextStorage, public ParaBackendOwner {
public:
  explicit Para(PDFElement& element);
  ~Para() override;
  Para(const Para&) = delete;
  Para& operator=(const Para&) = delete;

  PDFElement& element;
  // Set by an editing session that ended with no text on a block that stays; a disabled block
  // answers no hit test.
  bool disabled = false;
  // Registered by the editing surface: hands the whole local value to the input method again.
  std::function<void()> imeHook;

  // Lifecycle.
  ui::Future<void> init();
  ui::Future<void> onStartEdit();
  ui::Future<void> onEndEdit();
  ui::Future<void> startResize();
  ui::Future<void> endResize();
  // The "data" of the block's "/Update" reply.
  void handleReply(const ui::Json& data) { _backend->applyReplyDelta(data); }
  ui::Future<NativeMessage> postMessage(ui::Json message) override;
  UndoManager& undoManager() const;

  // Editing.
  const ui::TextEditingValue& value() const { return _value; }
  bool editing() const { return _editing; }
  void updateWithTextEditingDelta(const ui::TextEditingDelta& delta, TextEditingDeltaSource source);
  void setSelection(ui::TextSelection selection);
  // Ends the composing range without telling listeners.
  void clearComposing() { _value.composing = ui::TextRange::empty(); }
  bool isSelectionWithinTextBounds(ui::TextSelection selection) const;
  std::optional<char16_t> codeUnitAt(int position) const;
  int getBackendSafeTextOffset(int offset) const;
  std::vector<ui::TextBox> getBoxesForRange(int start, int end) const { return _backend->getBoxesForRange(start, end); }
  ui::TextPosition getPositionForOffset(Offset point) const { return _backend->getPositionForOffset(point); }
  ui::TextRange getWordBoundary(ui::TextPosition position) const { return _backend->getWordBoundary(position); }
  ui::TextRange getLineBoundary(ui::TextPosition position) const { return _backend->getLineBoundary(position); }
  double getPreferredLineHeight() const { return _backend->getPreferredLineHeight(_value.selection); }
  double alphabeticBaseline() const { return _backend->alphabeticBaseline(); }
  double ideographicBaseline() const { return _backend->ideographicBaseline(); }
  // The block's height in editor units.
  double height() const;
  double getZoom() const override;
  ParaBackend& backend() const { return *_backend; }
  int endEditCount() const { return _endEditCount; }
  int backendGeneration() const { return _backendGeneration; }

  // Styles and alignment.
  const std::string& alignment() const { return _alignment; }
  void setAlignment(const std::string& alignment);
  std::optional<PDFTextStyle> currentStyle() const { return _currentStyle; }

  // TextStorage.
  void setColor(ui::Color color) override { updateSelectionStyle(nullptr, std::nullopt, color); }
  void setFontSize(double fontSize) override { updateSelectionStyle(nullptr, fontSize, std::nullopt); }
  void setFontFamily(const std::string& faceName) override;
  ui::TextAlign align() const override;
  void setAlign(ui::TextAlign align) override;
  void setFaceTrait(const FaceTrait& trait, bool on) override;
  std::vector<PDFTextStyle> selectedStyles() const override;
  ui::FocusNode& focusNode() override { return _focusNode; }
  bool inited() const override { return _backend->inited(); }

  // ParaBackendOwner.
  Rect blockRect() const override;
  void setBlockRect(const Rect& rect) override;

private:
  void update(const ParaLocalDelta& delta);
  void applyTextEditingDeltaNow(const ParaLocalDeltaText& delta);
  void pushUndoAction(const std::string& label);
  void pushUndoEntry(const std::string& label);
  static ui::Future<void> undo(Para* self, std::shared_ptr<bool> alive, std::string label);
  // A fresh backend and an empty value; the old backend, when there was one.
  std::shared_ptr<ParaBackend> reset();
  void onBackendChanged();
  void scheduleStyleRefresh();
  static ui::Future<void> refreshStyles(Para* self, std::shared_ptr<bool> alive);
  static ui::Future<std::vector<std::int64_t>> selectedStyleIndexes(Para* self, std::shared_ptr<bool> alive);
  std::vector<std::int64_t> styleIndexesOf(const std::vector<ParaChar>& chars, int beginningStyle) const;
  static ui::Future<void> load(Para* self, std::shared_ptr<bool> alive);
  static ui::Future<void> endEdit(Para* self, std::shared_ptr<bool> alive);
  static ui::Future<void> resizeEnd(Para* self, std::shared_ptr<bool> alive);
  void applyReplyProps(const NativeMessage& reply);
  void updateSelectionStyle(FacePtr face, std::optional<double> fontSize, std::optional<ui::Color> color,
                            std::optional<std::map<std::string, std::string>> fontMap = std::nullopt);
  Editor& editor() const;

  std::shared_ptr<ParaBackend> _backend;
  ui::TextEditingValue _value{u"", ui::TextSelection::collapsed(0), ui::TextRange::empty()};
  bool _editing = false;
  std::string _alignment = "left";
  ui::FocusNode _focusNode{ui::FocusNodeOptions{.debugLabel = "<para>"}};
  std::optional<PDFTextStyle> _currentStyle;
  std::vector<PDFTextStyle> _selectedStyles;
  bool _initializing = false;
  // The load under way, for callers that come while it runs.
  std::optional<ui::Future<void>> _loading;
  int _endEditCount = 0;
  int _backendGeneration = 0;
  int _styleGeneration = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The properties of a new text block or free-text annotation from its attributes' text and colour:
// {"beginningStyle": the engine's index of that style (-1 when it cannot be had), "alignment"}.
ui::Future<ui::Json> getDefaultPropsForNewPara(Editor& editor, const AttributeSet& attributes);

}  // namespace vellora

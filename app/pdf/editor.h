// The editing session of one open document: it opens the document's engine connection, goes
// through loading (with the password exchange and its failure codes), dispatches the engine's
// events, and owns the document model, the channel and, once loaded, the viewport; its modes,
// element selection, hover and insert gate live in editor_elements.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/base/logger.h"
#include "app/base/undo_manager.h"
#include "app/pdf/document.h"
#include "app/pdf/document_initial_params.h"
#include "app/pdf/editor_collaborators.h"
#include "app/pdf/element_registry.h"
#include "app/pdf/engine_input.h"
#include "app/pdf/insert_session.h"
#include "app/pdf/mode.h"
#include "app/pdf/pdf_channel.h"
#include "app/pdf/text_selection_details.h"
#include "app/pdf/viewport_state.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/widgets/focus_manager.h"

namespace vellora {

class DragSession;
class DummyTextBox;
class FindManager;
class OutlineManager;
class StyleManager;

class AppLocalizations;
class BucketLoader;
class PDFViewport;

enum class EditorLoadPhase { none, loading, success, failed };

// A load failure the module did not expect; reported to the crash reporter.
class DocumentLoadingError : public MyException {
public:
  using MyException::MyException;
};

class Editor : public Logging, public ElementHost {
public:
  static constexpr std::int64_t kNoPagesCode = -100;
  static constexpr std::int64_t kUnknownFailureCode = -2;
  // Leaving an annotation or content mode shows the None mode this long first.
  static constexpr std::chrono::milliseconds kModeSwitchDelay{200};
  // A new insert session is refused this soon after the current one's last event.
  static constexpr std::chrono::milliseconds kInsertSessionGap{600};

  Editor(DocumentInitialParams initialParams, std::shared_ptr<UndoManager> undoManager,
         EditorCollaborators collaborators = {}, ElementRegistry elements = {});
  ~Editor() override;
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // Opens the connection; does nothing unless the phase is none.
  ui::Future<void> load(ViewportState initialViewportState);
  ui::Future<bool> save(std::optional<std::string> target = std::nullopt);
  void submitPassword(const std::string& password);
  void requestFocus();
  void syncBrightness();
  ui::Future<void> switchToForeground();
  ui::Future<void> switchToBackground();
  // The read-only twin on the same file, sharing this editor's undo manager; the caller loads it.
  std::unique_ptr<Editor> createFrontend();
  ui::Future<void> close();

  // The dispatcher of the channel's events.
  void handleMessage(const NativeMessage& message);

  EditorLoadPhase phase() const { return _loadPhase.value(); }
  ui::ValueNotifier<EditorLoadPhase>& loadPhase() { return _loadPhase; }
  bool loading() const { return phase() == EditorLoadPhase::loading; }
  bool success() const { return phase() == EditorLoadPhase::success; }
  bool failed() const { return phase() == EditorLoadPhase::failed; }
  bool loaded() const { return success() || failed(); }
  bool gettingPassword() const { return loading() && _passwordRequests > 0; }
  bool encrypted() const { return _encrypted; }
  int passwordRequests() const { return _passwordRequests; }
  // The code and text of the failure that ended loading.
  std::optional<std::int64_t> failureCode() const { return _failureCode; }
  const std::string& failureText() const { return _failureText; }

  std::string tag() const;
  std::int64_t connectionId() const { return _connectionId; }
  Document& document() { return *_document; }
  PDFChannel* channel() { return _channel.get(); }
  // The document services, made by `load`.
  StyleManager* styleManager() { return _styleManager.get(); }
  OutlineManager* outlineManager() { return _outlineManager.get(); }
  FindManager* findManager() { return _findManager.get(); }
  PDFViewport* viewport() { return _viewport.get(); }
  UndoManager& undoManager() { return *_undoManager; }
  EditorCollaborators& collaborators() { return _collaborators; }
  const ElementRegistry& elementRegistry() const { return _elements; }
  ui::FocusScopeNode& focusScope() { return *_focusScope; }
  bool isDark() const { return _isDark; }
  bool readonly() const { return _readonly; }
  Editor* frontend() const { return _frontend; }
  Editor* backend() const { return _backend; }

  // Pages by index, and under a point once the first frame arrived.
  PDFPage* getPageAtIndex(int index) const;
  PDFPage* getPageAtGlobalOffset(Offset windowPoint) const;
  PDFPage* getPageAtDocumentPosition(Offset documentPoint) const;

  // The texts of the window's language, for the session's dialogs.
  const AppLocalizations& localizations();

  // Makes the engine commit the focused form text field (before a save or a close).
  static constexpr std::chrono::milliseconds kFormCommitWait{300};
  ui::Future<void> commitFocusedFormField();

  // Input for the engine (editor_input.cpp): pointer events of the document view, characters of
  // the text input, keys of a focused form field, and the cursor the view wants.
  static constexpr std::chrono::milliseconds kClickCountWindow{1000};
  static constexpr double kClickCountSlop = 2;
  static constexpr std::chrono::milliseconds kScrollEndDelay{100};
  // While a form text field has the focus, the text input's rectangle follows it this often.
  static constexpr std::chrono::milliseconds kFormRectInterval{500};
  void handlePointerEvent(const ui::PointerEvent& event);
  // Sends each user-perceived character of the text on its own.
  void handleCharacterInput(const std::string& text);
  ui::KeyEventResult handleFormKey(const ui::KeyEvent& event);
  int clickCount() const { return _clickCount; }
  // True while wheel scrolling goes on.
  ui::ValueNotifier<bool>& scrolling() { return _scrolling; }
  ServerFormFieldType focusedFormFieldType() const { return _focusedFormFieldType; }
  // Whether the engine's form text field has the focus ("formFocusChange").
  bool formTextFieldFocused() const { return _formTextFieldFocused.value(); }
  ui::ValueNotifier<bool>& formTextFieldFocusedNotifier() { return _formTextFieldFocused; }
  DummyTextBox& textBox() { return *_textBox; }
  // Sends the cursor only when it differs from the last one sent.
  void cursor(const std::string& name);
  const std::optional<std::string>& lastCursor() const { return _lastCursor; }
  // Undo and redo go to the focused form field, else to the selected element, else to the undo
  // manager.
  ui::Future<void> undo();
  ui::Future<void> redo();
  bool canUndo() const { return _undoManager->canUndo(); }
  bool canRedo() const { return _undoManager->canRedo(); }

  // The engine's text selection and the context menus (editor_selection.cpp).
  static constexpr std::chrono::milliseconds kContextMenuDelay{100};
  ui::Future<TextSelectionDetails> currentTextSelectionDetails();
  ui::Future<bool> isTextSelectionEmpty();
  // Clears the engine's text selection (not waited for).
  void clearTextSelection();
  void selectAll();
  // An annotation made by the engine from its text selection, selected; none when the details
  // name no page of the document.
  ui::Future<PDFElement*> highlight(TextSelectionDetails details);
  ui::Future<PDFElement*> underline(TextSelectionDetails details);
  ui::Future<PDFElement*> strikeout(TextSelectionDetails details);
  ui::Future<PDFElement*> addNote(TextSelectionDetails details);
  // The form field's menu at once, or after a short wait the document's (none while an element
  // is selected); completes when the menu closed.
  ui::Future<void> showContextMenu(Offset windowPoint);

  // Copy, cut and paste (editor_clipboard.cpp): the focused form field's text, else the selected
  // element, else (copy only) the selected text of the page.
  ui::Future<void> copy();
  ui::Future<void> cut();
  // Into the focused form field, else near the middle of the view.
  ui::Future<void> paste();
  // The clipboard's element at a window point: the private entry first, else new elements from
  // the public entries; the pasted element is selected (none clears the selection).
  ui::Future<PDFElement*> pasteAt(Offset windowPoint);
  // A text box of the pasted text centred on the page point: a paragraph in the content mode,
  // else a free-text annotation.
  ui::Future<PDFElement*> insertPastedText(std::string text, PDFPage& page, Offset pagePoint);
  ui::Future<void> formCopy();
  ui::Future<void> formCut();
  ui::Future<void> formPaste();

  // Modes (editor_elements.cpp). Switching acts only after load success.
  Mode& mode() const { return *_mode.value(); }
  ui::ValueNotifier<Mode*>& modeNotifier() { return _mode; }
  Mode& noneMode() { return *_noneMode; }
  Mode& annotationMode() { return *_annotationMode; }
  Mode& contentMode() { return *_contentMode; }
  void setMode(Mode& mode);
  Mode& toggleMode(Mode& mode);
  Mode& labelToMode(ModeLabel label);
  Mode& resetMode();

  // Selection, editing and hover.
  PDFElement* selectedElement() const override { return _selectedElement; }
  ui::Future<void> select(PDFElement* element);
  ui::Future<void> clearSelection() { return select(nullptr); }
  ui::ValueNotifier<std::int64_t>& selectionVersion() { return _selectionVersion; }
  ui::ValueNotifier<bool>& editingElement() { return _editingElement; }
  void startEditSelectedElement();
  ui::Future<void> endEditSelectedElement() override;
  PDFElement* hoveringElement() const { return _hoveringElement.value(); }
  ui::ValueNotifier<PDFElement*>& hoveringElementNotifier() { return _hoveringElement; }
  void setHoveringElement(PDFElement* element);

  // The element under a point, for the current mode and tool.
  PDFElement* getElementAtDocumentPosition(Offset documentPoint);
  PDFElement* getElementAtViewportPosition(Offset windowPoint);

  // False while the current insert session took an event less than 600 ms ago.
  bool acceptsNewInsertSession() const;
  bool openNewInsertSession(std::shared_ptr<InsertSession> session);
  InsertSession* currentInsertSession() const { return _currentInsertSession.get(); }
  // The session has processed its end: the editor forgets it.
  void closeInsertSession(const InsertSession& session);
  // The drag session of the gesture under way; a new session makes itself current.
  DragSession* currentDragSession() const { return _currentDragSession.get(); }
  void setCurrentDragSession(std::shared_ptr<DragSession> session);
  void closeCurrentDragSession() { _currentDragSession.reset(); }

  // The buckets of a new page.
  std::unique_ptr<Bucket> makeBucket(PDFPage& page, bool annotation);

  // The add-signature dialog of the document view that shows this editor, which sets it and takes
  // it back when it goes; completes when the dialog closes, at once while no view shows the editor.
  void setAddSignatureHook(std::function<ui::Future<void>()> hook) { _addSignatureHook = std::move(hook); }
  bool hasAddSignatureHook() const { return static_cast<bool>(_addSignatureHook); }
  ui::Future<void> addSignature();

  // ElementHost
  UndoManager& elementUndoManager() override { return *_undoManager; }
  ui::Future<NativeMessage> postElementRequest(ui::Json request, const std::string& handler,
                                               const ElementType* kind) override;
  void selectElement(PDFElement* element) override { ui::unawaited(select(element)); }
  ui::Future<void> clearElementSelection() override { return clearSelection(); }
  bool isEditingSelection() const override { return _editingElement.value(); }
  bool isInsertingElement(const PDFElement& element) const override;
  bool contentModeIsCurrent() const override { return mode().isContent(); }
  void onBucketChanged(PDFPage& page, bool annotationBucket) override;
  void onBucketDisposed(Bucket& bucket) override;
  const DraggableAreaFactory* draggableAreaFactory() const override { return &_elements.createDraggableArea; }

private:
  void onLoadSuccess();
  void onLoadFailed(const std::string& error, std::int64_t code);
  void actOnFailure(const std::string& error, std::int64_t code);
  void onPasswordRequest();
  void onNavigateToDestination(const NativeMessage& message);
  void applyMode(Mode& mode);
  void cancelModeTimer();
  ui::Future<PDFElement*> markUpSelection(std::string kind, TextSelectionDetails details);
  ui::Future<void> showFormMenu(Offset windowPoint);
  ui::Future<void> showDocumentMenu(Offset windowPoint);
  ui::Future<void> copyElement(PDFElement& element);
  ui::Future<PDFElement*> pasteImage(std::string path, PDFPage& page, Offset pagePoint);
  static ui::Future<void> runSelect(Editor* self, std::shared_ptr<bool> alive, PDFElement* element);
  static ui::Future<void> connect(Editor* self, std::shared_ptr<bool> alive, ui::Json params);
  void countClick(const ui::PointerEvent& press);
  void onScrollSignal(const ui::PointerEvent& event);
  void sendInput(ui::Json message, bool mute = false);
  void cancelInputTimers();
  void setFormTextFieldFocused(bool focused);
  void onFocusChanged(const NativeMessage& message);
  ui::Future<void> updateTextInputRect();

  EditorCollaborators _collaborators;
  ui::ValueNotifier<EditorLoadPhase> _loadPhase{EditorLoadPhase::none};
  bool _isDark = false;
  std::unique_ptr<ui::FocusScopeNode> _focusScope;
  std::shared_ptr<UndoManager> _undoManager;
  std::unique_ptr<Document> _document;
  std::int64_t _connectionId = -1;
  std::unique_ptr<PDFChannel> _channel;
  std::unique_ptr<PDFViewport> _viewport;
  bool _encrypted = false;
  int _passwordRequests = 0;
  std::optional<std::int64_t> _failureCode;
  std::string _failureText;
  bool _readonly = false;
  Editor* _frontend = nullptr;
  Editor* _backend = nullptr;
  ViewportState _initialViewportState;
  ElementRegistry _elements;
  std::unique_ptr<Mode> _noneMode;
  std::unique_ptr<Mode> _annotationMode;
  std::unique_ptr<Mode> _contentMode;
  ui::ValueNotifier<Mode*> _mode{nullptr};
  std::optional<ui::TimerId> _modeTimer;
  PDFElement* _selectedElement = nullptr;
  ui::ValueNotifier<std::int64_t> _selectionVersion{0};
  ui::ValueNotifier<bool> _editingElement{false};
  ui::ValueNotifier<PDFElement*> _hoveringElement{nullptr};
  bool _selecting = false;
  std::shared_ptr<InsertSession> _currentInsertSession;
  std::shared_ptr<DragSession> _currentDragSession;
  std::function<ui::Future<void>()> _addSignatureHook;
  std::unique_ptr<BucketLoader> _bucketLoader;
  std::unique_ptr<AppLocalizations> _fallbackTexts;
  std::unique_ptr<StyleManager> _styleManager;
  std::unique_ptr<OutlineManager> _outlineManager;
  std::unique_ptr<FindManager> _findManager;
  // Input.
  int _clickCount = 1;
  std::optional<ui::Duration> _lastPressTime;
  Offset _lastPressPosition;
  int _lastPressButtons = 0;
  std::optional<ui::TimerId> _scrollTimer;
  ui::ValueNotifier<bool> _scrolling{false};
  ServerFormFieldType _focusedFormFieldType = ServerFormFieldType::UNKNOWN;
  ui::ValueNotifier<bool> _formTextFieldFocused{false};
  std::optional<ui::TimerId> _formTimer;
  std::unique_ptr<DummyTextBox> _textBox;
  std::optional<std::string> _lastCursor;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora

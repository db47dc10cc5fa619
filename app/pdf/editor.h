// The editing session of one open document: it opens the document's engine connection, goes
// through loading (with the password exchange and its failure codes), dispatches the engine's
// events, and owns the document model, the channel and, once loaded, the viewport; its modes,
// element selection, hover and insert gate live in editor_elements.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/base/logger.h"
#include "app/base/undo_manager.h"
#include "app/pdf/document.h"
#include "app/pdf/document_initial_params.h"
#include "app/pdf/editor_collaborators.h"
#include "app/pdf/element_registry.h"
#include "app/pdf/insert_session.h"
#include "app/pdf/mode.h"
#include "app/pdf/pdf_channel.h"
#include "app/pdf/viewport_state.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/widgets/focus_manager.h"

namespace vellora {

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

  // A later part of the session; until it exists this goes to the collaborators.
  ui::Future<void> commitFocusedFormField();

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
  bool openNewInsertSession(std::shared_ptr<InsertSession> session);
  InsertSession* currentInsertSession() const { return _currentInsertSession.get(); }
  // The session has processed its end: the editor forgets it.
  void closeInsertSession(const InsertSession& session);

  // The buckets of a new page.
  std::unique_ptr<Bucket> makeBucket(PDFPage& page, bool annotation);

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
  // Clears the engine's text selection.
  void clearTextSelection();
  static ui::Future<void> runSelect(Editor* self, std::shared_ptr<bool> alive, PDFElement* element);
  static ui::Future<void> connect(Editor* self, std::shared_ptr<bool> alive, ui::Json params);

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
  std::unique_ptr<BucketLoader> _bucketLoader;
  std::unique_ptr<AppLocalizations> _fallbackTexts;
  std::unique_ptr<StyleManager> _styleManager;
  std::unique_ptr<OutlineManager> _outlineManager;
  std::unique_ptr<FindManager> _findManager;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora

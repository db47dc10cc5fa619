// The editing session of one open document: it opens the document's engine connection, goes
// through loading (with the password exchange and its failure codes), dispatches the engine's
// events, and owns the document model, the channel and, once loaded, the viewport.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/base/logger.h"
#include "app/base/undo_manager.h"
#include "app/pdf/document.h"
#include "app/pdf/document_initial_params.h"
#include "app/pdf/editor_collaborators.h"
#include "app/pdf/pdf_channel.h"
#include "app/pdf/viewport_state.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/widgets/focus_manager.h"

namespace vellora {

class AppLocalizations;
class PDFViewport;

enum class EditorLoadPhase { none, loading, success, failed };

// A load failure the module did not expect; reported to the crash reporter.
class DocumentLoadingError : public MyException {
public:
  using MyException::MyException;
};

class Editor : public Logging {
public:
  static constexpr std::int64_t kNoPagesCode = -100;
  static constexpr std::int64_t kUnknownFailureCode = -2;

  Editor(DocumentInitialParams initialParams, std::shared_ptr<UndoManager> undoManager,
         EditorCollaborators collaborators = {});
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

  // Later parts of the session; until they exist these go to the collaborators.
  ui::Future<void> clearSelection();
  ui::Future<void> commitFocusedFormField();

private:
  void onLoadSuccess();
  void onLoadFailed(const std::string& error, std::int64_t code);
  void actOnFailure(const std::string& error, std::int64_t code);
  void onPasswordRequest();
  void onNavigateToDestination(const NativeMessage& message);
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
  std::unique_ptr<AppLocalizations> _fallbackTexts;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora

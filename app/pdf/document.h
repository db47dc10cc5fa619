// The module's model of one open PDF file: its URI, the engine's document id, the dirty and locked
// states, the pages laid out by the engine's "documentDimensions" events, and saving.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/logger.h"
#include "app/base/uri.h"
#include "app/message/native_message.h"
#include "app/pdf/document_initial_params.h"
#include "app/pdf/pdf_page.h"
#include "toolkit/base/change_notifier.h"

namespace vellora {

class Editor;

struct PageDimensions {
  std::int64_t pageId = 0;
  Rect rect;
};

struct DocumentDimensions {
  double width = 0;
  double height = 0;
  std::vector<PageDimensions> pages;

  // Missing numbers read as 0; entries that are no object or lack an integer "id" are skipped.
  static DocumentDimensions fromJSON(const ui::Json& event);
};

class Document : public Logging {
public:
  // Done with the reason it failed, or none; a failed step fails the save before anything is written.
  using PreSaveStep = std::function<ui::Future<std::optional<std::string>>()>;

  Document(DocumentInitialParams initialParams, Editor& editor, std::function<void()> onLoaded);
  ~Document() override;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  Editor& editor() const { return _editor; }
  const DocumentInitialParams& initialParams() const { return _initialParams; }
  const URI& uri() const { return _uri.value(); }
  ui::ValueNotifier<URI>& uriNotifier() { return _uri; }
  std::int64_t documentId() const { return _documentId; }
  bool dirty() const { return _dirty.value(); }
  ui::ValueNotifier<bool>& dirtyNotifier() { return _dirty; }
  bool locked() const { return _locked.value(); }
  ui::ValueNotifier<bool>& lockedNotifier() { return _locked; }
  ui::ValueNotifier<std::int64_t>& dimensionsVersion() { return _dimensionsVersion; }
  ui::ValueNotifier<std::int64_t>& annotationChanges() { return _annotationChanges; }
  const std::vector<std::shared_ptr<PDFPage>>& pages() const { return _pages; }
  const std::vector<PDFPage*>& shallowDirtyPages() const { return _shallowDirtyPages; }
  Size size() const { return {_width, _height}; }
  std::string fileName() const;
  std::string fileNameWithoutExtentsion() const;
  std::string toString() const { return uri().url; }

  // "documentDimensions" and the "/Document." events.
  void handleMessage(const NativeMessage& message);

  // Saves in place (only when dirty) or to `target`; true when the engine wrote the file.
  ui::Future<bool> save(std::optional<std::string> target = std::nullopt);
  ui::Future<void> saveShallowDirtyPages();
  ui::Future<bool> setPassword(std::string password);
  ui::Future<std::vector<PDFPage*>> getPagesWithAnnotations();

  // An alert with one OK button, when the window can show dialogs now; done when it is dismissed.
  ui::Future<void> showNotice(std::string id, std::string title, std::string message = {});

  void addPreSaveStep(PreSaveStep step) { _preSaveSteps.push_back(std::move(step)); }
  // A page's element list changed; annotation lists mark their page.
  void onBucketChanged(PDFPage& page, bool annotationBucket);
  void onOutlineDirty() { _dirty.setValue(true); }
  void updateInitialURI(URI uri);

private:
  void onDimensions(const NativeMessage& message);
  void updateDimensions(const DocumentDimensions& dimensions);
  ui::Future<void> refreshLocked();
  static ui::Future<bool> saveTo(Document* self, std::shared_ptr<bool> alive, std::optional<std::string> target);
  // Traces and reports a failed save, then tells the user with the reason, when there is one.
  ui::Future<void> saveFailed(const std::string& band, const std::string& reason);
  ui::Future<void> showSaveFailed(const std::string& reason);

  DocumentInitialParams _initialParams;
  std::function<void()> _onLoaded;
  ui::ValueNotifier<URI> _uri;
  std::int64_t _documentId = 0;
  ui::ValueNotifier<bool> _dirty{false};
  std::vector<PreSaveStep> _preSaveSteps;
  double _width = 0;
  double _height = 0;
  Editor& _editor;
  std::vector<std::shared_ptr<PDFPage>> _pages;
  std::vector<PDFPage*> _shallowDirtyPages;
  ui::ValueNotifier<std::int64_t> _dimensionsVersion{0};
  ui::ValueNotifier<bool> _locked{false};
  bool _annotatedPagesKnown = false;
  ui::ValueNotifier<std::int64_t> _annotationChanges{0};
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora

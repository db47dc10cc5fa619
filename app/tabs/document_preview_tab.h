// A read-only document tab: the document view of one file, loaded on first selection with the
// viewport it was saved with. It stands in the document-tab slot until the full workspace fills it.
#pragma once

#include <memory>
#include <string>

#include "app/tabs/document_tab.h"

namespace vellora {

class Editor;
class UndoManager;

class DocumentPreviewTab final : public DocumentTab {
public:
  // `state`: the tab's saved entry, or an empty map.
  DocumentPreviewTab(std::string url, ui::Json state);
  ~DocumentPreviewTab() override;
  static DocumentTabFactory factory();

  std::string url() const override { return _url; }
  std::string title() const override;
  ui::Json props() override;
  ui::WidgetRef contents() override;
  ui::Future<TabCloseDisposition> shouldClose() override;
  ui::Future<bool> willClose(TabCloseDisposition disposition) override;

  Editor& editor() { return *_editor; }

protected:
  ui::Future<void> loadImpl() override;

private:
  std::string _url;
  ui::Json _state;
  std::shared_ptr<UndoManager> _undoManager;
  std::unique_ptr<Editor> _editor;
};

}  // namespace vellora

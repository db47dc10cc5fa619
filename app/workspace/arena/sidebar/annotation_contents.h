// The annotations panel of the sidebar: every annotation of the document but links, page by page,
// following the editor's selection both ways, with a toolbar and a context menu that remove or copy
// the selected one and a command that exports them all as a summary file.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/workspace/arena/sidebar/sidebar_bound.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/future.h"

namespace vellora {

class Annotation;
class Document;
class PDFPage;

// The file name extension of an export format ("markdown" gives "md"); "" for an unknown one.
std::string formatExtentsion(const std::string& format);

// The panel's list: each page that has annotations other than links, in page order, followed by
// them. It syncs with the document whenever an annotation changes; a change during a sync makes
// one more sync once it ends. The markups' context snippets are loaded before a list is published.
class AnnotationProvider : public ui::ChangeNotifier {
public:
  // A page header when `annotation` is none.
  struct Item {
    PDFPage* page = nullptr;
    Annotation* annotation = nullptr;
  };

  explicit AnnotationProvider(Document& document);
  ~AnnotationProvider() override;
  AnnotationProvider(const AnnotationProvider&) = delete;
  AnnotationProvider& operator=(const AnnotationProvider&) = delete;

  const std::vector<Item>& items() const { return _items; }
  // The item's position, -1 when it is not listed.
  int getItemIndex(const Annotation* annotation) const;
  int getPageIndex(const PDFPage* page) const;
  bool hasAnnotations() const { return !_items.empty(); }
  // Syncs started (for tests and measurements).
  int syncs() const { return _syncs; }
  bool syncing() const { return _running; }

  void sync();
  void dispose();

private:
  static ui::Future<void> run(AnnotationProvider* self, std::shared_ptr<bool> alive);

  Document& _document;
  std::vector<Item> _items;
  bool _running = false;
  bool _pending = false;
  int _syncs = 0;
  ui::Subscription _changes;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class AnnotationContents final : public SidebarBoundWidget {
public:
  static constexpr std::chrono::milliseconds kTapDelay{100};
  static constexpr std::chrono::milliseconds kSelectionScroll{160};
  static constexpr std::chrono::milliseconds kPageScroll{120};
  static constexpr std::chrono::milliseconds kAlignDelay{300};
  // The progress dialog shows at least this long before the export runs.
  static constexpr std::chrono::milliseconds kExportDelay{600};

  explicit AnnotationContents(std::shared_ptr<Workspace> workspace, ui::Key key = {})
      : SidebarBoundWidget(std::move(workspace), SidebarTab::annotations, std::move(key)) {}
  std::unique_ptr<ui::StateBase> createState() const override;

  // A row by its item's position, and the export's progress spinner.
  static ui::Key rowKey(int index);
  static const ui::Key progressKey;
};

}  // namespace vellora

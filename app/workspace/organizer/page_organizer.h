// The page organizer of a document tab, shown instead of the document view while the workspace's
// organizer flag is set: the document's pages as a grid of tiles that the user reorders, turns,
// removes, adds to (blank pages, pages of other files, pasted PDFs), copies and extracts, and the
// whole arrangement sent to the engine in one request on Done. Cancel (or Escape) drops it.
#pragma once

#include "app/workspace/workspace_bound.h"
#include "toolkit/widgets/actions.h"

namespace vellora {

// The organizer's own commands; they are not application commands.
class PEAddPageIntent : public ui::Intent {};
class PEAppendFileIntent : public ui::Intent {};
class PERotateIntent : public ui::Intent {};
class PEExtractIntent : public ui::Intent {};
class PEExportImagesIntent : public ui::Intent {};
class PEDoneIntent : public ui::Intent {};

class PageOrganizer final : public WorkspaceBoundWidget {
public:
  // The grid, and each tile by its item's position in the grid ("organizer_page_<n>", from 0).
  static const ui::Key gridKey;
  static ui::Key tileKey(int position);
  // After a double click, the document goes to the page this long after the organizer closed.
  static constexpr ui::Duration kGoToPageDelay = std::chrono::milliseconds(100);

  using WorkspaceBoundWidget::WorkspaceBoundWidget;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora

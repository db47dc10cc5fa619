// The dialog that exports pages as images: format, resolution and which pages (all, the current
// one, those selected in the organizer or typed ranges); then a folder from the host's chooser, a
// progress bar while the pages are written, and the first file shown in the file manager, or an
// alert when a page could not be written. Closing it stops the export after the current page.
#pragma once

#include <vector>

#include "app/workspace/export/page_image_export.h"
#include "toolkit/base/future.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class Workspace;

struct ExportImagesDialogProps {
  Workspace* workspace = nullptr;   // outlives the dialog
  std::vector<ExportPage> selected;  // the organizer's pages with their turns; empty: none
  ui::Key key;
};

class ExportImagesDialog final : public ui::StatefulWidget {
public:
  static constexpr double kWidth = 480;
  static constexpr double kHeight = 420;
  static const ui::Key jpegKey, pngKey;
  static const ui::Key allPagesKey, currentPageKey, selectedPagesKey, rangeKey, rangeFieldKey;
  static const ui::Key exportKey, cancelKey, progressKey;
  // The radio button of 72, 150 or 300 dpi.
  static ui::Key resolutionKey(int dpi);

  explicit ExportImagesDialog(ExportImagesDialogProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const ExportImagesDialogProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// Opens the dialog over the navigator of `context` once the document has loaded; completes when the
// dialog has closed and the written files were shown or the failure reported.
ui::Future<void> showExportImagesDialog(const ui::BuildContext& context, Workspace& workspace,
                                        std::vector<ExportPage> selected = {});
// The same over the window's root view; nothing while the window has none.
ui::Future<void> showExportImagesDialog(Workspace& workspace, std::vector<ExportPage> selected = {});

}  // namespace vellora

// The Compress dialog of a document tab: the engine re-compresses the saved file at the chosen
// image quality into a temporary file, the dialog shows the size before and after, and Save moves
// the result over the document and reloads the tab, Save As moves it elsewhere. A modified document
// is offered for saving first; a file that cannot be written offers only Save As.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/base/future.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class AppLocalizations;
class Workspace;

struct CompressDialogProps {
  std::shared_ptr<Workspace> workspace;
  ui::Key key;
};

class CompressDialog final : public ui::StatefulWidget {
public:
  enum class Quality { low, medium, high };

  static constexpr double kWidth = 420;
  static constexpr double kHeight = 340;
  static const ui::Key inputSizeKey;
  static const ui::Key compressedSizeKey;
  static const ui::Key reductionKey;
  // The radio button of a quality.
  static ui::Key qualityKey(Quality quality);

  // What the engine gets as "quality".
  static double qualityFactor(Quality quality);
  // `calculating` while unknown, else the size in decimal KB or MB with one decimal.
  static std::string sizeText(std::optional<std::int64_t> bytes, const AppLocalizations& texts);
  // The saving in whole percent, rounded up and never below 0; "*" while a size is unknown.
  static std::string reductionText(std::optional<std::int64_t> input, std::optional<std::int64_t> compressed);

  explicit CompressDialog(CompressDialogProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const CompressDialogProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// Offers a modified document for saving, then shows the dialog over the navigator of `context`;
// done once shown, or when the user declined or the save failed.
ui::Future<void> showCompressDialog(const ui::BuildContext& context, Workspace& workspace);
// The same over the window's root view; nothing while the window has none.
ui::Future<void> showCompressDialog(Workspace& workspace);

}  // namespace vellora

// The home tools that rewrite every listed file on its own into the temporary folder, one file
// after another on the processing connection (compress, protect), and save the results over the
// inputs or into a folder. A tool supplies how one file is rewritten.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/home/home_tool_frame.h"

namespace vellora {

struct BatchItem : HomeFileItem {
  using HomeFileItem::HomeFileItem;
  std::string output;           // the result in the temporary folder; empty when there is none
  std::int64_t resultSize = -1;  // the result's length once written
  std::string failure;          // why the last run made no result; empty when it did
};
using BatchItemRef = std::shared_ptr<BatchItem>;

// How the rewriting of one file ended.
struct ItemOutcome {
  enum class Kind { done, failed, canceled };
  Kind kind = Kind::done;
  std::string failure;
  static ItemOutcome done() { return {}; }
  static ItemOutcome canceled() { return {.kind = Kind::canceled}; }
  static ItemOutcome failed(std::string why) { return {.kind = Kind::failed, .failure = std::move(why)}; }
};

// Where each result goes in a folder: the input's name, and "stem 2.pdf", "stem 3.pdf", ... for
// inputs whose names an earlier input of the same save took.
std::vector<std::string> distinctFileNames(const std::vector<std::string>& inputs);

class BatchToolState : public HomeModeState {
public:
  // The marks of a row: its result is there; its result carries a password.
  static ui::Key doneKey(int index) { return ui::ValueKey("HomeTool.done/" + std::to_string(index)); }
  static ui::Key lockKey(int index) { return ui::ValueKey("HomeTool.lock/" + std::to_string(index)); }
  // The item being rewritten, null between items.
  const BatchItem* currentItem() const { return _current.get(); }

protected:
  // `verbKey` names the work in the result dialog; `failureText` opens the message of a failed
  // item in the bottom bar.
  BatchToolState(std::string verbKey, std::string failureText)
      : _verbKey(std::move(verbKey)), _failureText(std::move(failureText)) {}

  // Writes the item's result to `item->output`.
  virtual ui::Future<ItemOutcome> processItem(BatchItemRef item) = 0;

  HomeFileItemRef createItem(std::string url) override { return std::make_shared<BatchItem>(std::move(url)); }
  void startImpl() override;
  ui::Future<void> saveImpl(std::optional<std::string> folder) override;
  double progress() const override;
  void discardResults() override;

  // The file list, headed as a batch.
  ui::WidgetRef buildBatchInputSection(ui::BuildContext& context, HomeRowBuilder rowBuilder);
  static constexpr ui::Color kDoneColor{0xFF43A047};
  // A mark that fades in over 800 ms when `shown`.
  static ui::WidgetRef fadingMark(const std::string& icon, ui::Color color, bool shown, ui::Key key = {});
  // The row's mark of a failed item (its reason as the tooltip), or `otherwise`.
  static ui::WidgetRef failureMarkOr(const HomeFileItemRef& item, ui::WidgetRef otherwise);

private:
  static ui::Future<void> run(BatchToolState* self, std::shared_ptr<bool> alive, std::uint64_t generation);
  static ui::Future<void> save(std::shared_ptr<bool> alive, std::vector<BatchItemRef> items,
                               std::optional<std::string> folder);
  bool runs(std::uint64_t generation) const { return running() && _generation == generation; }
  void failed(const BatchItemRef& item, const std::string& why);

  std::string _verbKey;
  std::string _failureText;
  BatchItemRef _current;
  std::vector<std::string> _written;  // every result of the current run, listed or not
  std::uint64_t _generation = 0;
};

}  // namespace vellora

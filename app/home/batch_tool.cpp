/*
 * Rewrites the listed files one after another into temporary files and later moves these to their
 * targets. startImpl() numbers each run, and run() checks that number and the running phase around
 * its wait, so a run that was canceled or replaced stops and removes its file. A finished run
 * hands over to finish(), whose dialog calls saveImpl(). BatchItem::output tells save() what is
 * still to move, while _written lets discardResults() delete files whose items have left the list.
 */
#include "app/home/batch_tool.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "app/base/file_util.h"
#include "app/base/logger.h"
#include "app/controls/shell_texts.h"
#include "app/home/tool_results.h"
#include "app/theme/svg_icon.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/tooltip.h"

namespace vellora {
namespace {

constexpr auto kMarkDuration = std::chrono::milliseconds(800);
const ui::Color kFailureColor{0xFFC62828};

// The unchecked cast holds because createItem() builds a BatchItem; a tool that overrides it must
// keep to that type.
BatchItemRef batchItem(const HomeFileItemRef& item) { return std::static_pointer_cast<BatchItem>(item); }

}  // namespace

std::vector<std::string> distinctFileNames(const std::vector<std::string>& inputs) {
  std::set<std::string> taken;
  std::vector<std::string> names;
  for (const std::string& input : inputs) {
    const std::filesystem::path path(input);
    std::string name = path.filename().string();
    // For "/a/x.pdf", "/b/x.pdf" and "/c/x 2.pdf" the names are "x.pdf", "x 2.pdf" and "x 2
    // 2.pdf": the third input finds its own name taken and gets a number after its full stem.
    for (int k = 2; taken.contains(name); ++k) {
      name = path.stem().string() + " " + std::to_string(k) + path.extension().string();
    }
    taken.insert(name);
    names.push_back(std::move(name));
  }
  return names;
}

void BatchToolState::startImpl() {
  for (const HomeFileItemRef& item : items()) batchItem(item)->failure.clear();
  ui::unawaited(run(this, alive(), ++_generation));
}

ui::Future<void> BatchToolState::run(BatchToolState* self, std::shared_ptr<bool> alive, std::uint64_t generation) {
  // A copy, which keeps the items alive through the waits below even if the run is canceled and
  // the list emptied meanwhile.
  const std::vector<HomeFileItemRef> items = self->items();
  for (const HomeFileItemRef& entry : items) {
    if (!*alive || !self->runs(generation)) co_return;
    BatchItemRef item = batchItem(entry);
    const std::string output = toolResults().newPath(".pdf");
    item->output = output;
    // Noted before the engine starts, so that discardResults() also finds a partly written file.
    self->_written.push_back(output);
    item->resultSize = -1;
    item->failure.clear();
    self->_current = item;
    self->redraw();
    ui::Future<ItemOutcome> turn = self->processItem(item);
    ItemOutcome outcome = co_await std::move(turn);
    // A run given up meanwhile (canceled, restarted, its page gone) keeps nothing it wrote.
    if (!*alive || !self->runs(generation)) {
      ToolResults::remove(output);
      co_return;
    }
    // Only after the check above: an outdated run must not clear the item that a newer run has set
    // here.
    self->_current.reset();
    std::error_code ec;
    const auto size = std::filesystem::file_size(output, ec);
    // The engine's success counts only if the file's size can be read; otherwise the item fails
    // like any other.
    if (outcome.kind == ItemOutcome::Kind::done && ec) outcome = ItemOutcome::failed("the engine wrote no file");
    if (outcome.kind != ItemOutcome::Kind::done) {
      ToolResults::remove(output);
      item->output.clear();
      // A task the engine ended by itself ends the run as well, instead of leaving it waiting.
      if (outcome.kind == ItemOutcome::Kind::failed) self->failed(item, outcome.failure);
      else self->setPhase(ModulePhase::none);
      co_return;
    }
    item->resultSize = static_cast<std::int64_t>(size);
    item->done = true;
    self->redraw();
  }
  if (!*alive || !self->runs(generation)) co_return;
  const std::string message = shellText(&self->context(), "successfully") + " " + shellText(&self->context(), self->_verbKey) +
                              " " + std::to_string(items.size()) + " " + shellText(&self->context(), "files") + "!";
  ui::unawaited(self->finish({.canReplaceOriginals = true, .savesToFolder = true, .message = message}));
}

void BatchToolState::failed(const BatchItemRef& item, const std::string& why) {
  // failRun() discards the run's results but leaves this text, which failureMarkOr() shows as the
  // row's tooltip.
  item->failure = why;
  // The log gets the path in its private form only.
  failRun("[HomeTool] " + _verbKey + " of " + redactPath(item->url) + " failed: " + why,
          _failureText + " " + std::filesystem::path(item->url).filename().string() + ": " + why);
}

ui::Future<void> BatchToolState::saveImpl(std::optional<std::string> folder) {
  std::vector<BatchItemRef> items;
  for (const HomeFileItemRef& item : this->items()) items.push_back(batchItem(item));
  return save(alive(), std::move(items), std::move(folder));
}

ui::Future<void> BatchToolState::save(std::shared_ptr<bool> alive, std::vector<BatchItemRef> items,
                                      std::optional<std::string> folder) {
  std::vector<std::filesystem::path> targets;
  if (folder) {
    std::filesystem::create_directories(*folder);
    std::vector<std::string> inputs;
    for (const BatchItemRef& item : items) inputs.push_back(item->url);
    // The names come back in input order, one per item, so targets[i] belongs to items[i]. Items
    // already moved are named too, so that a retry arrives at the same names.
    for (const std::string& name : distinctFileNames(inputs)) targets.push_back(std::filesystem::path(*folder) / name);
  } else {
    for (const BatchItemRef& item : items) targets.push_back(item->url);
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A save tried again after a failure moves only what is still to move.
    if (items[i]->output.empty()) continue;
    ui::Future<void> moved = moveFile(items[i]->output, targets[i]);
    co_await std::move(moved);
    if (!*alive) co_return;
    items[i]->output.clear();
  }
}

double BatchToolState::progress() const {
  const std::vector<HomeFileItemRef>& list = items();
  // An empty list would divide zero by zero. Otherwise one of four items done gives 0.25.
  if (list.empty()) return 0;
  const auto done = std::count_if(list.begin(), list.end(), [](const HomeFileItemRef& item) { return item->done; });
  return static_cast<double>(done) / static_cast<double>(list.size());
}

void BatchToolState::discardResults() {
  _current.reset();
  // Also the results of items no longer listed; a result saved meanwhile is gone already.
  for (const std::string& output : _written) ToolResults::remove(output);
  _written.clear();
  for (const HomeFileItemRef& item : items()) batchItem(item)->output.clear();
}

ui::WidgetRef BatchToolState::buildBatchInputSection(ui::BuildContext& context, HomeRowBuilder rowBuilder) {
  std::string label = shellText(&context, "batch");
  // tolower() is undefined for most negative values, which bytes above 127 become where char is
  // signed.
  for (char& c : label) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return buildInputSection(context, std::move(rowBuilder), {.subLabel = std::move(label)});
}

ui::WidgetRef BatchToolState::fadingMark(const std::string& icon, ui::Color color, bool shown, ui::Key key) {
  return ui::AnimatedOpacity({.opacity = shown ? 1.0 : 0.0,
                              .duration = kMarkDuration,
                              .child = SimpleSVGIcon(icon, 16, color),
                              .key = std::move(key)});
}

ui::WidgetRef BatchToolState::failureMarkOr(const HomeFileItemRef& item, ui::WidgetRef otherwise) {
  // The conditional yields a string of its own, whose life the reference extends; without an item
  // it is empty and `otherwise` is shown.
  const std::string& failure = item ? batchItem(item)->failure : std::string();
  if (failure.empty()) return otherwise;
  return ui::Tooltip({.message = failure, .child = SimpleSVGIcon("alert-triangle", 16, kFailureColor)});
}

}  // namespace vellora

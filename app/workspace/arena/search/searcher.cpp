/*
 * Keeps one search going between the query field, the find manager and the rows shown in the pad.
 * start() resets the rows, launches the search and brings the pad up; the manager's notifications
 * then run sync(), which adds rows only for hits it has not seen yet. Stepping and selecting are
 * passed on to the manager, and its selection is read back when asked for. init() has to come
 * first: until then a search, a step or a selection does nothing.
 */
#include "app/workspace/arena/search/searcher.h"

#include <algorithm>

#include "app/base/logger.h"
#include "app/base/string_ex.h"
#include "app/trace/tracer.h"
#include "app/workspace/arena/search/search_history.h"
#include "toolkit/services/logical_keys.h"

namespace vellora {

Searcher::Searcher(SearcherHooks hooks)
    : _hooks(std::move(hooks)),
      _focusNode(std::make_unique<ui::FocusNode>()),
      _textController(std::make_unique<ui::TextEditingController>()) {
  _focusNode->debugLabel = "Searcher";
}

Searcher::~Searcher() {
  // The callbacks capture this object, so they are detached before its members go.
  _managerSubscription.cancel();
  _selectedSubscription.cancel();
  _focusSubscription.cancel();
  _focusNode->onKeyEvent = nullptr;
}

void Searcher::init(FindManager& manager) {
  // A second call is ignored, so the first manager stays and the listeners are attached once.
  if (_manager) return;
  _manager = &manager;
  _managerSubscription = manager.listen([this] { sync(); });
  _selectedSubscription = manager.selected().listen([this] {
    if (onSelectedChanged) onSelectedChanged();
  });
  _focusNode->onKeyEvent = [this](ui::FocusNode&, const ui::KeyEvent& event) { return onKey(event); };
  _focusSubscription = _focusNode->listen([this] {
    const int length = static_cast<int>(_textController->value().text.size());
    _textController->setSelection({0, length});
  });
}

bool Searcher::visible() const { return _visible && (!_hooks.loaded || _hooks.loaded()); }

void Searcher::setVisible(bool visible) {
  if (visible == _visible) return;
  _visible = visible;
  notifyListeners();
  if (!this->visible()) TRACE_EVENT("find_hide");
}

void Searcher::setWidth(double width) {
  // A width out of range is ignored, not clamped: 170 changes nothing, 185 hides the pad and
  // resets the width to 220, 300 is kept.
  if (width < kMinWidth || width > kMaxWidth) return;
  _width = width;
  if (width < kHideWidth) {
    _visible = false;
    _width = kDefaultWidth;
  }
  notifyListeners();
}

void Searcher::focusFindTextField() {
  _focusNode->requestFocus();
  const int length = static_cast<int>(_textController->value().text.size());
  _textController->setSelection({0, length});
}

void Searcher::start(const std::string& text) {
  const std::string query = trimmed(text);
  if (query.empty()) {
    Logger::warn("search text is empty");
    return;
  }
  if (!_manager) return;
  if (onStart) onStart(query);
  TRACE_EVENT("find_start");
  // These three are reset together: _synced counts the results already turned into rows, so an old
  // count would make sync() skip hits of the new search.
  _items.clear();
  _pages.clear();
  _synced = 0;
  _manager->find(query);
  show();
  _textController->setText(query);
  focusFindTextField();
  ui::unawaited(searchHistoryManager().add(query));
}

void Searcher::close() {
  if (_manager) _manager->stop();
  _textController->setText("");
  hide();
  _focusNode->unfocus();
  if (_hooks.focusDocument) _hooks.focusDocument();
}

void Searcher::select(const FindResultItem& hit) {
  if (_manager) _manager->select(hit);
}

void Searcher::forward() {
  if (_manager) _manager->forward();
}

void Searcher::backward() {
  if (_manager) _manager->backward();
}

std::int64_t Searcher::selectedResultIndex() const {
  if (!_manager) return 0;
  const auto& selected = _manager->selected().value();
  return selected ? selected->index : 0;
}

int Searcher::currentItemIndex() const {
  if (!_manager) return -1;
  const auto& selected = _manager->selected().value();
  if (!selected) return -1;
  for (std::size_t i = 0; i < _items.size(); ++i) {
    // Header rows hold a plain page number, for which get_if gives null, so only hits are
    // compared.
    const auto* hit = std::get_if<FindResultItem>(&_items[i]);
    if (hit && hit->index == selected->index) return static_cast<int>(i);
  }
  return -1;
}

ui::KeyEventResult Searcher::onKey(const ui::KeyEvent& event) {
  if (!event.isDownOrRepeat()) return ui::KeyEventResult::ignored;
  const ui::LogicalKeyboardKey& key = event.logicalKey;
  if (key == ui::LogicalKeyboardKey::escape || key == ui::LogicalKeyboardKey::tab) {
    close();
  } else if (key == ui::LogicalKeyboardKey::enter) {
    start(_textController->text());
  } else if (key == ui::LogicalKeyboardKey::arrowDown) {
    forward();
  } else if (key == ui::LogicalKeyboardKey::arrowUp) {
    backward();
  } else {
    return ui::KeyEventResult::ignored;
  }
  return ui::KeyEventResult::handled;
}

// The engine appends hits in its order; a new search starts from an empty list.
void Searcher::sync() {
  const std::vector<FindResultItem>& results = _manager->results();
  if (results.size() < _synced) {
    _items.clear();
    _pages.clear();
    _synced = 0;
  }
  for (; _synced < results.size(); ++_synced) {
    const FindResultItem& hit = results[_synced];
    // Hits on pages 0, 0, 2 become the rows 0, hit, hit, 2, hit; _pages remembers which pages
    // already have their header.
    if (std::find(_pages.begin(), _pages.end(), hit.pageIndex) == _pages.end()) {
      _pages.push_back(hit.pageIndex);
      _items.emplace_back(hit.pageIndex);
    }
    _items.emplace_back(hit);
  }
  notifyListeners();
}

}  // namespace vellora

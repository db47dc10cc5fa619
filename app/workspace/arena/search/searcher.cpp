#include "app/workspace/arena/search/searcher.h"

#include "app/base/logger.h"
#include "app/base/string_ex.h"
#include "app/trace/tracer.h"
#include "app/workspace/arena/search/search_history.h"

namespace vellora {

Searcher::Searcher()
    : _focusNode(std::make_unique<ui::FocusNode>()), _textController(std::make_unique<ui::TextEditingController>()) {
  _focusNode->debugLabel = "Searcher";
}

Searcher::~Searcher() = default;

void Searcher::init() { _initialized = true; }

void Searcher::show() {
  if (_visible) return;
  _visible = true;
  ++_showCount;
  notifyListeners();
}

void Searcher::focusFindTextField() {
  show();
  const int length = static_cast<int>(_textController->value().text.size());
  _textController->setSelection({0, length});
  _focusNode->requestFocus();
}

void Searcher::start(const std::string& text) {
  const std::string query = trimmed(text);
  if (query.empty()) {
    Logger::warn("search text is empty");
    return;
  }
  if (onStart) onStart(query);
  TRACE_EVENT("find_start");
  show();
  _textController->setText(query);
  focusFindTextField();
  searchHistoryManager().add(query);
}

void Searcher::close() {
  _textController->setText("");
  if (_visible) {
    _visible = false;
    TRACE_EVENT("find_hide");
    notifyListeners();
  }
  _focusNode->unfocus();
  if (focusDocument) focusDocument();
}

}  // namespace vellora

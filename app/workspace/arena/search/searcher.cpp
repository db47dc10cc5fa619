#include "app/workspace/arena/search/searcher.h"

namespace vellora {

Searcher::Searcher()
    : _focusNode(std::make_unique<ui::FocusNode>()), _textController(std::make_unique<ui::TextEditingController>()) {
  _focusNode->debugLabel = "Searcher";
}

Searcher::~Searcher() = default;

void Searcher::init() { _initialized = true; }

void Searcher::focusFindTextField() {
  if (!_visible) {
    _visible = true;
    ++_showCount;
    notifyListeners();
  }
  const int length = static_cast<int>(_textController->value().text.size());
  _textController->setSelection({0, length});
  _focusNode->requestFocus();
}

}  // namespace vellora

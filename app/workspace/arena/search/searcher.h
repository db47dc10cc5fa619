// The search state of one document tab: whether the find pad shows, its width, and the query
// field's focus and text. The find pad and the engine's search fill in the rest.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/base/change_notifier.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/focus_manager.h"

namespace vellora {

class Searcher : public ui::ChangeNotifier {
public:
  static constexpr double kDefaultWidth = 220;

  Searcher();
  ~Searcher() override;

  // Once, when the tab's document starts loading.
  void init();
  bool initialized() const { return _initialized; }
  bool visible() const { return _visible; }
  double width() const { return _width; }
  int showCount() const { return _showCount; }
  ui::FocusNode& focusNode() { return *_focusNode; }
  ui::TextEditingController& textController() { return *_textController; }

  // Shows the pad, focuses the query field and selects its text.
  void focusFindTextField();
  // Searches for `text` trimmed (an empty one is ignored with a warning): shows the pad with the
  // text selected in the focused field and records the query in the search history.
  void start(const std::string& text);
  // Ends the search: clears the query, hides the pad and gives the focus back to the document.
  void close();

  // Set by the find pad: runs the document's find for the query.
  std::function<void(const std::string& query)> onStart;
  // Set by the document view: takes the keyboard focus.
  std::function<void()> focusDocument;

private:
  void show();

  bool _initialized = false;
  bool _visible = false;
  double _width = kDefaultWidth;
  int _showCount = 0;
  std::unique_ptr<ui::FocusNode> _focusNode;
  std::unique_ptr<ui::TextEditingController> _textController;
};

}  // namespace vellora

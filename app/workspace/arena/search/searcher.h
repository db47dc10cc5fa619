// The search state of one document tab: the query field's focus and text, whether the find pad
// shows and how wide, and the engine's hits flattened for the pad's list, each page's number
// before its first hit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/pdf/find_manager.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/subscription.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/focus_manager.h"

namespace vellora {

// A row of the pad's list: a 0-based page index (its header) or a hit on that page.
using SearchItem = std::variant<std::int64_t, FindResultItem>;

struct SearcherHooks {
  // Whether the tab's own load step has completed; the pad shows only then.
  std::function<bool()> loaded;
  // Gives the keyboard focus to the document.
  std::function<void()> focusDocument;
};

class Searcher : public ui::ChangeNotifier {
public:
  static constexpr double kDefaultWidth = 220;
  static constexpr double kMinWidth = 180;
  static constexpr double kMaxWidth = 400;
  // Narrower than this by dragging hides the pad.
  static constexpr double kHideWidth = 188;

  explicit Searcher(SearcherHooks hooks = {});
  ~Searcher() override;

  // Once, when the tab's document starts loading (its find manager comes with the load): follows
  // the engine's hits and selection and takes the query field's keys. Until then there is nothing
  // to search in.
  void init(FindManager& manager);
  bool initialized() const { return _manager != nullptr; }

  bool visible() const;
  void setVisible(bool visible);
  void show() { setVisible(true); }
  bool hide() {
    setVisible(false);
    return false;
  }
  double width() const { return _width; }
  void setWidth(double width);
  ui::FocusNode& focusNode() { return *_focusNode; }
  ui::TextEditingController& textController() { return *_textController; }

  // Focuses the query field with its whole text selected.
  void focusFindTextField();
  // Searches for `text` trimmed (an empty one is ignored with a warning): a fresh list, the pad
  // shown, the text selected in the focused field, the query first in the search history.
  void start(const std::string& text);
  // Ends the search: stops the engine, clears the query, hides the pad and gives the focus back to
  // the document. The hits stay listed until the next search.
  void close();

  void select(const FindResultItem& hit);
  void forward();
  void backward();
  std::size_t resultCount() const { return _manager ? _manager->length() : 0; }
  double progress() const { return _manager ? _manager->progress() : 0; }
  bool inProgress() const { return _manager && _manager->running(); }
  // The selected hit's index, 0 while none is selected.
  std::int64_t selectedResultIndex() const;
  const std::vector<SearchItem>& items() const { return _items; }
  // The selected hit's row in items, -1 when none.
  int currentItemIndex() const;

  // The key handler of the query field.
  ui::KeyEventResult onKey(const ui::KeyEvent& event);

  // Set by the find pad: at every search start (with the trimmed query), and when the selected hit
  // changes.
  std::function<void(const std::string& query)> onStart;
  std::function<void()> onSelectedChanged;

private:
  void sync();

  FindManager* _manager = nullptr;
  SearcherHooks _hooks;
  bool _visible = false;
  double _width = kDefaultWidth;
  std::vector<SearchItem> _items;
  std::vector<std::int64_t> _pages;
  std::size_t _synced = 0;
  std::unique_ptr<ui::FocusNode> _focusNode;
  std::unique_ptr<ui::TextEditingController> _textController;
  ui::Subscription _managerSubscription, _selectedSubscription, _focusSubscription;
};

}  // namespace vellora

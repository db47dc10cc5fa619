// One tab of a window: the home tab (app/home/home_tab.h) or a document tab (document_tab.h).
// The window's tab model holds the tabs, asks them to close, and saves their entries; a tab
// notifies its listeners when it is selected, unselected, agrees to close or changes itself.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/base/logger.h"
#include "app/storage/load_once.h"
#include "toolkit/base/future.h"
#include "toolkit/base/json.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

enum class TabCloseDisposition { cancel, save, discardChanges };

class TabData;

// What a tab asks of the list that holds it (the window's tab model).
class TabList {
public:
  virtual ~TabList() = default;
  virtual bool isSelectedTab(const TabData& tab) const = 0;
  // Among the carried-out items of the list (not while its own insertion is still animated).
  virtual bool isCarriedOutTab(const TabData& tab) const = 0;
  virtual bool isLastTab(const TabData& tab) const = 0;
  virtual void _tabDidFinishDisposing(TabData& tab) = 0;
  // Puts `replacement` in the place of `tab`, which closes without saving; false when the list
  // cannot (then nothing changes).
  virtual bool _replaceTab(TabData& tab, std::shared_ptr<TabData> replacement) {
    (void)tab;
    (void)replacement;
    return false;
  }
};

class TabData : public LoadOnce, public Logging, public std::enable_shared_from_this<TabData> {
public:
  TabData();
  ~TabData() override;

  // Whether and how the tab may close. By default it agrees to `save` and reports itself
  // disposed on a later turn.
  virtual ui::Future<TabCloseDisposition> shouldClose();
  // Carries out `disposition`; false keeps the tab open.
  virtual ui::Future<bool> willClose(TabCloseDisposition disposition);
  // The tab's own entries in the saved tab list ("type" and "selected" are added by the model).
  virtual ui::Json props() = 0;
  virtual std::string title() const = 0;
  // "home" or "workspace".
  virtual std::string type() const = 0;
  // The tab's body in the tab contents area; built once, when the tab is first shown.
  virtual ui::WidgetRef contents() = 0;
  // "[type][title] P#page", and " closed" once closed.
  virtual std::string toString() const;

  bool selected() const { return _list && _list->isSelectedTab(*this); }
  bool closed() const { return !_list || !_list->isCarriedOutTab(*this); }
  bool isLast() const { return _list && _list->isLastTab(*this); }
  // The page the tab contents keep this tab's body under; set once, when first shown.
  std::optional<int> contentsPage;

  // Reports to the tab model, on a later turn, that the tab has released what it held.
  void didFinishDisposing();
  // Asks the list to put `replacement` in this tab's place; false (with a warning) when it did not.
  bool replaceWith(std::shared_ptr<TabData> replacement);

  // Called by the tab model.
  void _attach(TabList* list) { _list = list; }
  virtual void _didSelect();
  void _didUnselect();
  ui::Future<bool> _willClose(TabCloseDisposition disposition);

protected:
  ui::Future<void> loadImpl() override;

private:
  TabList* _list = nullptr;
};

using TabRef = std::shared_ptr<TabData>;

std::string toString(TabCloseDisposition disposition);

}  // namespace vellora

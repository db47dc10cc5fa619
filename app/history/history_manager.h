// The window's recently opened files, backed by the system's recent-documents list that the host
// keeps: loaded on first demand, a file moves to the front whenever a document tab opens it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/window_collaborators.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/future.h"
#include "toolkit/base/json.h"
#include "toolkit/base/subscription.h"

namespace vellora {

class Channel;

struct HistoryItem {
  std::string url;  // a plain file path

  // None (reported) unless "url" is a text and "visitedAt" an integer.
  static std::optional<HistoryItem> fromJSON(const ui::Json& map);
  // The path's last component, trailing slashes ignored.
  std::string name() const;
  friend bool operator==(const HistoryItem&, const HistoryItem&) = default;
};

class HistoryManager : public ui::ChangeNotifier {
public:
  HistoryManager(Channel& channel, WindowTabModel* tabModel);

  // The manager's own list, most recent first; loaded from the host once.
  ui::Future<std::vector<HistoryItem>*> all();
  void add(const std::string& url);
  void clear();

  const std::vector<HistoryItem>& items() const { return _items; }

private:
  static ui::Future<void> load(HistoryManager* self, std::shared_ptr<bool> alive);
  static ui::Future<std::vector<HistoryItem>*> waitAndAnswer(HistoryManager* self, ui::Future<void> load);

  Channel& _channel;
  std::vector<HistoryItem> _items;
  bool _loaded = false;
  std::optional<ui::Future<void>> _loading;
  ui::Subscription _tabEvents;
};

}  // namespace vellora

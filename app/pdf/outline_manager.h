// The document's bookmarks: loaded from the engine when first needed, edited in the outline view,
// written back whole just before the document is saved.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pdf/viewport.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/future.h"
#include "toolkit/base/json.h"

namespace vellora {

class Editor;

std::string destinationText(const Destination& destination);

struct OutlineItem {
  std::string title;
  std::optional<Destination> destination;
  std::vector<std::shared_ptr<OutlineItem>> children;

  // Title and destination, no children.
  static std::shared_ptr<OutlineItem> clone(const OutlineItem& other) {
    return std::make_shared<OutlineItem>(OutlineItem{other.title, other.destination, {}});
  }
  std::string toString() const;
};

using OutlineItemPtr = std::shared_ptr<OutlineItem>;

class OutlineManager : public ui::ChangeNotifier {
public:
  explicit OutlineManager(Editor& editor);
  ~OutlineManager() override;

  bool loaded() const { return _loaded; }
  bool loading() const { return _loading; }
  bool dirty() const { return _dirty; }
  const OutlineItem& root() const { return _root; }
  const OutlineItemPtr& editedRoot() const { return _editedRoot; }

  ui::Future<void> ensureLoaded();
  // The outline view's node factory: a clone of `source`, else a new item ("Untitled" without title).
  OutlineItemPtr createNode(const OutlineItem* parent, const std::string& title, const OutlineItem* source,
                            std::optional<Destination> destination) const;
  // The outline view reports an edit of its tree.
  void onOutlineViewDirty(OutlineItemPtr rootNode);

  // The engine's outline JSON of the items.
  static ui::Json encode(const std::vector<OutlineItemPtr>& items);

private:
  static ui::Future<void> load(OutlineManager* self, std::shared_ptr<bool> alive);
  static ui::Future<std::optional<std::string>> willSave(OutlineManager* self, std::shared_ptr<bool> alive);
  OutlineItemPtr decode(const ui::Json& entry, std::size_t pageCount) const;
  void onLoadPhase();

  Editor& _editor;
  bool _loaded = false;
  bool _loading = false;
  bool _loadRequested = false;
  bool _hookAdded = false;
  OutlineItem _root{"<ROOT>", std::nullopt, {}};
  OutlineItemPtr _editedRoot;
  bool _dirty = false;
  std::optional<ui::Future<void>> _inFlight;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora

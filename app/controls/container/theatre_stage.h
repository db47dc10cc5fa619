// The stage of a container view: a layer over the list that draws moving copies of rows while an
// insertion, a deletion or a reorder animates, so that the real rows can stay invisible meanwhile.
// The simple stage serves lists and grids; trees get their own stage.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/logger.h"
#include "app/controls/container/theatre_controller_base.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/base/future.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class Theatre;

namespace theatre {

// `frame1`: the model changed and the copies stand at their old places; `frame2`: the new places
// are measured; `frame3`: the copies move there.
enum class Phase { none, frame1, frame2, frame3 };
std::string toString(Phase phase);

struct ShiftedItemData {
  ItemRef item;
  int index = 0;
  ui::Rect fromRect;
  std::optional<ui::Rect> toRect;  // in the stage's coordinates, like fromRect
  // "[index][key] from --> to"
  std::string toString() const;
};

// The gap that opens for an inserted row or closes over a deleted one.
struct DrawerSession {
  ItemList items;
  ui::WidgetRef view;
  std::optional<ui::Rect> fromRect;
  std::optional<ui::Rect> toRect;
  // The neighbour whose edge the gap opens from or closes to.
  std::optional<Position> sibling;

  void initSibling(const TheatreControllerBase& controller);
  // A line along the sibling's near edge; the first call sets fromRect, later ones toRect.
  void initRectFromSibling(const TheatreControllerBase& controller, bool vertical);
  std::string toString() const;
};

}  // namespace theatre

class StageWidget final : public ui::StatefulWidget {
public:
  StageWidget(Theatre& theatre, ui::Key key) : StatefulWidget(std::move(key)), theatre(&theatre) {}
  Theatre* const theatre;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class Stage : public ui::State<StageWidget>, public Logging {
public:
  using Phase = theatre::Phase;

  // The stage that fits the theatre's controller.
  static std::unique_ptr<Stage> create(Theatre& theatre);
  ~Stage() override;

  // The controller's single edits, after it has made the view build every row.
  virtual void insert(std::optional<theatre::Position> position, theatre::ItemList items) = 0;
  virtual void deleteItems(theatre::ItemList items) = 0;
  virtual void reorder(theatre::Position position, theatre::ItemList items, theatre::ItemList appendItems) = 0;
  // Vetoes (none) a drop position that would move nothing.
  virtual std::optional<theatre::Position> onDragUpdate(ui::Offset point, std::optional<theatre::Position> position,
                                                         const theatre::ItemList& draggedItems) = 0;

  Phase phase() const { return _phase; }
  bool isItemAnimated(const theatre::Item& item) const;
  const std::vector<theatre::ShiftedItemData>& shiftedItems() const { return _shiftedItems; }
  const std::optional<theatre::DrawerSession>& insertSession() const { return _insertSession; }
  const std::optional<theatre::DrawerSession>& deleteSession() const { return _deleteSession; }
  // Zero before the first layout.
  ui::Size size() const;
  bool vertical() const;
  // A point in window coordinates, in the stage's.
  ui::Offset fromGlobal(ui::Offset point) const;
  void scheduleAnimationEnd(ui::Duration duration);

protected:
  void initState() override;
  void dispose() override;
  ui::WidgetRef build(ui::BuildContext& context) override;

  Theatre& theatre() const { return *widget().theatre; }
  TheatreControllerBase& controller() const;
  const theatre::ItemList& items() const;
  ui::WidgetRef buildItem(const theatre::Item& item);
  void onAnimationEnd();
  // For an operation that reaches a stage that has left the tree: the model still changes.
  void landWithoutAnimation(const std::function<void()>& change);
  // Runs `fn` after the next frame while this stage is still mounted.
  void afterFrame(std::function<void()> fn);

  Phase _phase = Phase::none;
  std::optional<theatre::DrawerSession> _insertSession;
  std::optional<theatre::DrawerSession> _deleteSession;
  std::vector<theatre::ShiftedItemData> _shiftedItems;
  std::optional<ui::TimerId> _endTimer;
  std::vector<ui::WidgetRef> _children;

private:
  ui::WidgetRef buildDrawer();
};

// The stage of lists and grids: one row at a time opens or closes, and the rows between the old
// and the new place of a reordered row slide.
class SimpleStage final : public Stage {
public:
  void insert(std::optional<theatre::Position> position, theatre::ItemList items) override;
  void deleteItems(theatre::ItemList items) override;
  void reorder(theatre::Position position, theatre::ItemList items, theatre::ItemList appendItems) override;
  std::optional<theatre::Position> onDragUpdate(ui::Offset point, std::optional<theatre::Position> position,
                                                 const theatre::ItemList& draggedItems) override;

private:
  void perform(const theatre::ItemList& changedItems, const theatre::ItemList& candidates,
               const std::function<void()>& change);
  void collectShiftedItems(const theatre::ItemList& candidates);
  void measureEndRects();
};

// The stage of a tree (the outline): a whole run of rows (a node with its shown descendants)
// opens, closes or moves as one block. The block's copies stand in a column measured offstage, and
// the rows after it slide by the block's height, worked out from measured heights rather than
// measured again after the change. Insertions and deletions are refused while it plays; moves are
// not.
class TreeStage final : public Stage {
public:
  void insert(std::optional<theatre::Position> position, theatre::ItemList items) override;
  void deleteItems(theatre::ItemList items) override;
  void reorder(theatre::Position position, theatre::ItemList items, theatre::ItemList appendItems) override;
  // Moves a drop between rows of different depth to where the pointer's x says, and vetoes drops
  // that would leave the dragged run where it is.
  std::optional<theatre::Position> onDragUpdate(ui::Offset point, std::optional<theatre::Position> position,
                                                 const theatre::ItemList& draggedItems) override;
  // The left edge of the row's indented content, in window coordinates; none when not built.
  std::optional<double> indentOf(int index) const;

private:
  ui::Future<void> playInsert(std::optional<theatre::Position> position, theatre::ItemList items);
  ui::Future<void> playDelete(theatre::ItemList items);
  ui::Future<void> playReorder(theatre::Position position, theatre::ItemList items, theatre::ItemList appendItems);
  // A column of copies of the rows, as wide as the stage.
  ui::WidgetRef columnOf(const theatre::ItemList& items);
  // The heights of the rows' copies, each laid out as wide as the stage.
  ui::Future<std::vector<double>> measureRows(theatre::ItemList items);
  void scheduleFrames();
};

}  // namespace vellora

// Menus of items anchored to a control (the tools menu, the view options, the language list, the
// font sizes, the search history): a route named "popupmenu/" + a name whose card unfolds from
// the top and shows its items one after another. Choosing an item closes it with the item's value.
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/base/future.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/text_direction.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/routes.h"

namespace vellora {

enum class MyPopupMenuPositionAlignment { bottomCenter, bottomRight, rightCenter };
std::string toString(MyPopupMenuPositionAlignment alignment);

// Distances of the menu's corner from the window's left, top, right and bottom edges.
struct MenuPosition {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const MenuPosition&) const = default;
};

struct PositionSettings {
  std::optional<MenuPosition> position;
  ui::Rect anchor;  // window coordinates
  std::optional<MyPopupMenuPositionAlignment> alignment;
  ui::Offset offset;  // always zero
  bool operator==(const PositionSettings&) const = default;
};

// Where a menu of `child` size goes in `space`: at an explicit position, kept 8 inside every
// edge (growing toward the nearer edge), or beside the anchor as aligned, kept 4 from the left and
// 8 from the right edge.
ui::Offset popupMenuPosition(ui::Size space, ui::Size child, const PositionSettings& settings,
                             ui::TextDirection direction = ui::TextDirection::ltr);

// The unfolding of a menu of `count` items at transition value `t`.
struct MenuUnfolding {
  int count;
  double unit() const { return 1.0 / (count + 1.5); }
  double widthFactor(double t) const;
  double heightFactor(double t) const;
  double itemOpacity(int index, double t) const;
};

class MyPopupMenuEntry : public ui::StatefulWidget {
public:
  using StatefulWidget::StatefulWidget;
  virtual double height() const = 0;
};
using MyPopupMenuEntryRef = std::shared_ptr<const MyPopupMenuEntry>;

struct MyPopupMenuItemProps {
  ui::WidgetRef child;
  std::any value;                // what choosing it yields
  std::optional<bool> checked;   // none: no check column
  bool enabled = true;
  ui::IntentRef intent;          // run when chosen; its shortcut is shown
  ui::Key key;
};

class MyPopupMenuItem final : public MyPopupMenuEntry {
public:
  static constexpr double kHeight = 32;
  static constexpr double kHorizontalPadding = 4;
  static constexpr double kCheckGap = 6;
  static constexpr ui::Duration kStyleDuration = std::chrono::milliseconds(200);  // hover in and out

  explicit MyPopupMenuItem(MyPopupMenuItemProps p) : MyPopupMenuEntry(p.key), props(std::move(p)) {}
  const MyPopupMenuItemProps props;
  double height() const override { return kHeight; }
  std::unique_ptr<ui::StateBase> createState() const override;
};

class MyPopupMenuItemState final : public ui::State<MyPopupMenuItem> {
public:
  bool hovered() const { return _hovered; }
  // Runs the item's intent, then closes the menu with the item's value.
  void handleTap();

protected:
  ui::WidgetRef build(ui::BuildContext& context) override;

private:
  bool _hovered = false;
};

class MyPopupMenuDivider final : public MyPopupMenuEntry {
public:
  explicit MyPopupMenuDivider(double height = 16, ui::Key key = {}) : MyPopupMenuEntry(std::move(key)), _height(height) {}
  double height() const override { return _height; }
  std::unique_ptr<ui::StateBase> createState() const override;

private:
  double _height;
};

struct MyPopupMenuOptions {
  std::optional<ui::Color> color;
  std::optional<double> elevation;
  std::optional<MenuPosition> position;
  std::optional<MyPopupMenuPositionAlignment> positionAlignment;
};

// A shown menu: the route named "popupmenu/" + name, with one size slot per entry, empty until the
// entry is first laid out; the menu is placed again when a size changes.
class MyPopupMenuRoute final : public ui::PopupRoute {
public:
  MyPopupMenuRoute(const ui::BuildContext& context, std::vector<MyPopupMenuEntryRef> entries, const std::string& name,
                   MyPopupMenuOptions options);
  const std::vector<std::optional<ui::Size>>& itemSizes() const { return _itemSizes; }

private:
  std::vector<std::optional<ui::Size>> _itemSizes;
};

class MyPopupMenu {
public:
  static constexpr double kMinWidth = 16;
  static constexpr double kMaxWidth = 800;
  static constexpr ui::Duration kUnfoldDuration = std::chrono::milliseconds(200);

  // Completes with the chosen item's value, empty when dismissed.
  static ui::Future<std::any> show(const ui::BuildContext& context, std::vector<MyPopupMenuEntryRef> entries,
                                   std::string name, MyPopupMenuOptions options = {});
};

}  // namespace vellora

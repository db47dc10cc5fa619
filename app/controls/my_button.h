// The application's buttons and labels, used on every screen instead of the toolkit's stock ones:
// a raised button with an icon and a label, flat icon and text buttons, a selectable tile, a pill
// label and the title row of a panel section. Buttons given a debug label trace each press first.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "toolkit/painting/border_radius.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/edge_insets.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

struct MyButtonProps {
  std::function<void()> onPressed;  // none: disabled
  bool active = false;              // the primary or current choice
  std::optional<std::string> debugLabel;
  std::optional<double> elevation;  // 1 when unset
  std::optional<double> fontSize;   // the label size of the theme when unset
  std::optional<double> height;
  std::optional<std::string> icon;  // an icon of the bold set
  double iconSize = 16;
  ui::EdgeInsets innerPadding = ui::EdgeInsets::symmetric(16, 12);  // only without a width
  std::optional<std::string> label;
  ui::EdgeInsets outerMargin = ui::EdgeInsets::all(4);
  std::optional<std::string> tooltip;
  bool vertical = true;  // icon above the label, else beside it
  std::optional<double> width;
  ui::Key key;
};

class MyButton final : public ui::StatelessWidget {
public:
  static constexpr double kGap = 8;  // between icon and label
  static constexpr ui::Color kActiveColor{0xFF3069FE};

  explicit MyButton(MyButtonProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  const MyButtonProps props;
  bool enabled() const { return static_cast<bool>(props.onPressed); }
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

struct MyIconButtonProps {
  ui::WidgetRef icon;
  ui::EdgeInsets padding;
  std::optional<ui::BoxConstraints> constraints;  // at least 24 by 24 when unset
  std::optional<ui::BorderRadius> borderRadius;   // 6 when unset
  std::function<void()> onPressed;                // none: disabled
  std::optional<std::string> tooltip;
  std::optional<std::string> debugLabel;
  ui::Key key;
};

// A flat icon button; it never takes the keyboard focus.
class MyIconButton final : public ui::StatelessWidget {
public:
  explicit MyIconButton(MyIconButtonProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  const MyIconButtonProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

struct MyTextButtonProps {
  ui::WidgetRef text;
  std::function<void()> onPressed;  // none: disabled
  std::string debugLabel;
  ui::Key key;
};

// A flat text button; it never takes the keyboard focus.
class MyTextButton final : public ui::StatelessWidget {
public:
  explicit MyTextButton(MyTextButtonProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  const MyTextButtonProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

struct SelectableButtonProps {
  std::vector<ui::WidgetRef> children;  // the tile's column
  bool selected = false;
  std::function<void()> onTap;
  ui::Key key;
};

// A 72 by 76 tile, framed while selected; a selected tile ignores taps.
class SelectableButton final : public ui::StatelessWidget {
public:
  explicit SelectableButton(SelectableButtonProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  const SelectableButtonProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

struct MyLabelProps {
  std::string text;
  ui::Color textColor;
  ui::Color backgroundColor;
  ui::Key key;
};

// A pill-shaped label 24 high.
class MyLabel final : public ui::StatelessWidget {
public:
  explicit MyLabel(MyLabelProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  const MyLabelProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

struct UISectionHeaderProps {
  std::string title;
  ui::WidgetRef accessory;  // at the end of the row
  ui::EdgeInsets margin;
  ui::Key key;
};

// The title row of a panel section, over a faint line.
class UISectionHeader final : public ui::StatelessWidget {
public:
  explicit UISectionHeader(UISectionHeaderProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  const UISectionHeaderProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

}  // namespace vellora

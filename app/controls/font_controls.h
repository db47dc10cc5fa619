// The two compact font controls of styled text: a family dropdown that opens the host's menu of
// recently shown and all installed families (each drawn in its own font), and a font size field
// with a menu of common sizes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/menu/native_menu.h"
#include "app/pdf/face_manager.h"
#include "toolkit/base/instance.h"
#include "toolkit/painting/text_style.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

// Sizes from 1 to 1000 points are taken; anything else (zero, negative, not finite) is refused.
bool isAcceptableFontSize(double size);

class FontFamilyDropdownButtonBuilder final : public ui::InstanceData {
public:
  static constexpr std::size_t kMaxRecentFamilies = 10;
  using OnSelected = std::function<void(std::optional<std::string> familyName)>;

  FontFamilyDropdownButtonBuilder();

  // The dropdown showing `family`, which becomes recent; the choice, or nothing when the menu is
  // dismissed, goes to `onSelected`.
  ui::WidgetRef build(const FaceFamilyPtr& family, OnSelected onSelected, ui::TextAlign align = ui::TextAlign::center);

  // Oldest first.
  const std::vector<FaceFamilyPtr>& recentFamilies() const { return _recentFamilies; }
  // The menu of the last build: the recent families, a divider, all installed families.
  const std::vector<NativeMenuItemData>& menuItems() const { return _menuItems; }

private:
  std::vector<FaceFamilyPtr> _recentFamilies;
  std::vector<NativeMenuItemData> _familyItems;
  std::vector<NativeMenuItemData> _menuItems;
};

// The running instance's builder, made on first use.
FontFamilyDropdownButtonBuilder& fontFamilyDropdownButtonBuilder();

struct FontSizeMenuButtonProps {
  std::optional<double> value;
  std::function<void(double)> onSubmit;
  ui::Key key;
};

class FontSizeMenuButton final : public ui::StatefulWidget {
public:
  static constexpr double kWidth = 70;
  static constexpr double kHeight = 26;
  // The sizes of the menu, in order.
  static const std::vector<double>& menuSizes();

  explicit FontSizeMenuButton(FontSizeMenuButtonProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const FontSizeMenuButtonProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora

/*
 * Two controls for choosing a font: a button that opens a native menu of families, and a text
 * field for the size with a popup of preset sizes. The family builder keeps the recent families
 * and a sorted list of the platform's, and gives each button it makes the finished menu. Typed and
 * picked sizes go through the same check before the owner hears of them. Both menus are awaited in
 * coroutines, so the code after the wait first checks that its widget is still there.
 */
#include "app/controls/font_controls.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/base/app_context.h"
#include "app/base/string_ex.h"
#include "app/theme/svg_icon.h"
#include "app/controls/my_popup_menu.h"
#include "app/window/application_window.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

const ui::Color kFrameColor{0x3DFFFFFF};
const ui::Color kSizeMenuColor{0xFF616161};

ui::BoxDecoration frame() {
  return ui::BoxDecoration{.border = ui::Border::all(kFrameColor, 1), .borderRadius = ui::BorderRadius::circular(4)};
}

// The family's name serves as label, label font and intent name alike. The sort in the builder
// dereferences the intent name, so it must be set here.
NativeMenuItemData familyItem(const std::string& name, bool checked = false) {
  return {.label = name, .labelFontName = name, .intentName = name, .enabled = true, .checked = checked};
}

// The number the whole text spells, without hexadecimal forms.
std::optional<double> parseDecimal(const std::string& text) {
  // Surrounding blanks are dropped, and a leading plus is skipped because from_chars does not
  // accept one. " +12.5 " gives 12.5.
  const std::string bare = trimmed(text);
  const char* first = bare.data();
  const char* last = first + bare.size();
  if (first != last && *first == '+') ++first;
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  // The number must reach the end of the text: "12 pt" stops at the blank and "0x10" after the 0,
  // so both give nothing. "inf" and "nan" do parse, and isAcceptableFontSize turns them away.
  if (first == last || error != std::errc() || end != last) return std::nullopt;
  return value;
}

// The items and the callback are taken by value, so they live in the coroutine and outlast the
// button that started it.
ui::Future<void> chooseFamily(ui::BuildContext* context, ui::Offset at, std::vector<NativeMenuItemData> items,
                              FontFamilyDropdownButtonBuilder::OnSelected onSelected) {
  // Taken before the wait, since the plain context pointer may dangle afterwards.
  const ui::WeakElement caller = context->weak();
  // Named first: a temporary argument of a call inside co_await is destroyed twice by this compiler.
  NativeMenuData menu{.strId = "", .items = std::move(items)};
  ui::Future<std::optional<std::string>> answer = win().popupNativeMenu(context, at, std::move(menu));
  std::optional<std::string> chosen = co_await answer;
  // The dropdown may be gone with its owner while the menu was open.
  if (!caller.get()) co_return;
  // An empty answer counts as no choice. The callback also runs when nothing was chosen, with an
  // empty optional, so the owner must handle that case.
  if (chosen && chosen->empty()) chosen.reset();
  onSelected(std::move(chosen));
}

class FontFamilyDropdownButton final : public ui::StatelessWidget {
public:
  FontFamilyDropdownButton(std::string name, std::vector<NativeMenuItemData> items,
                           FontFamilyDropdownButtonBuilder::OnSelected onSelected, ui::TextAlign align)
      : name(std::move(name)), items(std::move(items)), onSelected(std::move(onSelected)), align(align) {}
  const std::string name;
  const std::vector<NativeMenuItemData> items;
  const FontFamilyDropdownButtonBuilder::OnSelected onSelected;
  const ui::TextAlign align;

  ui::WidgetRef build(ui::BuildContext& context) const override {
    ui::TextStyle style{.fontSize = 12, .color = ui::Colors::white};
    // With no current family the name is empty and the default font stays.
    if (!name.empty()) style.fontFamily = name;
    ui::BuildContext* at = &context;
    return ui::MouseRegion(
        {.cursor = ui::SystemMouseCursors::click,
         .child = ui::GestureDetector(
             {.onTap = [this, at] { open(*at); },
              .behavior = ui::HitTestBehavior::opaque,
              .child = ui::Container({.padding = ui::EdgeInsets::symmetric(6, 0),
                                      .decoration = frame(),
                                      .height = 26,
                                      .child = ui::Row({.children = {ui::Expanded({.child = ui::Text(name, {.style = style,
                                                                                                            .textAlign = align,
                                                                                                            .softWrap = false,
                                                                                                            .maxLines = 1})}),
                                                                     SimpleSVGIcon("arrow-down-1", 10, ui::Colors::white)}})})})});
  }

  void open(ui::BuildContext& context) const {
    const ui::RenderBox* box = context.renderBox();
    // The menu opens at the button's lower left corner in global coordinates, or at the origin
    // when the button has no laid out box.
    const ui::Offset corner = box && box->hasSize() ? box->localToGlobal({0, box->size().height}) : ui::Offset{};
    ui::unawaited(chooseFamily(&context, corner, items, onSelected));
  }
};

class FontSizeMenuButtonState final : public ui::State<FontSizeMenuButton> {
  ui::TextEditingController _textController;
  ui::FocusNode _focusNode;

  void initState() override {
    _format();
    _focusNode.addListener(this, [this] {
      // The listener also runs when focus is lost; only gaining it selects the whole text, so that
      // typing replaces the old size.
      if (!_focusNode.hasFocus()) return;
      const int length = static_cast<int>(_textController.value().text.size());
      _textController.setSelection({0, length});
    });
  }

  void didUpdateWidget(const FontSizeMenuButton& old) override {
    // A rebuild with an unchanged value leaves the text alone, so a half-typed size survives it.
    if (widget().props.value != old.props.value) _format();
  }

  void dispose() override { _focusNode.removeListener(this); }

  // Writes the owner's value into the field with one decimal, 12 as "12.0", or empties the field
  // when there is none.
  void _format() {
    const std::optional<double>& value = widget().props.value;
    ui::TextEditingValue next = ui::TextEditingValue::fromUtf8(value ? formatFixed(*value, 1) : "");
    const ui::TextSelection kept = _textController.selection();
    const int length = static_cast<int>(next.text.size());
    // The selection is kept only if it still fits: a caret at 4 in "12.0" lies beyond the end of
    // "8.0", so it is not carried over.
    if (kept.isValid() && kept.end() <= length) next.selection = kept;
    _textController.setValue(std::move(next));
  }

  void _submit() {
    const std::optional<double> size = parseDecimal(_textController.text());
    // Unreadable or out of range input is replaced with the owner's current value, and the owner
    // is not called.
    if (!size || !isAcceptableFontSize(*size)) {
      _format();
      return;
    }
    if (widget().props.onSubmit) widget().props.onSubmit(*size);
  }

  ui::Future<void> _onTap() {
    // Keeps this state alive across the wait, so that mounted() can still be asked after the menu
    // closes.
    auto self = keepAlive();
    const ui::RenderBox* box = context().renderBox();
    ui::NavigatorState* navigator = ui::Navigator::maybeOf(context());
    if (!box || !box->hasSize() || !navigator) co_return;
    const ui::RenderBox* overlay = navigator->context().renderBox();
    const ui::Size space = overlay && overlay->hasSize() ? overlay->size() : box->size();
    const ui::Offset origin = box->localToGlobal({}, overlay);
    // The four values are distances from the navigator's edges, not a rectangle. In a space 800
    // wide, a field 60 wide at 300 has left 300 and right 800 - 300 - 60 = 440.
    const MenuPosition position{.left = origin.dx,
                                .top = origin.dy,
                                .right = space.width - origin.dx - box->size().width,
                                .bottom = space.height - origin.dy - box->size().height};
    std::vector<MyPopupMenuEntryRef> items;
    for (double size : FontSizeMenuButton::menuSizes()) {
      items.push_back(std::make_shared<MyPopupMenuItem>(MyPopupMenuItemProps{
          .child = ui::Text(formatFixed(size, 1) + " pt", {.style = {.fontSize = 13, .color = ui::Colors::white}}),
          .value = size}));
    }
    ui::Future<std::any> menu =
        MyPopupMenu::show(context(), std::move(items), "font_size", {.color = kSizeMenuColor, .position = position});
    std::any chosen = co_await menu;
    // Closing the menu without a choice leaves the result empty, and the field stays as it was.
    if (!mounted() || !chosen.has_value()) co_return;
    // any_cast demands the exact type, so the items above must hold a double; an int or a float
    // there would throw.
    const double size = std::any_cast<double>(chosen);
    // The pick is written as text and submitted like a typed size, so both share one path to the
    // owner.
    _textController.setText(formatFixed(size, 1));
    _submit();
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    // The field's own borders and fill are transparent because the container around field and
    // arrow draws the common frame.
    ui::WidgetRef field = ui::TextField({.controller = &_textController,
                                         .focusNode = &_focusNode,
                                         .style = {.fontSize = 13, .color = ui::Colors::white},
                                         .textAlign = ui::TextAlign::center,
                                         .padding = ui::EdgeInsets::symmetric(2, 4),
                                         .borderColor = ui::Colors::transparent,
                                         .focusedBorderColor = ui::Colors::transparent,
                                         .fillColor = ui::Colors::transparent,
                                         .onSubmitted = [this](const std::string&) { _submit(); }});
    ui::WidgetRef arrow = ui::MouseRegion(
        {.cursor = ui::SystemMouseCursors::click,
         .child = ui::GestureDetector({.onTap = [this] { ui::unawaited(_onTap()); },
                                       .behavior = ui::HitTestBehavior::opaque,
                                       .child = ui::Padding({.padding = ui::EdgeInsets::fromLTRB(0, 0, 6, 0),
                                                             .child = SimpleSVGIcon("arrow-down-1", 10, ui::Colors::white)}),
                                       .key = ui::ValueKey("font_size_menu")})});
    return ui::Container({.decoration = frame(),
                          .width = FontSizeMenuButton::kWidth,
                          .height = FontSizeMenuButton::kHeight,
                          .child = ui::Row({.children = {ui::Expanded({.child = std::move(field)}), std::move(arrow)}})});
  }
};

}  // namespace

// Both ends are allowed, so 1 and 1000 pass while 0.9 and 1000.1 do not.
bool isAcceptableFontSize(double size) { return std::isfinite(size) && size >= 1 && size <= 1000; }

// Starts the recent list with the default face's family, if it has one.
FontFamilyDropdownButtonBuilder::FontFamilyDropdownButtonBuilder() {
  if (FaceFamilyPtr family = faceManager().defaultFace()->family()) _recentFamilies.push_back(std::move(family));
}

ui::WidgetRef FontFamilyDropdownButtonBuilder::build(const FaceFamilyPtr& family, OnSelected onSelected, ui::TextAlign align) {
  // The platform's families are collected and sorted on the first build and then reused, so a
  // family that appears later is not added to this list.
  if (_familyItems.empty()) {
    for (const FaceFamilyPtr& f : faceManager().platformFamilies()) {
      if (!f->standalone) _familyItems.push_back(familyItem(f->name));
    }
    // Plain string order: capitals sort before small letters, so "Zapf" comes before "arial".
    std::sort(_familyItems.begin(), _familyItems.end(),
              [](const NativeMenuItemData& a, const NativeMenuItemData& b) { return *a.intentName < *b.intentName; });
  }
  // Runs before the current family is added. A current family that is not the platform's is
  // therefore dropped and added again at each build, and disappears once another one is current.
  std::erase_if(_recentFamilies, [](const FaceFamilyPtr& f) { return !f->platform; });
  const auto same = [&](const FaceFamilyPtr& f) { return *f == *family; };
  // The null test must stay in front, because the comparison dereferences the family. One that is
  // already listed keeps its place, so the list is ordered by when families were added, not by
  // last use.
  if (family && std::none_of(_recentFamilies.begin(), _recentFamilies.end(), same)) {
    while (_recentFamilies.size() >= kMaxRecentFamilies) _recentFamilies.erase(_recentFamilies.begin());
    // New families go to the back, and the loop above makes room by dropping from the front, the
    // oldest first.
    _recentFamilies.push_back(family);
  }
  _menuItems.clear();
  // Only an entry in the recent part carries the check mark; the same family in the sorted part
  // below the divider stays unchecked.
  for (const FaceFamilyPtr& f : _recentFamilies) _menuItems.push_back(familyItem(f->name, family && *f == *family));
  _menuItems.push_back(NativeMenuItemData::divider());
  _menuItems.insert(_menuItems.end(), _familyItems.begin(), _familyItems.end());
  // The button receives a copy of the menu, so the next build can clear and refill the list
  // without changing buttons already made.
  return ui::make<FontFamilyDropdownButton>(family ? family->name : std::string(), _menuItems, std::move(onSelected), align);
}

FontFamilyDropdownButtonBuilder& fontFamilyDropdownButtonBuilder() {
  return appContext().extension<FontFamilyDropdownButtonBuilder>();
}

const std::vector<double>& FontSizeMenuButton::menuSizes() {
  // These are whole numbers within the accepted range, so a pick loses nothing when written with
  // one decimal and passes the check in _submit().
  static const std::vector<double> sizes{6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 24, 36, 48, 64, 72, 96, 144, 288};
  return sizes;
}

std::unique_ptr<ui::StateBase> FontSizeMenuButton::createState() const { return std::make_unique<FontSizeMenuButtonState>(); }

}  // namespace vellora

/*
 * Builds the panel that edits an annotation's attributes, one titled section for each inspected
 * attribute that has an editor. The attribute set holds the edited values: controls write to it,
 * and the state listens to it and rebuilds, reading the values afresh. Beside the set, the state
 * keeps the loaded font face, the last colour outside the quick row and whether the palette is
 * unfolded. The face is found asynchronously from the name in the text attribute, so code that
 * changes the text starts the lookup again, and the font controls stay empty until a face is
 * there.
 */
#include "app/controls/attribute_inspector.h"

#include <algorithm>

#include "app/controls/light_button.h"
#include "app/base/logger.h"
#include "app/theme/svg_icon.h"
#include "app/controls/attribute_controls.h"
#include "app/controls/font_controls.h"
#include "app/controls/my_button.h"
#include "app/controls/shell_texts.h"
#include "app/theme/theme_ex.h"
#include "toolkit/services/characters.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/routes.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

// Marks the active alignment button and the active bold and italic buttons.
const ui::Color kPressedBackground{0x42000000};

// The trailing widget becomes the accessory of the section's header. A null footer is replaced by
// an empty box when the section is laid out; the body is used as it is and has to be present.
struct Section {
  std::string title;
  ui::WidgetRef trailing;
  ui::WidgetRef body;
  ui::WidgetRef footer;
};

std::string upper(ui::BuildContext& context, std::string_view key) { return ui::toUpperCase(shellText(&context, key)); }

// The tag at the top right, then the sections, the first nearer the top than the gaps between them.
ui::WidgetRef Scaffold(ui::BuildContext& context, const std::optional<std::string>& tag, std::vector<Section> sections,
                       double width) {
  const ThemeEx& colors = ThemeEx::of(context);
  std::vector<ui::WidgetRef> column;
  if (tag) {
    column.push_back(ui::Align(
        {.alignment = ui::Alignment::centerRight(),
         .child = ui::Container({.padding = ui::EdgeInsets::symmetric(6, 2),
                                 .decoration = ui::BoxDecoration{.border = ui::Border::all(colors.borderColor, 1),
                                                                 .borderRadius = ui::BorderRadius::circular(4)},
                                 .child = ui::Text(ui::toUpperCase(*tag), {.style = {.fontSize = 10, .color = colors.secondaryTextColor}})})}));
  }
  for (std::size_t i = 0; i < sections.size(); ++i) {
    Section& s = sections[i];
    column.push_back(ui::Padding(
        {.padding = ui::EdgeInsets::fromLTRB(0, i == 0 ? 8 : 16, 0, 0),
         .child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                              .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                              .children = {ui::make<UISectionHeader>(UISectionHeaderProps{.title = s.title, .accessory = s.trailing}),
                                           ui::SizedBox({.height = 8}), s.body,
                                           s.footer ? s.footer : ui::SizedBox({})}})}));
  }
  return ui::SizedBox({.width = width,
                       .child = ui::Padding({.padding = ui::EdgeInsets::fromLTRB(16, 12, 16, 16),
                                             .child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                                                                  .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                  .children = std::move(column)})})});
}

std::string alignName(ui::TextAlign align) { return textAlignName(align); }

}  // namespace

// For content objects the choice is made here: text offers colour and font, and other content
// offers nothing, which leaves the panel without sections. Other handlers decide through the set's
// own list.
std::vector<Attribute> inspectedAttributes(const AttributeSet& set) {
  if (set.kind.handler == "CONTENT") {
    if (set.kind.key == "Text") return {Attribute::color, Attribute::text};
    return {};
  }
  return set.inspectable();
}

std::unique_ptr<ui::StateBase> AttributeInspector::createState() const { return std::make_unique<AttributeInspectorState>(); }

// The listener is registered under this state's address, which is also the key for removing it.
// The font lookup starts here because no face is known yet; the first build shows the text section
// without its font controls.
void AttributeInspectorState::initState() {
  _listened = widget().props.attributes;
  if (_listened) _listened->addListener(this, [this] { setState({}); });
  ui::unawaited(_onTextAttributeChanged());
}

// Compares with the set actually listened to, so a rebuild with the same set keeps its
// registration. When the set changes, the old one is released first; otherwise it would go on
// rebuilding this panel for values it no longer shows.
void AttributeInspectorState::didUpdateWidget(const AttributeInspector&) {
  if (_listened == widget().props.attributes) return;
  if (_listened) _listened->removeListener(this);
  _listened = widget().props.attributes;
  if (_listened) _listened->addListener(this, [this] { setState({}); });
}

// The listener captures this state, so it has to be gone before the state is destroyed.
void AttributeInspectorState::dispose() {
  if (_listened) _listened->removeListener(this);
  _listened = nullptr;
}

std::uint32_t AttributeInspectorState::_color() const {
  const ui::Json value = _attributes().getValue(Attribute::color);
  // Going through a 64-bit integer keeps negative numbers defined: -1 becomes 0xFFFFFFFF, while a
  // direct cast from a negative double to an unsigned type is undefined. A value that is not a
  // number reads as 0.
  return value.isNumber() ? static_cast<std::uint32_t>(static_cast<std::int64_t>(value.asDouble())) : 0;
}

TextAttribute AttributeInspectorState::_text() const { return TextAttribute::fromJson(_attributes().getValue(Attribute::text)); }

void AttributeInspectorState::_setColor(std::uint32_t color) {
  // Opaque colours do not fit a signed 32-bit integer: 0xFF000000 is 4278190080. The wider type
  // stores them as positive numbers, which _color reads back unchanged.
  _attributes().setValue(Attribute::color, static_cast<std::int64_t>(color));
}

void AttributeInspectorState::_setText(const TextAttribute& text) { _attributes().setValue(Attribute::text, text.toJson()); }

void AttributeInspectorState::_closePopup() {
  // Only a popup closes: an inspector shown on a page must not take the page away.
  ui::ModalRoute* route = ui::ModalRoute::maybeOf(context());
  // The pop acts on the navigator, not on a given route, so the popup must be the current one;
  // with another route on top, that route would be closed instead. Outside a route the cast yields
  // null and nothing happens.
  if (dynamic_cast<ui::PopupRoute*>(route) && route->isCurrent()) ui::Navigator::pop(context());
}

ui::WidgetRef AttributeInspectorState::build(ui::BuildContext& context) {
  if (!widget().props.attributes) return ui::SizedBox({});
  std::vector<Section> sections;
  // Sections appear in the order of the inspected list. A rect may be in that list but has no
  // editor, so it adds no section.
  for (Attribute attribute : inspectedAttributes(_attributes())) {
    switch (attribute) {
      case Attribute::color:
        sections.push_back({upper(context, "color"), nullptr, _colorSection(context), _paletteFooter(context)});
        break;
      case Attribute::thickness: {
        // A set without a thickness is shown as 0, in the label here and on the slider alike.
        const double thickness = _attributes().thickness().value_or(0);
        sections.push_back({upper(context, "thickness"),
                            ui::Text(pointsLabel(thickness), {.style = {.fontSize = 12, .color = ThemeEx::of(context).secondaryTextColor}}),
                            _thicknessSection(context), nullptr});
        break;
      }
      case Attribute::ending: sections.push_back({upper(context, "ending"), nullptr, _endingSection(context), nullptr}); break;
      case Attribute::text: sections.push_back({upper(context, "font"), nullptr, _textSection(context), nullptr}); break;
      case Attribute::rect: break;
    }
  }
  return Scaffold(context, widget().props.title, std::move(sections), widget().props.width.value_or(AttributeInspector::kDefaultWidth));
}

ui::WidgetRef AttributeInspectorState::_colorSection(ui::BuildContext& context) {
  const std::uint32_t current = _color();
  // A colour outside the quick row is remembered while building, so the last button can offer it
  // again. After a custom colour, picking a quick one leaves the custom one in its slot; it is
  // replaced when the set next holds another colour outside the row.
  if (std::find(kHighFrequencyColors.begin(), kHighFrequencyColors.end(), current) == kHighFrequencyColors.end()) {
    _customColor = current;
  }
  std::vector<ui::WidgetRef> row;
  for (std::size_t i = 0; i < kHighFrequencyColors.size(); ++i) {
    row.push_back(_trafficLightButton(context, kHighFrequencyColors[i], ui::ValueKey("quick_color_" + std::to_string(i))));
  }
  row.push_back(ui::Spacer());
  row.push_back(_trafficLightButton(context, _customColor, ui::ValueKey("custom_color")));
  row.push_back(ui::make<MyIconButton>(MyIconButtonProps{
      .icon = SimpleSVGIcon("navigation-menu-horizontal-1-alternate"),
      .onPressed = [this] { setState([this] { _showsPalette = !_showsPalette; }); },
      .key = ui::ValueKey("palette_toggle")}));
  return ui::Row({.children = std::move(row)});
}

ui::WidgetRef AttributeInspectorState::_paletteFooter(ui::BuildContext& context) {
  auto palette = ui::make<UIColorPalette>(UIColorPaletteProps{.color = ui::Color(_color()), .onChanged = [this](ui::Color c) {
                                                                // The colour is written first, then the palette
                                                                // folds and a surrounding popup closes. The write
                                                                // can notify listeners that remove this panel, hence
                                                                // the check before setState.
                                                                _setColor(c.value);
                                                                if (mounted()) setState([this] { _showsPalette = false; });
                                                                _closePopup();
                                                              }});
  // The palette stays in the tree when folded, at height 0. The scroll view lets it keep its full
  // height while the container is shorter, and the clip hides what sticks out during the
  // animation.
  return ui::AnimatedContainer({.color = Theme::of(context).primaryColorLight,
                                .height = _showsPalette ? AttributeInspector::kPaletteHeight : 0,
                                .duration = AttributeInspector::kPaletteDuration,
                                .child = ui::ClipRect({.child = ui::SingleChildScrollView({.child = std::move(palette)})}),
                                .key = ui::ValueKey("palette")});
}

ui::WidgetRef AttributeInspectorState::_trafficLightButton(ui::BuildContext& context, std::uint32_t color, ui::Key key) {
  const bool current = color == _color();
  // The ring stands out from the panel it sits on: light on the dark floating panels, dark on a
  // light one.
  const ThemeData& theme = Theme::of(context);
  const MyOverlayTheme* overlay = theme.extension<MyOverlayTheme>();
  const ui::Color panel = overlay ? overlay->backgroundColor : theme.canvasColor;
  // A weighted brightness of the panel, with weights that add up to 1: channels of 51 give 51,
  // below 128, so the ring is white; a white panel gives 255 and a black ring. The panel's opacity
  // plays no part.
  const bool darkPanel = 0.299 * panel.red() + 0.587 * panel.green() + 0.114 * panel.blue() < 128;
  const ui::Color ringBase = darkPanel ? ui::Colors::white : ui::Colors::black;
  const ui::Color ring = current ? ringBase.withOpacity(0.4) : ui::Colors::transparent;
  std::function<void()> onTap;
  // The colour in use gets no tap handler, so tapping it neither writes the set nor closes the
  // popup.
  if (!current) {
    onTap = [this, color] {
      _setColor(color);
      if (mounted()) setState({});
      _closePopup();
    };
  }
  return ui::Container(
      {.padding = ui::EdgeInsets::all(1),
       .decoration = ui::BoxDecoration{.border = ui::Border::all(ring, 1), .shape = ui::BoxShape::circle},
       .child = LightButton({.size = 22, .padding = ui::EdgeInsets::all(2), .color = ui::Color(color), .selected = false,
                             .onPressed = std::move(onTap)}),
       .key = std::move(key)});
}

ui::WidgetRef AttributeInspectorState::_thicknessSection(ui::BuildContext&) {
  // Changes are written during the drag, without waiting for its end. The rebuild that follows
  // reads the set again and so updates both the slider and the number in the section header.
  return ui::make<NonLinearSlider>(NonLinearSliderProps{.value = _attributes().thickness().value_or(0),
                                                        .onChanged = [this](double value) {
                                                          _attributes().setThickness(value);
                                                          if (mounted()) setState({});
                                                        }});
}

ui::WidgetRef AttributeInspectorState::_endingSection(ui::BuildContext&) {
  return ui::make<EndingSwitch>(EndingSwitchProps{.attributes = &_attributes()});
}

ui::WidgetRef AttributeInspectorState::_textSection(ui::BuildContext& context) {
  // The size shown comes from the text attribute, while the sample, the family button and the bold
  // and italic buttons depend on the loaded face. Size and alignment can therefore be edited
  // before a face is found.
  const TextAttribute text = _text();
  std::vector<ui::WidgetRef> sizeLine{
      ui::make<FontSizeMenuButton>(FontSizeMenuButtonProps{.value = text.fontSize,
                                                          .onSubmit = [this](double size) { _onFontSizeSubmit(size); }}),
      ui::SizedBox({.width = 4}), _buildBoldButton(), _buildItalicButton()};
  std::vector<ui::WidgetRef> alignLine;
  for (ui::TextAlign a : {ui::TextAlign::left, ui::TextAlign::center, ui::TextAlign::right}) alignLine.push_back(_buildAlignButton(a));
  return ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::start,
                  .children = {ui::SizedBox({.width = 92, .height = 92, .child = _buildSampleText(context)}),
                               ui::Expanded({.child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                                                                  .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                                  .children = {_buildFontFamiliesButton(),
                                                                               ui::SizedBox({.height = 32, .child = ui::Row({.children = std::move(sizeLine)})}),
                                                                               ui::SizedBox({.height = 30, .child = ui::Row({.children = std::move(alignLine)})})}})})}});
}

ui::WidgetRef AttributeInspectorState::_buildSampleText(ui::BuildContext& context) {
  // Drawn with the face that was loaded, not with the name stored in the text. The size is a fixed
  // 20, so a change of font size does not alter the sample.
  if (!_face) return ui::SizedBox({});
  return ui::Center({.child = ui::Text(shellText(&context, "sample"),
                                       {.style = {.fontFamily = _face->familyName,
                                                  .fontSize = 20,
                                                  .fontWeight = _face->bold ? ui::FontWeights::bold : ui::FontWeights::normal,
                                                  .italic = _face->italic,
                                                  .color = ui::Color(_color())},
                                        .textAlign = ui::TextAlign::center,
                                        .key = ui::ValueKey("font_sample")})});
}

ui::WidgetRef AttributeInspectorState::_buildFontFamiliesButton() {
  if (!_face) return ui::SizedBox({});
  return fontFamilyDropdownButtonBuilder().build(
      _face->family(), [this](std::optional<std::string> name) { ui::unawaited(_onFamilyChosen(std::move(name))); },
      ui::TextAlign::left);
}

ui::WidgetRef AttributeInspectorState::_buildAlignButton(ui::TextAlign align) {
  const bool active = _text().align == align;
  const std::string name = alignName(align);
  return ui::Container(
      {.decoration = ui::BoxDecoration{.color = active ? kPressedBackground : ui::Colors::transparent,
                                       .borderRadius = ui::BorderRadius::circular(6)},
       .child = ui::make<MyIconButton>(MyIconButtonProps{
           .icon = SimpleSVGIcon("paragraph-" + name + "-align"),
           .onPressed = [this, align, active] {
             if (active) return;
             // The arguments of copyWith are face, size and alignment in that order; an empty one
             // leaves its field alone.
             _setText(_text().copyWith(std::nullopt, std::nullopt, align));
             ui::unawaited(_onTextAttributeChanged());
           },
           .debugLabel = "para_align_" + name}),
       .key = ui::ValueKey("para_align_" + name)});
}

// The last flag tells which trait a tap flips; the other is passed on as it is. The traits are
// read from the face at the moment of the tap, since a lookup may have replaced it after this
// button was built. A disabled button gets an empty handler.
ui::WidgetRef AttributeInspectorState::_traitButton(const char* icon, const char* label, bool on, bool enabled, bool bold) {
  std::function<void()> tap;
  if (enabled) {
    tap = [this, bold] {
      if (!_face) return;
      if (bold) _toggleFaceTraits(!_face->bold, _face->italic);
      else _toggleFaceTraits(_face->bold, !_face->italic);
    };
  }
  return ui::Container({.decoration = ui::BoxDecoration{.color = on ? kPressedBackground : ui::Colors::transparent,
                                                        .borderRadius = ui::BorderRadius::circular(6)},
                        .child = ui::make<MyIconButton>(MyIconButtonProps{.icon = SimpleSVGIcon(icon),
                                                                          .onPressed = std::move(tap),
                                                                          .debugLabel = std::string(label)}),
                        .key = ui::ValueKey(std::string(label))});
}

ui::WidgetRef AttributeInspectorState::_buildBoldButton() {
  if (!_face) return ui::SizedBox({});
  const FaceFamilyPtr family = _face->family();
  // Enabled if the family has some bold face, with or without italic. The exact combination is
  // settled on the tap, where _toggleFaceTraits does nothing if that face is missing.
  const bool enabled = family && (family->bold || family->boldItalic);
  return _traitButton("text-bold", "text_bold", _face->bold, enabled, true);
}

ui::WidgetRef AttributeInspectorState::_buildItalicButton() {
  if (!_face) return ui::SizedBox({});
  const FaceFamilyPtr family = _face->family();
  const bool enabled = family && (family->italic || family->boldItalic);
  return _traitButton("text-italic", "text_italic", _face->italic, enabled, false);
}

void AttributeInspectorState::_toggleFaceTraits(bool bold, bool italic) {
  const FaceFamilyPtr family = _face ? _face->family() : nullptr;
  if (!family) return;
  // Picks one of the family's four faces: with a bold face in use, a tap on italic asks for bold
  // and italic and gets boldItalic. The result is a reference into the family, which the local
  // pointer above holds meanwhile. A combination the family lacks leaves the text unchanged.
  const FacePtr& face = bold ? (italic ? family->boldItalic : family->bold) : (italic ? family->italic : family->regular);
  if (!face) return;
  _setText(_text().copyWith(face->name));
  ui::unawaited(_onTextAttributeChanged());
}

// The name is taken by value because the coroutine outlives the call that started it, and
// keepAlive holds the state across the wait. The panel may still have left the tree meanwhile, so
// mounted() is checked before the text is touched. An unknown family or one without a platform
// changes nothing.
ui::Future<void> AttributeInspectorState::_onFamilyChosen(std::optional<std::string> familyName) {
  if (!familyName) co_return;
  auto self = keepAlive();
  ui::Future<FaceFamilyPtr> lookup = faceManager().findFamily(*familyName);
  const FaceFamilyPtr family = co_await lookup;
  if (!mounted() || !family || !family->platform) co_return;
  // Takes the first face the family has, the regular one by preference, so a family with just an
  // italic face can still be chosen. Bold and italic settings of the earlier face are not carried
  // over.
  for (const FacePtr& face : {family->regular, family->bold, family->italic, family->boldItalic}) {
    if (!face) continue;
    _setText(_text().copyWith(face->name));
    ui::unawaited(_onTextAttributeChanged());
    break;
  }
}

void AttributeInspectorState::_onFontSizeSubmit(double size) {
  // A refused size leaves the set as it was and starts no lookup.
  if (!isAcceptableFontSize(size)) return;
  _setText(_text().copyWith(std::nullopt, size));
  ui::unawaited(_onTextAttributeChanged());
}

// Brings the loaded face in line with the text attribute. It returns early when text is not
// inspected, which spares a font lookup for lines and shapes; a missing or unreadable attribute is
// looked up under the fallback face.
ui::Future<void> AttributeInspectorState::_onTextAttributeChanged() {
  if (!widget().props.attributes) co_return;
  const std::vector<Attribute> inspected = inspectedAttributes(_attributes());
  if (std::find(inspected.begin(), inspected.end(), Attribute::text) == inspected.end()) co_return;
  const std::optional<TextAttribute> text = TextAttribute::fromJsonOrNone(_attributes().getValue(Attribute::text));
  // An empty face name names no font either.
  const std::string name = text && !text->face.empty() ? text->face : AttributeInspector::kFallbackFace;
  auto self = keepAlive();
  FacePtr face;
  try {
    ui::Future<FacePtr> lookup = faceManager().findFaceAsync(name);
    face = co_await lookup;
  } catch (const std::exception& e) {
    // A failed lookup is logged and ends here, so the face loaded earlier stays on show. Callers
    // discard the future, so an error let through would have nobody to handle it.
    Logger::warn(std::string("[inspector] no face for \"") + name + "\": " + e.what());
    co_return;
  }
  if (!mounted()) co_return;
  // A lookup that ends without a face clears the old one, and the sample and font buttons
  // disappear until a later lookup finds one.
  setState([&] { _face = std::move(face); });
}

}  // namespace vellora

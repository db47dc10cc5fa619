/*
 * Builds the floating tool bars from the mode state they listen to. A press on a tool turns the
 * tool's intent name into an intent and dispatches it from the bar's context; when the bar's mode
 * notifies, the bar rebuilds and reads the active tool again. That tool gets a coloured underline
 * and, if its drop-down has content, an arrow that slides out and opens a popup. Attribute sets
 * are created on first use and kept by the bar's state, so rebuilds reuse them and a colour change
 * repaints the underline.
 */
#include "app/workspace/arena/modebars/modebar.h"

#include "app/actions/intent_dispatch.h"
#include "app/controls/attribute_inspector.h"
#include "app/controls/my_button.h"
#include "app/controls/my_popup.h"
#include "app/pdf/content/content_types.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/editor.h"
#include "app/pdf/mode.h"
#include "app/theme/my_theme_manager.h"
#include "app/theme/svg_icon.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "toolkit/animation/curves.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/intrinsic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/surface.h"
#include "toolkit/widgets/tooltip.h"

namespace vellora {

// Compares the name with the spelling of each intent type in the two lists, so renaming an intent
// type also changes the string that an ElementType must carry in its intent field.
ui::IntentRef toolIntentNamed(const std::string& name) {
#define VELLORA_TOOL_INTENT(Name) \
  if (name == #Name) return std::make_shared<Name>();
  VELLORA_ANNOTATE_INTENTS(VELLORA_TOOL_INTENT)
  VELLORA_EDIT_CONTENT_INTENTS(VELLORA_TOOL_INTENT)
#undef VELLORA_TOOL_INTENT
  return nullptr;
}

std::unique_ptr<ui::StateBase> ModebarDropdownButton::createState() const {
  return std::make_unique<ModebarDropdownButtonState>();
}

// Static, with the flag passed by value: the coroutine's frame keeps the flag alive after the
// state is destroyed, and the destructor sets it to false. After each co_await, the flag must be
// read before self is touched.
ui::Future<void> ModebarDropdownButtonState::onPressed(ModebarDropdownButtonState* self, std::shared_ptr<bool> alive) {
  self->_open = true;
  self->setState({});
  // Named: temporaries inside a coroutine's expressions trip this compiler.
  ui::WidgetBuilder content = [children = self->widget().props.dropdownChildren](ui::BuildContext&) {
    return ui::Column(
        {.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::start, .children = children});
  };
  ui::Future<void> closed = MyPopup::popup(std::move(content), self->context(), self->widget().props.identifier);
  co_await closed;
  if (!*alive) co_return;
  // The arrow keeps its open icon through this delay, since _open only falls afterwards.
  co_await ui::delay(ModebarDropdownButton::kCloseDelay);
  // The order matters: mounted() is a call on self, which may be gone once the flag is false.
  if (!*alive || !self->mounted()) co_return;
  self->_open = false;
  self->setState({});
}

ui::WidgetRef ModebarDropdownButtonState::build(ui::BuildContext& context) {
  const ModebarDropdownButtonProps& p = widget().props;
  const bool arrow = showsArrow();
  ui::WidgetRef arrowButton = ui::make<MyIconButton>(MyIconButtonProps{
      .icon = ui::make<SVGIcon>(SVGIconProps{.name = _open ? "arrow-up-1" : "arrow-down-1", .active = true, .size = 8}),
      .constraints = ui::BoxConstraints::tightFor(ModebarDropdownButton::kArrowWidth, 24),
      .onPressed = arrow ? std::function<void()>([this, alive = _alive] { ui::unawaited(onPressed(this, alive)); })
                         : nullptr,
      .key = ModebarDropdownButton::arrowKey(p.identifier)});
  // Only the outer width animates, between 0 and 22. The scroll view lets the button keep its full
  // 22 meanwhile, and the clip hides the rest, so the arrow is uncovered rather than squeezed.
  ui::WidgetRef arrowArea = ui::AnimatedContainer({.width = arrow ? ModebarDropdownButton::kArrowWidth : 0.0,
                                                   .duration = ModebarDropdownButton::kArrowDuration,
                                                   .child = ui::ClipRect({.child = ui::SingleChildScrollView(
                                                                              {.scrollDirection = ui::Axis::horizontal,
                                                                               .child = std::move(arrowButton)})})});
  // An unselected tool still gets a border, only transparent, so selecting it doesn't change the
  // button's height. The equal top border keeps the icon vertically centred.
  const ui::Color mark = p.selected ? p.selectedColor.value_or(toggleableActiveColor(Theme::of(context)))
                                    : ui::Colors::transparent;
  return ui::Container(
      {.decoration = ui::BoxDecoration{.border = ui::Border{
                                           .top = ui::BorderSide{ui::Colors::transparent, ModebarDropdownButton::kBorder},
                                           .bottom = ui::BorderSide{mark, ModebarDropdownButton::kBorder}}},
       .child = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center,
                         .mainAxisSize = ui::MainAxisSize::min,
                         .children = {p.innerButton, std::move(arrowArea)}})});
}

// Asks the editor's current mode, not mode(): while another mode is current, its active tool is
// what gets compared with this bar's tools.
template <class W>
const ElementType* ModebarState<W>::current() const {
  return editor().mode().activeType();
}

template <class W>
void ModebarState<W>::initState() {
  ui::State<W>::initState();
  _modeSubscription = mode().listen([this] {
    if (this->mounted()) this->setState({});
  });
}

// The listeners capture this, so they are cancelled before the base class is disposed.
template <class W>
void ModebarState<W>::dispose() {
  _modeSubscription.cancel();
  for (auto& [kind, subscription] : _attributeSubscriptions) subscription.cancel();
  ui::State<W>::dispose();
}

// An intent name that toolIntentNamed doesn't know dispatches nothing, but the bar still rebuilds.
template <class W>
void ModebarState<W>::toggleMode(const ElementType& kind) {
  if (!this->mounted()) return;
  if (ui::IntentRef intent = toolIntentNamed(kind.intent)) dispatchIntent(std::move(intent), &this->context());
  this->setState({});
}

// Keyed by the address of the ElementType, so callers must pass the same long-lived object each
// time; an equal copy would get a set of its own. The map owns the set, and the returned pointer
// may be null.
template <class W>
AttributeSet* ModebarState<W>::attributesOf(const ElementType& kind) {
  auto it = _attributes.find(&kind);
  if (it == _attributes.end()) {
    // A null result is stored too, so the mode is asked once per tool even when it has no
    // attributes.
    it = _attributes.emplace(&kind, mode().getAttributes(kind)).first;
    // The underline follows the tool's colour as soon as it changes.
    if (it->second) {
      _attributeSubscriptions[&kind] = it->second->listen([this] {
        if (this->mounted()) this->setState({});
      });
    }
  }
  return it->second.get();
}

// The button's callback keeps a reference to kind, which must therefore outlive the widget.
template <class W>
ui::WidgetRef ModebarState<W>::buildDropdownButton(ui::BuildContext&, const ElementType& kind,
                                                   DropdownButtonOptions options) {
  AttributeSet* attributes = attributesOf(kind);
  const bool selected = current() != nullptr && current() == &kind;
  // With domain D and label L this is D_L, from which come the keys D_L, dropdown/D_L and
  // D_L/arrow.
  const std::string identifier = mode().domain() + "_" + kind.label;

  std::vector<ui::WidgetRef> children;
  // Read before the view is moved out, because the inspector's width below still depends on it.
  const bool auxiliary = static_cast<bool>(options.auxiliaryView);
  if (auxiliary) children.push_back(std::move(options.auxiliaryView));
  // With no auxiliary view and no inspector the list stays empty, and showsArrow() then keeps the
  // arrow hidden even for the selected tool.
  if (!options.disableInspector && attributes) {
    children.push_back(ui::make<AttributeInspector>(AttributeInspectorProps{
        .width = auxiliary ? std::optional<double>(AttributeInspector::kDefaultWidth) : std::nullopt,
        .title = options.disableInspectorTitle ? std::nullopt : std::optional<std::string>(kind.label),
        .attributes = attributes}));
  }

  const std::string icon = selected && kind.secondIcon ? *kind.secondIcon : kind.icon;
  ui::WidgetRef inner = ui::make<MyIconButton>(MyIconButtonProps{
      .icon = ui::make<SVGIcon>(SVGIconProps{.name = icon, .active = selected, .size = 14}),
      .padding = ui::EdgeInsets::symmetric(6, 0),
      .onPressed = [this, &kind] { toggleMode(kind); },
      .debugLabel = "modebar_" + identifier,
      .key = toolKey(identifier)});
  ui::WidgetRef button = ui::make<ModebarDropdownButton>(ModebarDropdownButtonProps{
      .identifier = identifier,
      .innerButton = std::move(inner),
      .selected = selected,
      .selectedColor = attributes ? attributes->color() : std::nullopt,
      .dropdownChildren = std::move(children),
      .key = ui::ValueKey("dropdown/" + identifier)});
  // The chosen tool's tip would only hide its drop-down arrow.
  return ui::Tooltip({.message = kind.label,
                      .waitDuration = selected ? std::chrono::milliseconds(999'999'999) : std::chrono::milliseconds(500),
                      .triggerMode = selected ? ui::TooltipTriggerMode::manual : ui::TooltipTriggerMode::hover,
                      .child = std::move(button)});
}

template <class W>
ui::WidgetRef ModebarState<W>::build(ui::BuildContext&) {
  const std::string domain = mode().domain();
  const double width = barWidth();
  auto theme = std::make_shared<const ThemeData>(MyThemeManager::overlay());
  // The pointer refers into theme and is dereferenced unchecked, so the overlay theme must carry
  // this extension.
  const MyOverlayTheme* overlay = theme->extension<MyOverlayTheme>();
  // The builder gives onBuild a context below the Theme made at the end, so lookups through it
  // find the overlay theme rather than the surrounding one.
  ui::WidgetRef body = ui::Builder({.builder = [this, domain, width, overlay](ui::BuildContext& context) {
    ui::WidgetRef close = ui::Container(
        {.color = overlay->buttonColor,
         .width = kCloseWidth,
         .child = ui::make<MyIconButton>(MyIconButtonProps{
             .icon = SimpleSVGIcon("close", 10),
             .constraints = ui::BoxConstraints::tightFor(kCloseWidth, W::kHeight),
             .borderRadius = ui::BorderRadius::zero(),
             .onPressed = [this] { editor().resetMode(); },
             .debugLabel = "modebar_" + domain + "_close",
             .key = closeKey(domain)})});
    // The width is a minimum: a wider row grows and scrolls. IntrinsicWidth gives the row a finite
    // width, which the spacers need inside an unbounded scroll view. In the content bar, tools 150
    // wide leave 240 - 36 - 150 = 54, or 27 on each side.
    return ui::SingleChildScrollView(
        {.scrollDirection = ui::Axis::horizontal,
         .child = ui::ConstrainedBox(
             {.constraints = ui::BoxConstraints{width, ui::kInfinity, W::kHeight, W::kHeight},
              .child = ui::IntrinsicWidth({.child = ui::Row(
                                               {.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                .children = {ui::Spacer(), onBuild(context), ui::Spacer(),
                                                             std::move(close)}})})})});
  }});
  return ui::make<Theme>(theme, ui::Surface({.color = overlay->backgroundColor,
                                   .elevation = 6,
                                   .borderRadius = ui::BorderRadius::circular(6),
                                   .child = std::move(body)}));
}

namespace {

class ContentModebarState final : public ModebarState<ContentModebar> {
protected:
  Mode& mode() const override { return editor().contentMode(); }
  double barWidth() const override { return ContentModebar::kWidth; }

  ui::WidgetRef onBuild(ui::BuildContext& context) override {
    const auto gap = [] { return ui::SizedBox({.width = ContentModebar::kGap}); };
    // Image and link pass no auxiliary view and disable the inspector, so only the text tool can
    // show an arrow here.
    return ui::Row({.mainAxisSize = ui::MainAxisSize::min,
                    .children = {buildDropdownButton(context, ContentTypes::text()), gap(),
                                 buildDropdownButton(context, ContentTypes::image(), {.disableInspector = true}), gap(),
                                 buildDropdownButton(context, AnnotationTypes::link(), {.disableInspector = true})}});
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> ContentModebar::createState() const { return std::make_unique<ContentModebarState>(); }

// The template's member bodies are defined in this file, so a further bar type needs its own
// instantiation here to link.
template class ModebarState<AnnotationModebar>;
template class ModebarState<ContentModebar>;

}  // namespace vellora

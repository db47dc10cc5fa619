/*
 * Builds the general annotation bar and the parts it is put together from: icon buttons, quick
 * colours, the palette button, and copy and delete. On each build the state asks the annotation's
 * attributes what can be inspected and adds the thickness and ending panels accordingly. The
 * controls write straight into the attribute set, which they hold by reference. A subscription
 * made on the first build, unless the bar is only being measured, rebuilds it when the annotation
 * reports a change.
 */
#include <algorithm>

#include "app/controls/attribute_controls.h"
#include "app/controls/light_button.h"
#include "app/controls/my_button.h"
#include "app/controls/measure_size.h"
#include "app/pdf/annotation/annotation.h"
#include "app/pdf/editor.h"
#include "app/theme/svg_icon.h"
#include "app/trace/tracer.h"
#include "app/workspace/arena/floatingbar/floatingbar_parts.h"
#include "toolkit/services/characters.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"

namespace vellora {

ui::WidgetRef floatingbarIconButton(std::string icon, std::optional<std::string> tooltip, std::function<void()> onPressed,
                                    std::string key) {
  // The 16 wide icon with 8 of padding on either side makes a button 32 wide.
  return ui::make<MyIconButton>(MyIconButtonProps{.icon = SimpleSVGIcon(std::move(icon), 16),
                                                  .padding = ui::EdgeInsets::all(8),
                                                  .onPressed = std::move(onPressed),
                                                  .tooltip = std::move(tooltip),
                                                  .key = ui::ValueKey(std::move(key))});
}

ui::WidgetRef quickColorButton(AttributeSet& attributes, std::uint32_t color) {
  // The colour is read while building, so the selected mark is as fresh as the last build. The
  // whole 32-bit value is compared, alpha included: a current colour of 0x80FF5252 does not select
  // the 0xFFFF5252 button, and with no colour set none is selected.
  const std::optional<ui::Color> current = attributes.color();
  return LightButton({.size = 16,
                      .padding = ui::EdgeInsets::all(8),
                      .color = ui::Color(color),
                      .selected = current && current->value == color,
                      .onPressed = [&attributes, color] { attributes.setColor(ui::Color(color)); },
                      .key = AnnotationFloatingbar::quickColorKey(color)});
}

std::vector<ui::WidgetRef> quickColorButtons(AttributeSet& attributes) {
  std::vector<ui::WidgetRef> out{ui::SizedBox({.width = 4})};
  for (std::uint32_t color : kQuickColors) out.push_back(quickColorButton(attributes, color));
  out.push_back(ui::SizedBox({.width = 8}));
  return out;
}

// Both closures refer to the attribute set, so it must outlive the button. The colour is fetched
// when the panel is built, not when the bar is.
ui::WidgetRef paletteButton(const ui::BuildContext& anchor, AttributeSet& attributes, std::string name) {
  return paletteButton(anchor, [&attributes] { return attributes.color(); },
                       [&attributes](ui::Color color) { attributes.setColor(color); }, std::move(name));
}

ui::WidgetRef paletteButton(const ui::BuildContext& anchor, std::function<std::optional<ui::Color>()> color,
                            std::function<void(ui::Color)> onChosen, std::string name) {
  // Only the address of the anchor is stored, so that context has to stay alive as long as the
  // button may open its popup.
  return ui::make<FloatingbarDialogButton>(FloatingbarDialogButtonProps{
      .name = std::move(name),
      .anchor = &anchor,
      .icon = "fill-color",
      .child = [color, onChosen](ui::BuildContext& popup) -> ui::WidgetRef {
        // The pop has to start from the popup's own context. A pointer to it is kept because the
        // choice handler runs after this builder has returned.
        const ui::BuildContext* popupContext = &popup;
        return ui::Padding({.padding = ui::EdgeInsets::fromLTRB(10, 4, 10, 4),
                            .child = ui::make<UIColorPalette>(UIColorPaletteProps{
                                .color = color().value_or(ui::Color(kQuickColors[0])),
                                .onChanged = [onChosen, popupContext](ui::Color chosen) {
                                  // The popup's context is used before onChosen gets a chance to
                                  // change the element and set off rebuilds.
                                  ui::Navigator::pop(*popupContext);
                                  onChosen(chosen);
                                }})});
      }});
}

// The two buttons have different targets: copy is a command to the editor and names no element,
// while delete removes exactly the element passed in. Both handlers hold references, and neither
// waits for its operation to finish.
std::vector<ui::WidgetRef> copyAndDeleteButtons(Editor& editor, PDFElement& element) {
  return {floatingbarIconButton("duplicate", std::nullopt, [&editor] {
            TRACE_EVENT("FLTB.Ann.Copy");
            ui::unawaited(editor.copy());
          }, "floatingbar/copy"),
          floatingbarIconButton("bin-1", std::nullopt, [&element] {
            TRACE_EVENT("FLTB.Ann.Delete");
            ui::unawaited(element.remove());
          }, "floatingbar/delete")};
}

void subscribeUnlessMeasuring(ui::BuildContext& context, PDFElement& element, ui::Subscription& subscription,
                              bool& subscribed, std::function<void()> onChange) {
  if (subscribed) return;
  // Bars call this on every build, and the flag lets only the first call through. It is set before
  // the measuring test, so a state first built for measuring never subscribes, even if it is built
  // again later.
  subscribed = true;
  if (isMeasuring(context)) return;
  subscription = element.listen(std::move(onChange));
}

// The colour goes into the key as a decimal number: 0xFF2196F3 gives
// "floatingbar_quick_color/4280391411".
ui::Key AnnotationFloatingbar::quickColorKey(std::uint32_t color) {
  return ui::ValueKey("floatingbar_quick_color/" + std::to_string(color));
}

// The annotation's id is part of the key, so another annotation's bar gets a state of its own. A
// reused state would stay subscribed to the former annotation, since it subscribes only once.
AnnotationFloatingbar::AnnotationFloatingbar(Annotation& annotation, Editor& editor)
    : Floatingbar(annotation, ui::ValueKey("AnnotationFloatingbar/" + std::to_string(annotation.id()))),
      annotation(annotation),
      editor(editor) {}

namespace {

class AnnotationFloatingbarState final : public ui::State<AnnotationFloatingbar> {
protected:
  // The listener captures this state and must not be called once the state is gone.
  void dispose() override { _subscription.cancel(); }

  ui::WidgetRef build(ui::BuildContext& context) override {
    Annotation& annotation = widget().annotation;
    subscribeUnlessMeasuring(context, annotation, _subscription, _subscribed, [this] {
      if (mounted()) setState({});
    });
    AttributeSet& attributes = annotation.attributes();
    const std::vector<Attribute> inspectable = attributes.inspectable();
    const auto has = [&](Attribute a) { return std::find(inspectable.begin(), inspectable.end(), a) != inspectable.end(); };

    // Quick colours and the palette are added without asking the inspectable list, which only
    // decides on thickness and ending.
    std::vector<ui::WidgetRef> children = quickColorButtons(attributes);
    children.push_back(paletteButton(context, attributes, "ann_floatingbar_color"));
    if (has(Attribute::thickness)) {
      children.push_back(ui::make<FloatingbarDialogButton>(FloatingbarDialogButtonProps{
          .name = "ann_floatingbar_thickness",
          .anchor = &context,
          .icon = "ic-line-weight-24px",
          .child = [&attributes](ui::BuildContext& popup) -> ui::WidgetRef {
            const ui::BuildContext* popupContext = &popup;
            // Each slider movement sets the thickness at once, and letting go merely closes the
            // popup, so there is no separate step that applies the value. The slider starts at 1
            // when no thickness is set.
            return ui::make<Sliderpad>(SliderpadProps{
                .title = ui::toUpperCase("Thickness"),
                .width = Sliderpad::kWidth,
                .value = attributes.thickness().value_or(1),
                .onChanged = [&attributes](double value) { attributes.setThickness(value); },
                .onChangeEnd = [popupContext](double) { ui::Navigator::pop(*popupContext); }});
          }}));
    }
    if (has(Attribute::ending)) {
      children.push_back(ui::make<FloatingbarDialogButton>(FloatingbarDialogButtonProps{
          .name = "ann_floatingbar_ending",
          .anchor = &context,
          .icon = "arrow-1",
          .child = [&attributes](ui::BuildContext&) -> ui::WidgetRef {
            return ui::make<EndingPad>(EndingPadProps{.title = ui::toUpperCase("Ending"), .attributes = &attributes});
          }}));
    }
    // The loop keeps the returned vector alive while its widgets are moved out.
    for (ui::WidgetRef& button : copyAndDeleteButtons(widget().editor, annotation)) children.push_back(std::move(button));
    return ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center,
                    .mainAxisSize = ui::MainAxisSize::min,
                    .children = std::move(children)});
  }

private:
  ui::Subscription _subscription;
  // True after the first build even when measuring skipped the subscription, so it does not prove
  // that one exists.
  bool _subscribed = false;
};

}  // namespace

std::unique_ptr<ui::StateBase> AnnotationFloatingbar::createState() const {
  return std::make_unique<AnnotationFloatingbarState>();
}

}  // namespace vellora

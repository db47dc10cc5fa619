/*
 * Builds the annotation bar and three of the drop-down panels it opens. A panel writes the user's
 * choice into the editor's annotation mode, and the bar reads the active type back when it next
 * builds, so the mode is the state they share. The text-markup and shape panels are one state
 * class given different kinds and sizes, while the stamp panel reads and writes the stamp name
 * held by the mode. Kinds are compared by address, so each accessor of AnnotationTypes has to
 * return the same object on every call.
 */
#include "app/workspace/arena/modebars/annotation/annotation_modebar.h"

#include <algorithm>
#include <vector>

#include "app/controls/my_button.h"
#include "app/pdf/annotation/annotation_mode.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/stamp_icons.h"
#include "app/pdf/editor.h"
#include "app/theme/theme_data.h"
#include "app/workspace/arena/modebars/annotation/signature_list_panel.h"
#include "toolkit/services/characters.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/surface.h"
#include "toolkit/widgets/text.h"

namespace vellora {

// The cast gives null when the mode is of another class, so test the result before using it.
AnnotationMode* annotationModeOf(Editor& editor) { return dynamic_cast<AnnotationMode*>(&editor.annotationMode()); }

ui::Key textMarkupButtonKey(const ElementType& kind) { return ui::ValueKey("textmarkup_switch_" + kind.key); }

namespace {

constexpr double kModebarSectionGap = 24;

// Made on each use: the kind records belong to the module instance.
std::vector<const ElementType*> textMarkupTypes() {
  return {&AnnotationTypes::highlight(), &AnnotationTypes::underline(), &AnnotationTypes::strikeout()};
}

std::vector<const ElementType*> shapeTypes() { return {&AnnotationTypes::square(), &AnnotationTypes::circle()}; }

// Compares addresses, not keys. A null kind, as when no tool is active, matches nothing, since the
// lists hold addresses of real kinds.
bool holdsKind(const std::vector<const ElementType*>& types, const ElementType* kind) {
  return std::find(types.begin(), types.end(), kind) != types.end();
}

// The panels of the grouped tools: the chosen variant becomes the annotation mode's tool without
// an intent, and choosing the tool again puts it down.
class VariantPanelState final : public ui::State<DropdownAuxiliaryView> {
public:
  // The two panels differ in these four values alone. A traced panel gives its buttons a debug
  // label and the text-markup key; the other gives them the shape key and no label.
  VariantPanelState(std::vector<const ElementType*> types, double buttonWidth, double gap, bool traced)
      : _types(std::move(types)), _buttonWidth(buttonWidth), _gap(gap), _traced(traced) {}

protected:
  ui::WidgetRef build(ui::BuildContext&) override {
    Editor& editor = *widget().editor;
    std::vector<ui::WidgetRef> buttons;
    for (const ElementType* kind : _types) {
      // A gap goes before each button except the first. Text markup so takes 3 x 76 + 2 x 4 = 236
      // of the 280 units of panel width, and shapes take 2 x 90 + 16 = 196; the row centres them
      // in the rest.
      if (!buttons.empty()) buttons.push_back(ui::SizedBox({.width = _gap}));
      // Read at build time and captured by the press handler, so a press acts on the state the
      // button was showing.
      const bool active = editor.mode().activeType() == kind;
      buttons.push_back(ui::make<MyButton>(MyButtonProps{
          .onPressed = [this, kind, active] { choose(*kind, active); },
          .active = active,
          .debugLabel = _traced ? std::optional<std::string>("textmarkup_switch_" + kind->key) : std::nullopt,
          .elevation = 2,
          .fontSize = 9,
          .height = 60,
          .icon = kind->icon,
          .label = ui::toUpperCase(kind->label),
          .width = _buttonWidth,
          .key = _traced ? textMarkupButtonKey(*kind) : ShapePanel::buttonKey(*kind)}));
    }
    return ui::Padding({.padding = ui::EdgeInsets::fromLTRB(0, 20, 0, 0),
                        .child = ui::SizedBox({.width = TextMarkupPanel::kWidth,
                                               .child = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center,
                                                                 .children = std::move(buttons)})})});
  }

private:
  // The tool is set first and the panel closed second. Whether the state is still mounted is asked
  // after the mode has changed, because context() is needed for the pop.
  void choose(const ElementType& kind, bool active) {
    widget().editor->annotationMode().setActiveType(active ? nullptr : &kind);
    if (mounted()) ui::Navigator::pop(context());
  }

  const std::vector<const ElementType*> _types;
  const double _buttonWidth;
  const double _gap;
  const bool _traced;
};

class StampListPanelState final : public ui::State<DropdownAuxiliaryView> {
protected:
  ui::WidgetRef build(ui::BuildContext& context) override {
    AnnotationMode* mode = annotationModeOf(*widget().editor);
    const std::string current = mode ? mode->activeStampIconName() : "";
    // Takes the stamps by pointer, so the braced lists below name the records without copying
    // them. The gap again goes only between items.
    const auto row = [&](std::vector<const StampIconData*> stamps, double gap) {
      std::vector<ui::WidgetRef> items;
      for (const StampIconData* stamp : stamps) {
        if (!items.empty()) items.push_back(ui::SizedBox({.width = gap}));
        items.push_back(item(context, *stamp, stamp->name == current));
      }
      return ui::Padding({.padding = ui::EdgeInsets::fromLTRB(0, 16, 0, 0),
                          .child = ui::Row({.mainAxisSize = ui::MainAxisSize::min, .children = std::move(items)})});
    };
    return ui::Padding(
        {.padding = ui::EdgeInsets::symmetric(16, 8),
         .child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                              .children = {row({&StampIcons::draft(), &StampIcons::expired(), &StampIcons::sold()}, 12),
                                           row({&StampIcons::approved(), &StampIcons::notApproved()}, 8)}})});
  }

private:
  // The current stamp differs in fill, border colour, elevation and text colour. It also gets an
  // empty tap handler, so unlike a tool variant it is not put down by a second tap.
  ui::WidgetRef item(ui::BuildContext& context, const StampIconData& stamp, bool isCurrent) {
    const ThemeData& theme = Theme::of(context);
    const ui::Color border = isCurrent ? ui::Color(0xFF81D4FA) : theme.dividerColor;
    ui::WidgetRef box = ui::Surface(
        {.color = isCurrent ? toggleableActiveColor(theme) : theme.cardColor,
         .elevation = isCurrent ? StampListPanel::kCurrentElevation : StampListPanel::kElevation,
         .borderRadius = ui::BorderRadius::circular(4),
         .outline = ui::BorderSide{border, 2},
         .child = ui::Padding({.padding = ui::EdgeInsets::symmetric(10, 6),
                               .child = ui::Text(stamp.text, {.style = {.fontFamily = "Helvetica",
                                                                        .fontSize = 13,
                                                                        .fontWeight = ui::FontWeight::w800,
                                                                        .color = isCurrent ? ui::Colors::white
                                                                                           : ui::Color(0xB3FFFFFF)}})})});
    // The tap handler keeps its own copy of the name and does not depend on the stamp reference.
    const std::string name = stamp.name;
    return ui::GestureDetector({.onTap = isCurrent ? std::function<void()>() : [this, name] { choose(name); },
                                .child = std::move(box),
                                .key = StampListPanel::stampKey(name)});
  }

  // The panel keeps no selection of its own: the rebuild asks the mode for the name again, and
  // that moves the highlight to the new stamp.
  void choose(const std::string& name) {
    if (AnnotationMode* mode = annotationModeOf(*widget().editor)) mode->setActiveStampIconName(name);
    if (mounted()) setState({});
  }
};

class AnnotationModebarState final : public ModebarState<AnnotationModebar> {
protected:
  Mode& mode() const override { return editor().annotationMode(); }
  double barWidth() const override { return AnnotationModebar::kWidth; }

  ui::WidgetRef onBuild(ui::BuildContext& context) override {
    const ElementType* active = mode().activeType();
    // The last variant is picked up while building. Choosing underline makes the grouped button
    // show underline; switching to ink afterwards leaves it there, because ink is in neither list.
    // The remembered pointers are dereferenced below and stay non-null, as a null active type is
    // in neither list.
    if (holdsKind(textMarkupTypes(), active)) _textMarkup = active;
    if (holdsKind(shapeTypes(), active)) _shape = active;
    Editor* e = &editor();
    const auto gap = [] { return ui::SizedBox({.width = kModebarSectionGap}); };
    return ui::Row(
        {.mainAxisSize = ui::MainAxisSize::min,
         .children = {
             buildDropdownButton(context, *_textMarkup,
                                 {.auxiliaryView = ui::make<TextMarkupPanel>(e), .disableInspectorTitle = true}),
             gap(),
             buildDropdownButton(context, AnnotationTypes::ink()),
             buildDropdownButton(context, AnnotationTypes::line()),
             buildDropdownButton(context, *_shape, {.auxiliaryView = ui::make<ShapePanel>(e), .disableInspectorTitle = true}),
             gap(),
             buildDropdownButton(context, AnnotationTypes::signature(),
                                 {.auxiliaryView = ui::make<SignatureListPanel>(e), .disableInspector = true}),
             buildDropdownButton(context, AnnotationTypes::stamp(),
                                 {.auxiliaryView = ui::make<StampListPanel>(e), .disableInspectorTitle = true}),
             gap(),
             buildDropdownButton(context, AnnotationTypes::text()),
             buildDropdownButton(context, AnnotationTypes::note()),
         }});
  }

private:
  // The grouped buttons show the variant chosen last, for as long as the bar lives.
  const ElementType* _textMarkup = &AnnotationTypes::highlight();
  // Square comes first in the panel, but the button offers circle until a square has been active.
  const ElementType* _shape = &AnnotationTypes::circle();
};

}  // namespace

std::unique_ptr<ui::StateBase> TextMarkupPanel::createState() const {
  // Button width 76, gap 4, traced.
  return std::make_unique<VariantPanelState>(textMarkupTypes(), 76, 4, true);
}
std::unique_ptr<ui::StateBase> ShapePanel::createState() const {
  // Wider buttons and gaps than text markup, as only two share the row; untraced, so the keys come
  // from ShapePanel::buttonKey.
  return std::make_unique<VariantPanelState>(shapeTypes(), 90, 16, false);
}
std::unique_ptr<ui::StateBase> StampListPanel::createState() const { return std::make_unique<StampListPanelState>(); }
std::unique_ptr<ui::StateBase> AnnotationModebar::createState() const {
  return std::make_unique<AnnotationModebarState>();
}

}  // namespace vellora

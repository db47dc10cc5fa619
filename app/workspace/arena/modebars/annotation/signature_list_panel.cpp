/*
 * Shows the stored signatures as a drop-down list and lets the user draw a new one in a dialog.
 * The list draws its rows from the shared sample store, listens to it for changes, and sends edits
 * and removals back to it; choosing a row hands the sample to the annotation mode. The dialog
 * collects pointer moves into strokes, which a painter turns into pixels through an ink cache that
 * outlives the single builds. Submitting filters the strokes and adds them to the store, whose
 * listeners then bring the new row into an open list.
 */
#include "app/workspace/arena/modebars/annotation/signature_list_panel.h"

#include <cmath>

#include "app/controls/attribute_controls.h"
#include "app/controls/my_button.h"
#include "app/controls/my_dialog.h"
#include "app/controls/my_popup_menu.h"
#include "app/controls/shell_texts.h"
#include "app/pdf/annotation/annotation_mode.h"
#include "app/pdf/annotation/signature_samples.h"
#include "app/pdf/editor.h"
#include "app/theme/svg_icon.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/workspace/arena/modebars/annotation/annotation_modebar.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/image.h"
#include "toolkit/rendering/clip.h"
#include "toolkit/services/characters.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

// Looks the text up for the given context and upper-cases the result, so keys are passed in their
// plain form.
std::string upperShellText(ui::BuildContext& context, std::string_view key) {
  return ui::toUpperCase(shellText(&context, key));
}

}  // namespace

// The list ------------------------------------------------------------------------------------

std::unique_ptr<ui::StateBase> SignatureListPanel::createState() const {
  return std::make_unique<SignatureListPanelState>();
}

// Listening starts before loading, so a change the store announces while it loads is not missed.
// The load is not awaited: the first build shows the samples present at that time.
void SignatureListPanelState::initState() {
  ui::State<DropdownAuxiliaryView>::initState();
  SignatureSampleManager& store = signatureSampleManager();
  // The listener captures this, hence the subscription is kept and cancelled in dispose().
  _storeSubscription = store.listen([this] {
    if (mounted()) setState({});
  });
  ui::unawaited(store.ensureLoaded());
}

// Cancels before the base class tears down, so the store no longer calls into this state.
void SignatureListPanelState::dispose() {
  _storeSubscription.cancel();
  ui::State<DropdownAuxiliaryView>::dispose();
}

// At most one editor is open in the whole list, so the thickness mark is dropped first. With the
// colour editor open on A, toggling B moves it to B, and toggling B again closes it. Samples are
// told apart by address.
void SignatureListPanelState::toggleColorEditor(const SignatureSample& sample) {
  _thicknessEditing = nullptr;
  _colorEditing = _colorEditing == &sample ? nullptr : &sample;
  setState({});
}

// Mirror of toggleColorEditor(): opening the thickness editor closes a colour editor on whichever
// row it was.
void SignatureListPanelState::toggleThicknessEditor(const SignatureSample& sample) {
  _colorEditing = nullptr;
  _thicknessEditing = _thicknessEditing == &sample ? nullptr : &sample;
  setState({});
}

// Runs for each slider change, so the store and the row's preview follow the drag. Only the
// closing call, with end set, takes the editor away; dropping the mark earlier would remove the
// slider in the middle of the drag.
void SignatureListPanelState::changeThickness(const SignatureSample& sample, double thickness, bool end) {
  ui::unawaited(signatureSampleManager().updateThickness(sample, thickness));
  if (end) _thicknessEditing = nullptr;
  if (mounted()) setState({});
}

// A colour is picked in one step, so the editor closes at once, unlike the thickness slider, which
// stays until its drag ends.
void SignatureListPanelState::changeColor(const SignatureSample& sample, ui::Color color) {
  _colorEditing = nullptr;
  ui::unawaited(signatureSampleManager().updateColor(sample, color));
  if (mounted()) setState({});
}

// Closes any open editor, then passes the sample to the mode before the pop. Without an annotation
// mode nothing is chosen, but the panel still closes.
void SignatureListPanelState::choose(const SignatureSample& sample) {
  _thicknessEditing = _colorEditing = nullptr;
  if (AnnotationMode* mode = annotationModeOf(*widget().editor)) mode->setActiveSignature(sample);
  if (mounted()) ui::Navigator::pop(context());
}

// The marks are plain pointers compared by address, so they are cleared before the sample leaves
// the store; one left behind could match another sample later placed at the same address. An
// editor open on a different row stays open.
void SignatureListPanelState::remove(const SignatureSample& sample) {
  if (_thicknessEditing == &sample || _colorEditing == &sample) _thicknessEditing = _colorEditing = nullptr;
  ui::unawaited(signatureSampleManager().remove(sample));
  if (mounted()) setState({});
}

// Row order is store order. The editor of a marked sample is inserted right below its row, so at
// most one extra child appears.
ui::WidgetRef SignatureListPanelState::build(ui::BuildContext& context) {
  Editor* editor = widget().editor;
  AnnotationMode* mode = annotationModeOf(*editor);
  std::shared_ptr<SignatureSample> active = mode ? mode->activeSignature() : nullptr;
  // The handler captures the editor besides this, because the panel is popped first and the editor
  // is still needed after that.
  ui::WidgetRef add = ui::make<MyButton>(MyButtonProps{
      .onPressed =
          [this, editor] {
            if (mounted()) ui::Navigator::pop(this->context());
            // The document view that shows this editor opens the dialog over itself.
            ui::unawaited(editor->addSignature());
          },
      .elevation = 2,
      .height = 24,
      .icon = "add",
      .iconSize = 12,
      .outerMargin = ui::EdgeInsets::zero(),
      .width = 24,
      .key = SignatureListPanel::addKey()});
  std::vector<ui::WidgetRef> children{
      ui::SizedBox({.height = 16}),
      ui::make<UISectionHeader>(UISectionHeaderProps{.title = shellText(&context, "signatures"), .accessory = add})};
  const auto& samples = signatureSampleManager().samples();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The current row is found by pointer identity with the mode's active signature, not by equal
    // ink or colour. With no active signature no row is current.
    children.push_back(entry(context, i, samples[i], samples[i] == active));
    if (_thicknessEditing == samples[i].get() || _colorEditing == samples[i].get()) {
      children.push_back(editorBox(context, *samples[i]));
    }
  }
  return ui::Padding({.padding = ui::EdgeInsets::fromLTRB(0, 0, 0, 16),
                      .child = ui::SizedBox({.width = SignatureListPanel::kWidth,
                                             .child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                                                                  .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                  .children = std::move(children)})})});
}

// The row and button keys are built from the index, so after a removal the rows below take over
// the keys of the rows above them.
ui::WidgetRef SignatureListPanelState::entry(ui::BuildContext& context, std::size_t index,
                                             const std::shared_ptr<SignatureSample>& sample, bool isCurrent) {
  const SignatureSample* s = sample.get();
  const auto button = [&](const char* icon, double size, ui::Key key, std::function<void()> onPressed) {
    return ui::make<MyIconButton>(MyIconButtonProps{.icon = SimpleSVGIcon(icon, size),
                                                    .constraints = ui::BoxConstraints::tightFor(32, 32),
                                                    .onPressed = std::move(onPressed),
                                                    .key = std::move(key)});
  };
  // The check mark is present in each row and merely transparent when the row is not current, so
  // the preview keeps its place when the selection moves. The preview shows the sample's own
  // colour at 70 percent opacity in a 64 by 24 box.
  ui::WidgetRef row = ui::Row(
      {.children = {ui::SizedBox({.width = 8}),
                    SimpleSVGIcon("check-1", 12, isCurrent ? ui::Colors::white : ui::Colors::transparent),
                    ui::Spacer(),
                    sample->buildWidget(sample->color.withOpacity(0.7), Size{64, 24}),
                    ui::Spacer(),
                    ui::SizedBox({.width = 12}),
                    button("ic-format-color-fill-24px", 16, SignatureListPanel::colorKey(index),
                           [this, s] { toggleColorEditor(*s); }),
                    button("ic-line-weight-24px", 14, SignatureListPanel::thicknessKey(index),
                           [this, s] { toggleThicknessEditor(*s); }),
                    button("bin-1", 14, SignatureListPanel::deleteKey(index), [this, s] { remove(*s); })}});
  return ui::GestureDetector(
      {.onTap = [this, s] { choose(*s); },
       .child = ui::Container({.color = isCurrent ? toggleableActiveColor(Theme::of(context)) : SignatureListPanel::kRowColor,
                               .margin = ui::EdgeInsets::fromLTRB(8, 4, 8, 0),
                               .child = std::move(row)}),
       .key = SignatureListPanel::rowKey(index)});
}

// Call it only for a sample that carries one of the two marks, as build() does: anything not
// marked for thickness gets the colour palette.
ui::WidgetRef SignatureListPanelState::editorBox(ui::BuildContext& context, const SignatureSample& sample) {
  const ThemeData& theme = Theme::of(context);
  ui::WidgetRef content;
  ui::Key key;
  if (_thicknessEditing == &sample) {
    key = SignatureListPanel::thicknessEditorKey();
    content = ui::Column(
        {.mainAxisSize = ui::MainAxisSize::min,
         .children = {ui::make<UISectionHeader>(UISectionHeaderProps{
                          .title = upperShellText(context, "thickness"),
                          .accessory = ui::Text(pointsLabel(sample.thickness), {.style = {.fontSize = 11}})}),
                      ui::make<NonLinearSlider>(NonLinearSliderProps{
                          .value = sample.thickness,
                          .onChanged = [this, &sample](double v) { changeThickness(sample, v, false); },
                          .onChangeEnd = [this, &sample](double v) { changeThickness(sample, v, true); }})}});
  } else {
    key = SignatureListPanel::colorEditorKey();
    content = ui::make<UIColorPalette>(
        UIColorPaletteProps{.color = sample.color, .onChanged = [this, &sample](ui::Color c) { changeColor(sample, c); }});
  }
  return ui::Container({.padding = ui::EdgeInsets::all(8),
                        .decoration = ui::BoxDecoration{.color = theme.primaryColor,
                                                        .border = ui::Border::all(theme.primaryColorDark)},
                        .margin = ui::EdgeInsets::fromLTRB(8, 4, 8, 0),
                        .child = std::move(content),
                        .key = std::move(key)});
}

// The dialog ----------------------------------------------------------------------------------

// The pad's ink kept as pixels: a move strokes only the segments it added, since stroking the
// whole drawing again on each frame grows with its length.
class SignaturePadInk {
public:
  // The pixels of `strokes`, `size` units at `pixelScale` pixels a unit; drawn again in full only
  // when the pen, the size or the scale changed or strokes were taken away.
  const ui::Image& update(const std::vector<Stroke>& strokes, ui::Color color, double thickness, ui::Size size,
                          double pixelScale) {
    // Each of these makes the old pixels useless: a new pen recolours or widens all strokes, a new
    // size or scale changes the pixel grid, and fewer strokes mean a reset. The count test also
    // comes first so that the loop below can index strokes by the positions of _drawn.
    bool again = !_image || color != _color || thickness != _thickness || size != _size || pixelScale != _scale ||
                 strokes.size() < _drawn.size();
    // Change is judged by point counts, so points already drawn are taken to stay as they are;
    // strokes may grow at the end or be added.
    for (std::size_t i = 0; !again && i < _drawn.size(); ++i) again = strokes[i].size() < _drawn[i];
    if (again) {
      // Rounded up so that the last partial pixel is covered: 100.4 units at scale 1.5 are 150.6
      // pixels and give 151. The minimum of 1 keeps the image from having a zero side when the pad
      // has no extent.
      _image = ui::Image::blank(std::max(1, int(std::ceil(size.width * pixelScale))),
                                std::max(1, int(std::ceil(size.height * pixelScale))));
      _drawn.clear();
      _color = color;
      _thickness = thickness;
      _size = size;
      _scale = pixelScale;
    }
    // New strokes start at 0 points drawn. After a full restart _drawn was cleared, so all strokes
    // start at 0 and are drawn again.
    _drawn.resize(strokes.size(), 0);
    ui::Canvas canvas(_image);
    // Strokes are in pad units; scaling the canvas lets the points and the pen width be used
    // unchanged.
    canvas.scale(pixelScale, pixelScale);
    const ui::Paint paint{.color = color, .style = ui::PaintingStyle::stroke, .strokeWidth = thickness,
                          .strokeCap = ui::StrokeCap::round, .strokeJoin = ui::StrokeJoin::round};
    for (std::size_t i = 0; i < strokes.size(); ++i) {
      const Stroke& stroke = strokes[i];
      // With drawn counts 5 and 2 against strokes of 5 and 3 points, the first stroke is skipped,
      // and the second starts at point 1 and adds the single segment from point 1 to point 2.
      if (stroke.empty() || _drawn[i] == stroke.size()) continue;
      // From the last point drawn, so that the new segments join the old ones.
      const std::size_t from = _drawn[i] == 0 ? 0 : _drawn[i] - 1;
      ui::Path path;
      path.moveTo(stroke[from].dx, stroke[from].dy);
      for (std::size_t n = from + 1; n < stroke.size(); ++n) path.lineTo(stroke[n].dx, stroke[n].dy);
      // A dot has no length: it shows as a round cap.
      if (stroke.size() == 1) path.lineTo(stroke[0].dx, stroke[0].dy);
      canvas.drawPath(path, paint);
      // Recorded after drawing, so the next update() continues from this stroke's last point.
      _drawn[i] = stroke.size();
    }
    return _image;
  }

private:
  ui::Image _image;
  ui::Color _color;
  double _thickness = 0;
  ui::Size _size;
  double _scale = 0;
  // Never longer than the strokes of the last update(), and each count is at most that stroke's
  // size then.
  std::vector<std::size_t> _drawn;  // points already drawn, per stroke
};

namespace {

// A new painter is made on each build, while the ink is shared between them and so keeps its
// pixels from one frame to the next.
class PadInkPainter final : public ui::CustomPainter {
public:
  PadInkPainter(std::shared_ptr<SignaturePadInk> ink, ui::Color color, double thickness, std::vector<Stroke> strokes)
      : _ink(std::move(ink)), _color(color), _thickness(thickness), _strokes(std::move(strokes)) {}

  void paint(ui::Canvas& canvas, ui::Size size) override {
    const ui::Image& pixels = _ink->update(_strokes, _color, _thickness, size, canvas.pixelScale());
    // The target is the image size divided by the scale, not the pad size, so that each image
    // pixel lands on one device pixel without stretching. For 151 pixels at scale 1.5 that is
    // about 100.67 units where the pad has 100.4; the clip around the pad cuts the excess.
    canvas.drawImageRect(pixels, ui::Rect::fromLTWH(0, 0, pixels.width(), pixels.height()),
                         ui::Rect::fromLTWH(0, 0, pixels.width() / canvas.pixelScale(), pixels.height() / canvas.pixelScale()));
  }
  bool shouldRepaint(const ui::CustomPainter& old) const override {
    // The cast is unchecked: the painter being replaced has to be a PadInkPainter too, as it is
    // where pad() builds them.
    const auto& o = static_cast<const PadInkPainter&>(old);
    return o._ink != _ink || o._color != _color || o._thickness != _thickness || o._strokes != _strokes;
  }

private:
  const std::shared_ptr<SignaturePadInk> _ink;
  const ui::Color _color;
  const double _thickness;
  // A copy, not a reference: the dialog appends to its strokes in place, and a shared list would
  // compare equal to itself in shouldRepaint().
  const std::vector<Stroke> _strokes;
};

}  // namespace

std::unique_ptr<ui::StateBase> AddSignatureDialog::createState() const {
  return std::make_unique<AddSignatureDialogState>();
}

// The pen belongs to the whole drawing, not to a stroke: the next paint finds another colour in
// the ink and redraws all strokes with it.
void AddSignatureDialogState::setPenColor(ui::Color color) {
  _penColor = color;
  if (mounted()) setState({});
}

// Called for each step of the slider, and like a new colour it applies to the strokes already on
// the pad.
void AddSignatureDialogState::setPenThickness(double thickness) {
  _penThickness = thickness;
  if (mounted()) setState({});
}

// Leaves the pen as it is. The ink needs no call of its own, since fewer strokes than it has drawn
// make it start from a blank image.
void AddSignatureDialogState::reset() {
  _strokes.clear();
  if (mounted()) setState({});
}

// Keeps strokes with at least one segment. Sizes 0, 1 and 7 leave only the last: 0 is a press that
// never moved, and 1 is a dot that the pad shows but that is not stored.
std::vector<Stroke> AddSignatureDialogState::inkedStrokes(const std::vector<Stroke>& strokes) {
  std::vector<Stroke> inked;
  for (const Stroke& stroke : strokes) {
    if (stroke.size() >= 2) inked.push_back(stroke);
  }
  return inked;
}

// The strokes are stored with the pen as it is now. If none is left after the filter, nothing is
// added, and the dialog closes all the same. The store's add is not awaited, so the dialog does
// not wait for it.
void AddSignatureDialogState::submit() {
  std::vector<Stroke> inked = inkedStrokes(_strokes);
  if (!inked.empty()) {
    // Becomes a sample of the store, not the one the tool places.
    ui::unawaited(signatureSampleManager().add(SignatureSample{
        .color = _penColor, .thickness = _penThickness, .pathList = PathList::fromRawPointsList(inked)}));
  }
  if (mounted()) ui::Navigator::pop(context());
}

ui::WidgetRef AddSignatureDialogState::pad(ui::BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  // Made once and kept by the state; a fresh one on each build would stroke the whole drawing
  // again.
  if (!_ink) _ink = std::make_shared<SignaturePadInk>();
  ui::WidgetRef paint =
      ui::CustomPaint({.painter = std::make_shared<PadInkPainter>(_ink, _penColor, _penThickness, _strokes)});
  // A press opens an empty stroke, and its points come from the moves that follow, so there is no
  // need to rebuild on the press itself. Positions are local to the pad, which matches the units
  // the ink draws in.
  return ui::Listener(
      {.onPointerDown = [this](const ui::PointerEvent&) { _strokes.emplace_back(); },
       .onPointerMove =
           [this](const ui::PointerEvent& event) {
             // A reset while the pointer is down clears the list, and the next move would then
             // find no stroke to append to.
             if (_strokes.empty()) _strokes.emplace_back();
             _strokes.back().push_back(event.localPosition);
             if (mounted()) setState({});
           },
       .behavior = ui::HitTestBehavior::opaque,
       .child = ui::Container({.decoration = ui::BoxDecoration{.color = theme.colorScheme.surface,
                                                               .border = ui::Border::all(theme.dividerColor),
                                                               .borderRadius = ui::BorderRadius::circular(4)},
                               .child = ui::ClipRect({.child = std::move(paint)})}),
       .key = AddSignatureDialog::padKey()});
}

ui::WidgetRef AddSignatureDialogState::toolButton(const char* icon, std::string tooltip, ui::Key key,
                                                  std::function<void()> onPressed) {
  return ui::make<MyButton>(MyButtonProps{.onPressed = std::move(onPressed),
                                          .height = 32,
                                          .icon = icon,
                                          .outerMargin = ui::EdgeInsets::fromLTRB(0, 0, 8, 0),
                                          .tooltip = std::move(tooltip),
                                          .width = 40,
                                          .key = std::move(key)});
}

// The builder supplies the menu's own context, so the pop after a pick closes the menu and not the
// dialog below it. The entry itself is passed as disabled; the palette inside reacts to the pick.
void AddSignatureDialogState::showColorMenu(ui::BuildContext& anchor) {
  ui::WidgetRef palette = ui::Builder({.builder = [this](ui::BuildContext& menu) {
    return ui::Padding({.padding = ui::EdgeInsets::symmetric(10, 4),
                        .child = ui::make<UIColorPalette>(UIColorPaletteProps{
                            .color = _penColor, .onChanged = [this, &menu](ui::Color c) {
                              setPenColor(c);
                              ui::Navigator::pop(menu);
                            }})});
  }});
  ui::unawaited(MyPopupMenu::show(anchor, std::vector<MyPopupMenuEntryRef>{
                                      std::make_shared<MyPopupMenuItem>(MyPopupMenuItemProps{.child = palette, .enabled = false})},
                                  "add_signature",
                                  {.elevation = 10, .positionAlignment = MyPopupMenuPositionAlignment::rightCenter}));
}

// The pen follows the slider while it is dragged, so the pad shows the new width at once, and the
// menu closes when the drag ends. The title is looked up beforehand and captured as a string.
void AddSignatureDialogState::showThicknessMenu(ui::BuildContext& anchor) {
  const std::string title = upperShellText(anchor, "thickness");
  ui::WidgetRef slider = ui::Builder({.builder = [this, title](ui::BuildContext& menu) {
    return ui::make<Sliderpad>(SliderpadProps{.title = title,
                                              .value = _penThickness,
                                              .onChanged = [this](double v) { setPenThickness(v); },
                                              .onChangeEnd = [&menu](double) { ui::Navigator::pop(menu); }});
  }});
  ui::unawaited(MyPopupMenu::show(anchor, std::vector<MyPopupMenuEntryRef>{
                                      std::make_shared<MyPopupMenuItem>(MyPopupMenuItemProps{.child = slider, .enabled = false})},
                                  "add_signature",
                                  {.elevation = 10, .positionAlignment = MyPopupMenuPositionAlignment::rightCenter}));
}

ui::WidgetRef AddSignatureDialogState::build(ui::BuildContext& context) {
  // Wraps the button in a builder to get a context at the button's own place in the tree, which
  // the menu is then anchored to; the dialog's context would anchor it to the whole dialog. The
  // member pointer selects which menu opens.
  const auto anchored = [this](const char* icon, const char* tooltip, ui::Key key,
                               void (AddSignatureDialogState::*show)(ui::BuildContext&)) {
    return ui::Builder({.builder = [this, icon, tooltip, key, show](ui::BuildContext& anchor) {
      return toolButton(icon, tooltip, key, [this, &anchor, show] { (this->*show)(anchor); });
    }});
  };
  // The debug label doubles as the widget key, so the two have to stay distinct between the
  // buttons. The first argument is a text key and the second an icon name: the cancel button has
  // the text "cancel" and the icon "close".
  const auto bigButton = [&](const char* labelKey, const char* icon, const char* debugLabel, bool active,
                             std::function<void()> onPressed) {
    return ui::make<MyButton>(MyButtonProps{.onPressed = std::move(onPressed),
                                            .active = active,
                                            .debugLabel = debugLabel,
                                            .height = 62,
                                            .icon = icon,
                                            .label = upperShellText(context, labelKey),
                                            .width = 100,
                                            .key = ui::ValueKey(std::string(debugLabel))});
  };
  // The spacer pushes cancel and submit to the far end of the row, away from the pen tools. Cancel
  // pops without touching the store, so the drawing is dropped with the dialog's state.
  ui::WidgetRef buttons = ui::Row(
      {.children = {anchored("fill-color", "Color", AddSignatureDialog::colorKey(), &AddSignatureDialogState::showColorMenu),
                    anchored("ic-line-weight-24px", "Thickness", AddSignatureDialog::thicknessKey(),
                             &AddSignatureDialogState::showThicknessMenu),
                    toolButton("synchronize-arrow", shellText(&context, "reset"), AddSignatureDialog::resetKey(),
                               [this] { reset(); }),
                    ui::Spacer(),
                    bigButton("cancel", "close", "add_signature_cancel", false,
                              [this] {
                                if (mounted()) ui::Navigator::pop(this->context());
                              }),
                    bigButton("done", "check-1", "add_signature_submit", true, [this] { submit(); })}});
  // The pad takes the height left over by the button row and the fixed gaps.
  return ui::Padding({.padding = ui::EdgeInsets::all(20),
                      .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                           // Each move repaints the pad alone.
                                           .children = {ui::SizedBox({.height = 8}),
                                                        ui::Expanded({.child = ui::RepaintBoundary({.child = pad(context)})}),
                                                        ui::SizedBox({.height = 16}),
                                                        ui::RepaintBoundary({.child = std::move(buttons)})}})});
}

// Completes when the dialog is closed, by either big button, and gives no sign of which one; a new
// signature shows up through the store. The barrier is not dismissible, so a tap beside the dialog
// does not throw the drawing away.
ui::Future<void> showAddSignatureDialog(const ui::BuildContext& context, Editor& editor) {
  ui::Future<std::any> closed = showMyDialog(ui::make<AddSignatureDialog>(AddSignatureDialogProps{.editor = &editor}),
                                             context, {.barrierDismissible = false});
  co_await closed;
}

}  // namespace vellora

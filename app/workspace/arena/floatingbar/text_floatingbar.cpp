/*
 * Shows the controls for the selected text and writes each choice straight back to its
 * TextStorage. Every build asks the storage for the selected styles, reduces them to the values
 * they have in common and passes these to the controls. The state keeps no copy of the formatting:
 * notices from the storage, the element and the face manager make it build again. Subscriptions to
 * the first two are made in the first build, where it is known whether the bar is only being
 * measured. Waits for fonts run as coroutines that may resume after the state has gone, so they
 * share a flag with it.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/logger.h"
#include "app/controls/font_controls.h"
#include "app/controls/measure_size.h"
#include "app/controls/my_button.h"
#include "app/pdf/compound_attribute.h"
#include "app/pdf/face_manager.h"
#include "app/pdf/para/para.h"
#include "app/pdf/pdf_element.h"
#include "app/theme/svg_icon.h"
#include "app/trace/tracer.h"
#include "app/workspace/arena/floatingbar/floatingbar_parts.h"
#include "toolkit/widgets/basic.h"

namespace vellora {

// The key carries the element's id, so bars for two elements never have equal keys: id 7 gives
// "TextEditingFloatingbar/7". The storage is held by reference and must outlive the widget.
TextEditingFloatingbar::TextEditingFloatingbar(PDFElement& element, TextStorage& storage, std::function<void()> onRemove)
    : Floatingbar(element, ui::ValueKey("TextEditingFloatingbar/" + std::to_string(element.id()))),
      storage(storage),
      onRemove(std::move(onRemove)) {}

ui::ChangeNotifier* TextEditingFloatingbar::remeasureSource() const { return &storage; }

namespace {

const ui::Color kOnBackground{0x42000000};

// A free text keeps its alignment as left or right, a text block as start or end.
ui::TextAlign startOrEnd(ui::TextAlign align) {
  // A storage that answers left lights the start button this way. Other values pass unchanged, and
  // one that is not start, center or end lights no button.
  if (align == ui::TextAlign::left) return ui::TextAlign::start;
  if (align == ui::TextAlign::right) return ui::TextAlign::end;
  return align;
}

// The value every style shares, none when they differ or there are none.
template <typename T, typename Get>
std::optional<T> uniform(const std::vector<PDFTextStyle>& styles, Get get) {
  // Guards front(), which must not be called on an empty vector.
  if (styles.empty()) return std::nullopt;
  const T first = get(styles.front());
  // One mismatch settles the answer: sizes 12, 12 and 14 give none, while 12 and 12 give 12. Only
  // operator== is needed of the type.
  for (const PDFTextStyle& style : styles)
    if (!(get(style) == first)) return std::nullopt;
  return first;
}

// Reads and changes the storage through the widget. Its asynchronous work is done in static
// coroutines, so that each use of the state after a wait has to go through an explicit pointer and
// the flag beside it.
class TextEditingFloatingbarState final : public ui::State<TextEditingFloatingbar> {
public:
  // Clears the flag here as well, so a waiting coroutine is stopped even if the state is destroyed
  // without dispose having run.
  ~TextEditingFloatingbarState() override { *_alive = false; }

protected:
  void initState() override {
    _faceSubscription = faceManager().listen([this] {
      if (mounted()) setState({});
    });
    // The coroutine gets its own share of the flag, because the load may end after this state has
    // been destroyed.
    ui::unawaited(waitForFaces(this, _alive));
  }

  void dispose() override {
    *_alive = false;
    // Callbacks of these subscriptions capture the state, so none may stay registered once it is
    // disposed.
    _faceSubscription.cancel();
    _storageSubscription.cancel();
    _elementSubscription.cancel();
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    TextStorage& storage = widget().storage;
    // Runs in the first build because isMeasuring needs a context. The flag is set before the
    // test, so the decision is made once, and a bar built for measuring never subscribes to the
    // storage or the element.
    if (!_setUp) {
      _setUp = true;
      if (!isMeasuring(context)) {
        const auto rebuild = [this] {
          if (mounted()) setState({});
        };
        _storageSubscription = storage.listen(rebuild);
        // A free text's storage speaks through its annotation.
        _elementSubscription = widget().element.listen(rebuild);
      }
    }
    // Faces and storage become ready independently, and the code below needs both. Until then the
    // bar is an empty box; the face and storage listeners or waitForFaces bring the next build.
    if (!faceManager().isLoaded() || !storage.inited()) return ui::SizedBox({});
    // A snapshot for this build, from which all the shared values below are taken, so that the
    // controls agree with one another.
    const std::vector<PDFTextStyle> styles = storage.selectedStyles();
    std::vector<FacePtr> faces;
    for (const PDFTextStyle& style : styles) faces.push_back(style.face);
    // A style without a face counts as having an empty name, so mixing it with a named face leaves
    // no common family.
    const std::optional<std::string> familyName =
        uniform<std::string>(styles, [](const PDFTextStyle& s) { return s.face ? s.face->familyName : std::string(); });
    // Stays null when the names differ or no face knows its family. Otherwise the first face that
    // yields a family decides, which is enough because all names are equal here; the assignment
    // inside the condition is intended.
    FaceFamilyPtr family;
    if (familyName)
      for (const FacePtr& face : faces)
        if (face && (family = face->family())) break;
    // Passed on as an optional, so a selection with sizes 12 and 14 reaches the size button
    // without a value instead of with a misleading one.
    const std::optional<double> size = uniform<double>(styles, [](const PDFTextStyle& s) { return s.fontSize; });
    const std::optional<ui::Color> color = uniform<ui::Color>(styles, [](const PDFTextStyle& s) { return s.color; });

    // The callbacks below copy this pointer, so they stay valid after build returns for as long as
    // the storage lives.
    TextStorage* s = &storage;
    std::vector<ui::WidgetRef> children{
        ui::SizedBox({.width = 4}),
        ui::SizedBox({.width = 120,
                      .child = fontFamilyDropdownButtonBuilder().build(
                          family, [this](std::optional<std::string> name) { ui::unawaited(onFamily(this, _alive, std::move(name))); }),
                      .key = TextEditingFloatingbar::familyKey()}),
        ui::SizedBox({.width = 12}),
        ui::make<FontSizeMenuButton>(FontSizeMenuButtonProps{.value = size,
                                                             .onSubmit = [s](double fontSize) {
                                                               TRACE_BUTTON("FLTB.Para.ChangeFontSize");
                                                               // Takes the keyboard focus to the text's own node,
                                                               // so that typing goes on in the text after a size
                                                               // was submitted.
                                                               s->focusNode().requestFocus();
                                                               s->setFontSize(fontSize);
                                                             },
                                                             .key = TextEditingFloatingbar::sizeKey()}),
        ui::SizedBox({.width = 12}),
        traitButton(FaceTrait::bold(), faces, "text-bold", "Bold"),
        traitButton(FaceTrait::italic(), faces, "text-italic", "Italic"),
        paletteButton(context, [color] { return color; },
                      [this, s](ui::Color chosen) {
                        TRACE_BUTTON("FLTB.Para.ChangeColor");
                        // The palette can report a colour after this bar has left the tree; such a
                        // late choice is dropped.
                        if (mounted()) s->setColor(chosen);
                      },
                      "floatingbar_para_color"),
        ui::SizedBox({.width = 4})};
    for (ui::TextAlign align : {ui::TextAlign::start, ui::TextAlign::center, ui::TextAlign::end})
      children.push_back(alignButton(align));
    children.push_back(ui::make<MyIconButton>(MyIconButtonProps{.icon = SimpleSVGIcon("bin-1", 14),
                                                                .padding = ui::EdgeInsets::all(8),
                                                                .onPressed = [this] {
                                                                  TRACE_BUTTON("FLTB.Para.Delete");
                                                                  // onRemove may be empty, in which case the press is
                                                                  // only traced.
                                                                  if (widget().onRemove) widget().onRemove();
                                                                },
                                                                .tooltip = "Remove",
                                                                .key = TextEditingFloatingbar::removeKey()}));
    return ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center,
                    .mainAxisSize = ui::MainAxisSize::min,
                    .children = std::move(children)});
  }

private:
  // A toggle for one face trait. When the trait is not available for the selected faces, press
  // stays empty, which leaves the button without an action, and the icon gets a separate colour.
  ui::WidgetRef traitButton(const FaceTrait& trait, const std::vector<FacePtr>& faces, const char* icon,
                            const std::string& label) {
    TextStorage& storage = widget().storage;
    const bool enabled = storage.inited() && trait.isEnabled(faces);
    const bool on = trait.isOn(faces);
    std::function<void()> press;
    if (enabled) {
      // The lambda keeps the state the button showed when built, so a press asks for the opposite
      // of what the user saw: a lit Bold switches bold off for the selection.
      press = [&storage, &trait, on, label] {
        TRACE_BUTTON("FLTB.Para." + label);
        storage.setFaceTrait(trait, !on);
      };
    }
    return ui::Container({.decoration = ui::BoxDecoration{.color = on ? kOnBackground : ui::Colors::transparent,
                                                          .borderRadius = ui::BorderRadius::circular(6)},
                          .child = ui::make<MyIconButton>(MyIconButtonProps{
                              .icon = SimpleSVGIcon(icon, 12, enabled ? std::nullopt : std::optional(ui::Color(0x61FFFFFF))),
                              .padding = ui::EdgeInsets::all(8),
                              .onPressed = std::move(press),
                              .tooltip = label,
                              .key = TextEditingFloatingbar::traitKey(label)}),
                          .key = TextEditingFloatingbar::traitKey(label + "/box")});
  }

  // Unlike a trait, an alignment cannot be switched off, so the button of the current one gets no
  // action and only shows the highlight.
  ui::WidgetRef alignButton(ui::TextAlign align) {
    TextStorage& storage = widget().storage;
    const std::string name = textAlignName(align);
    // Compares in start and end terms, since the storage may answer left or right. A press below
    // also hands the storage start, center or end, never left or right.
    const bool current = startOrEnd(storage.align()) == align;
    std::function<void()> press;
    if (!current) {
      press = [&storage, align, name] {
        TRACE_BUTTON("FLTB.Para.Align.TextAlign." + name);
        storage.setAlign(align);
      };
    }
    const char* icon = align == ui::TextAlign::start    ? "paragraph-left-align"
                       : align == ui::TextAlign::center ? "paragraph-center-align"
                                                        : "paragraph-right-align";
    return ui::Container({.decoration = ui::BoxDecoration{.color = current ? kOnBackground : ui::Colors::transparent,
                                                          .borderRadius = ui::BorderRadius::circular(6)},
                          .child = ui::make<MyIconButton>(MyIconButtonProps{.icon = SimpleSVGIcon(icon, 12),
                                                                            .padding = ui::EdgeInsets::all(8),
                                                                            .onPressed = std::move(press),
                                                                            .tooltip = "Align " + name,
                                                                            .key = TextEditingFloatingbar::alignKey(name)})});
  }

  // Static, with the flag taken by value, so that the coroutine's frame holds everything it needs
  // to decide whether self may still be touched.
  static ui::Future<void> waitForFaces(TextEditingFloatingbarState* self, std::shared_ptr<bool> alive) {
    ui::Future<bool> load = faceManager().ensureLoaded();
    try {
      // The bool result is not used, because build asks isLoaded itself.
      co_await load;
    } catch (const std::exception& e) {
      // A failed load ends here with a warning; no rebuild is requested, so the bar stays as it is
      // until some listener fires.
      Logger::warn(std::string("[FLTB] the fonts did not load: ") + e.what());
      co_return;
    }
    // The flag must be read first: mounted() is a call on self, which may no longer exist when the
    // flag is false.
    if (*alive && self->mounted()) self->setState({});
  }

  // Only an installed family is taken, by its regular face or, lacking one, the next it has.
  static ui::Future<void> onFamily(TextEditingFloatingbarState* self, std::shared_ptr<bool> alive,
                                   std::optional<std::string> name) {
    TRACE_BUTTON("FLTB.Para.ChangeFontFamily");
    if (!name) co_return;
    ui::Future<FaceFamilyPtr> lookup = faceManager().findFamily(*name);
    const FaceFamilyPtr family = co_await lookup;
    // Everything is checked after the wait, because the bar may have gone or the name may have
    // matched no family in the meantime.
    if (!*alive || !self->mounted() || !family || !family->platform) co_return;
    // Tried in order of preference: a family with only a bold and an italic face gives the bold
    // one. With none of the four, the text keeps its font.
    for (const FacePtr& face : {family->regular, family->bold, family->italic, family->boldItalic}) {
      if (!face) continue;
      // The storage is given the name of the face, not of the family, and is read from the widget
      // only now, after the wait.
      self->widget().storage.setFontFamily(face->name);
      co_return;
    }
  }

  bool _setUp = false;
  ui::Subscription _faceSubscription;
  ui::Subscription _storageSubscription;
  ui::Subscription _elementSubscription;
  // Shared with the coroutines, so the flag can still be read after the state is destroyed.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<ui::StateBase> TextEditingFloatingbar::createState() const {
  return std::make_unique<TextEditingFloatingbarState>();
}

}  // namespace vellora

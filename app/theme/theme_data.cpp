/*
 * Supplies themes to the widget tree and blends one into another. AnimatedTheme() creates a
 * stateful widget whose controller runs from 0 to 1 when its theme is replaced; on the way,
 * current() asks ThemeData::lerp() for the in-between theme and build() places it in a Theme above
 * the child. Descendants read it through Theme::of() and IconTheme::of(), which have fallbacks for
 * when no such widget is above them. Values that cannot be blended switch at the halfway point.
 */
#include "app/theme/theme_data.h"

#include "app/theme/my_theme_manager.h"
#include "toolkit/widgets/animated.h"

namespace vellora {
namespace {

using ui::Color;

Color mix(Color a, Color b, double t) { return Color::lerp(a, b, t); }

// Two set colours blend. If one is missing there is nothing to blend with, so the result switches
// at 0.5: from a colour to none, the colour holds at 0.49 and is gone at 0.5.
std::optional<Color> mix(const std::optional<Color>& a, const std::optional<Color>& b, double t) {
  if (a && b) return Color::lerp(*a, *b, t);
  return t < 0.5 ? a : b;
}

// With both set, 18 and 24 at t = 0.25 give 18 + 6 * 0.25 = 19.5.
std::optional<double> mix(const std::optional<double>& a, const std::optional<double>& b, double t) {
  if (a && b) return *a + (*b - *a) * t;
  return t < 0.5 ? a : b;
}

// Returns a reference to one of its arguments, so the result has to be copied or used while both
// are alive.
template <class T>
const T& pick(const T& a, const T& b, double t) {
  return t < 0.5 ? a : b;
}

class AnimatedThemeWidget final : public ui::StatefulWidget {
public:
  explicit AnimatedThemeWidget(AnimatedThemeProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const AnimatedThemeProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class AnimatedThemeState final : public ui::State<AnimatedThemeWidget> {
  void initState() override {
    _controller = std::make_unique<ui::AnimationController>(
        ui::AnimationControllerProps{.duration = widget().props.duration, .vsync = ui::vsyncOf(context())});
    // A value of 1 means no transition is running, so the first build shows the given theme
    // itself.
    _controller->setValue(1);
    _controller->addListener(this, [this] {
      if (!_updating) setState({});
    });
    _from = _to = widget().props.data;
  }

  void didUpdateWidget(const AnimatedThemeWidget& old) override {
    // The duration is taken over before the comparison, so it also changes when the theme does
    // not.
    _controller->duration = widget().props.duration;
    // This compares pointers, not contents: a freshly built theme with equal colours still starts
    // a transition, so callers should keep and pass the same object while nothing changes.
    if (widget().props.data == old.props.data) return;
    // current() reads _from, _to and the controller's value, so it has to run before _to is
    // replaced and the controller restarts. Interrupted at 0.3, the new transition starts from the
    // 0.3 blend, without a jump.
    _from = current();
    _to = widget().props.data;
    _updating = true;  // rebuilding already
    (void)_controller->forward(0);
    _updating = false;
  }

  void dispose() override { _controller->dispose(); }

  ui::WidgetRef build(ui::BuildContext&) override { return ui::make<Theme>(current(), widget().props.child); }

  std::shared_ptr<const ThemeData> current() {
    const double t = _controller->value();
    // At the end, or with either theme null, the target is returned as it is. If that is null,
    // Theme::of() uses its fallback.
    if (t >= 1 || !_from || !_to) return _to;
    // The blend is kept with the controller value it was made for, so another build at the same
    // value gets the same object without a new lerp.
    if (_frameValue != t || !_frame) {
      _frame = std::make_shared<const ThemeData>(ThemeData::lerp(*_from, *_to, t));
      _frameValue = t;
    }
    return _frame;
  }

  std::unique_ptr<ui::AnimationController> _controller;
  std::shared_ptr<const ThemeData> _from, _to, _frame;
  double _frameValue = -1;
  bool _updating = false;
};

std::unique_ptr<ui::StateBase> AnimatedThemeWidget::createState() const {
  return std::make_unique<AnimatedThemeState>();
}

}  // namespace

// Keeps one extension per type when used for adding: a match is replaced in its place, otherwise
// the new one goes to the end. The argument must not be null, since its type() is read.
void ThemeData::setExtension(std::shared_ptr<const ThemeExtension> extension) {
  for (auto& e : extensions) {
    if (e && e->type() == extension->type()) {
      e = std::move(extension);
      return;
    }
  }
  extensions.push_back(std::move(extension));
}

ThemeData ThemeData::lerp(const ThemeData& a, const ThemeData& b, double t) {
  // Starting from a copy of the nearer theme makes fields not mixed below, such as brightness and
  // sliderTheme, switch at 0.5. A new field that should fade needs its own line here.
  ThemeData r = pick(a, b, t);
  r.primaryColor = mix(a.primaryColor, b.primaryColor, t);
  r.primaryColorLight = mix(a.primaryColorLight, b.primaryColorLight, t);
  r.primaryColorDark = mix(a.primaryColorDark, b.primaryColorDark, t);
  r.canvasColor = mix(a.canvasColor, b.canvasColor, t);
  r.dialogBackgroundColor = mix(a.dialogBackgroundColor, b.dialogBackgroundColor, t);
  r.cardColor = mix(a.cardColor, b.cardColor, t);
  r.dividerColor = mix(a.dividerColor, b.dividerColor, t);
  r.unselectedWidgetColor = mix(a.unselectedWidgetColor, b.unselectedWidgetColor, t);
  r.disabledColor = mix(a.disabledColor, b.disabledColor, t);
  r.focusColor = mix(a.focusColor, b.focusColor, t);
  const ColorScheme &ca = a.colorScheme, &cb = b.colorScheme;
  r.colorScheme = {.brightness = pick(ca.brightness, cb.brightness, t),
                   .primary = mix(ca.primary, cb.primary, t),
                   .onPrimary = mix(ca.onPrimary, cb.onPrimary, t),
                   .secondary = mix(ca.secondary, cb.secondary, t),
                   .onSecondary = mix(ca.onSecondary, cb.onSecondary, t),
                   .error = mix(ca.error, cb.error, t),
                   .onError = mix(ca.onError, cb.onError, t),
                   .surface = mix(ca.surface, cb.surface, t),
                   .onSurface = mix(ca.onSurface, cb.onSurface, t),
                   .primaryContainer = mix(ca.primaryContainer, cb.primaryContainer, t),
                   .onPrimaryContainer = mix(ca.onPrimaryContainer, cb.onPrimaryContainer, t),
                   .outline = mix(ca.outline, cb.outline, t),
                   .background = mix(ca.background, cb.background, t),
                   .onBackground = mix(ca.onBackground, cb.onBackground, t)};
  r.textSelectionTheme = {mix(a.textSelectionTheme.cursorColor, b.textSelectionTheme.cursorColor, t),
                          mix(a.textSelectionTheme.selectionColor, b.textSelectionTheme.selectionColor, t)};
  r.iconTheme = {.color = mix(a.iconTheme.color, b.iconTheme.color, t),
                 .size = mix(a.iconTheme.size, b.iconTheme.size, t),
                 .opacity = mix(a.iconTheme.opacity, b.iconTheme.opacity, t)};
  r.buttonTheme.textColor = mix(a.buttonTheme.textColor, b.buttonTheme.textColor, t);
  r.floatingActionButtonForeground = mix(a.floatingActionButtonForeground, b.floatingActionButtonForeground, t);
  r.progressIndicatorColor = mix(a.progressIndicatorColor, b.progressIndicatorColor, t);
  r.popupMenuTheme.textStyle.color = mix(a.popupMenuTheme.textStyle.color, b.popupMenuTheme.textStyle.color, t);
  // The copy brought along the nearer theme's extensions; without clearing them, the merged ones
  // would be added as duplicates.
  r.extensions.clear();
  for (const auto& ea : a.extensions) {
    if (!ea) continue;
    const ThemeExtension* eb = nullptr;
    for (const auto& candidate : b.extensions)
      if (candidate && candidate->type() == ea->type()) eb = candidate.get();
    // An extension found just in a stays until halfway, then leaves a null that is erased at the
    // end.
    r.extensions.push_back(eb ? ea->lerp(*eb, t) : (t < 0.5 ? ea : nullptr));
  }
  for (const auto& eb : b.extensions) {
    if (!eb) continue;
    bool inA = false;
    for (const auto& ea : a.extensions) inA = inA || (ea && ea->type() == eb->type());
    // An extension found just in b joins from halfway on. Going from light() to overlay(),
    // MyOverlayTheme is absent at 0.4 and present at 0.5.
    if (!inA && t >= 0.5) r.extensions.push_back(eb);
  }
  std::erase(r.extensions, nullptr);
  return r;
}

ui::Color toggleableActiveColor(const ThemeData& theme) {
  return theme.toggleableTheme.checkboxFillSelected.value_or(theme.colorScheme.secondary);
}

const ThemeData& Theme::of(ui::BuildContext& context) {
  if (const Theme* theme = context.dependOnInheritedWidgetOfExactType<Theme>(); theme && theme->data) {
    return *theme->data;
  }
  // The fallback is built on first use and lives until the program ends, so the returned reference
  // stays valid.
  static const ThemeData fallback = MyThemeManager::light();
  return fallback;
}

ui::WidgetRef AnimatedTheme(AnimatedThemeProps props) {
  return std::make_shared<const AnimatedThemeWidget>(std::move(props));
}

IconThemeData IconTheme::of(ui::BuildContext& context) {
  // A nearer IconTheme is used whole: fields it leaves empty are not filled from the theme, so an
  // SVGIcon without a size of its own then gets 16.
  if (const IconTheme* icons = context.dependOnInheritedWidgetOfExactType<IconTheme>()) return icons->data;
  return Theme::of(context).iconTheme;
}

}  // namespace vellora

/*
 * Sets up the window in which control tests show widgets, and reads back what happened there. The
 * constructor installs an AppState whose reporter records breadcrumbs and whose log lines land in
 * `printed`, then starts the tracer, so this state is in place before a test pumps its first
 * widget. The show functions differ in the tree they wrap around the content, and `snapshot` goes
 * through `show` once for each brightness. The free functions at the end compare colours and
 * pixels of rendered images.
 */
#include "app/tests/controls/controls_fixture.h"

#include <cmath>

#include "app/app_state.h"
#include "app/tests/support/recording_crash_reporter.h"
#include "app/theme/my_theme_manager.h"
#include "app/trace/tracer.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/shortcuts.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/text.h"

namespace vellora::testing {

ControlsTest::ControlsTest() {
  auto state = std::make_unique<AppState>();
  auto crashes = std::make_unique<RecordingCrashReporter>();
  // Taken before the move below: the state then owns the reporter, and `_crashes` only looks at it
  // for `tracedButtons`.
  _crashes = crashes.get();
  state->setCrashReporter(std::move(crashes));
  state->logOutput = [this](std::string_view line) { printed.emplace_back(line); };
  t.instance().setData(std::move(state));
  tracer().start();
  t.loop().runUntilIdle();
}

// Empties the tree while the members still exist. `printed` is declared after `t` and so is
// destroyed before it; widgets left in `t` would otherwise outlive the list their log lines go to.
ControlsTest::~ControlsTest() { t.pumpWidget(ui::SizedBox({})); }

void ControlsTest::show(ui::WidgetRef content, ui::Brightness brightness) {
  auto theme = std::make_shared<const ThemeData>(brightness == ui::Brightness::dark ? MyThemeManager::dark()
                                                                                    : MyThemeManager::light());
  const ui::Color background = brightness == ui::Brightness::dark ? ui::Color(0xFF1E1E1E) : ui::Color(0xFFFAFAFA);
  ui::WidgetRef page = ui::Container(
      {.alignment = ui::Alignment::topLeft(),
       .color = background,
       .child = ui::DefaultTextStyleScope({.style = MyThemeManager::defaultTextStyle(brightness), .child = std::move(content)})});
  t.pumpWidget(ui::make<Theme>(theme, ui::make<ui::Overlay>(ui::OverlayProps{.initialEntries = {ui::OverlayEntry::create(
                                                                                 {.builder = [page](ui::BuildContext&) { return page; }})},
                                                                             // an overlay keeps its first entries: a new one each time
                                                                             .key = ui::ValueKey(++_shown)})));
}

void ControlsTest::showInPlace(ui::WidgetRef content) {
  t.pumpWidget(ui::make<Theme>(std::make_shared<const ThemeData>(MyThemeManager::light()),
                               ui::Align({.alignment = ui::Alignment::topLeft(), .child = std::move(content)})));
}

// `content` is a function because it is called once per brightness, so that each theme gets a
// freshly built widget.
void ControlsTest::snapshot(const std::string& name, const std::function<ui::WidgetRef()>& content) {
  // The link names the running program, so the pictures land beside it whatever the working
  // directory is.
  const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "control-looks";
  std::filesystem::create_directories(dir);
  for (auto [brightness, suffix] : {std::pair{ui::Brightness::light, "-light.png"}, std::pair{ui::Brightness::dark, "-dark.png"}}) {
    show(content(), brightness);
    t.pump(std::chrono::seconds(1));  // past every transition; a ripple never settles
    const auto path = dir / (name + suffix);
    t.renderToPng(path);
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
}

std::vector<std::string> ControlsTest::tracedButtons() {
  std::vector<std::string> out;
  for (const auto& crumb : _crashes->breadcrumbs()) {
    // Breadcrumbs that are not buttons are skipped and the recorded order is kept. Nothing is
    // cleared between two calls of `show`, so a later call still returns the earlier buttons.
    if (crumb.message.starts_with("/btn_")) out.push_back(crumb.message);
  }
  return out;
}

void RoutesTest::showPage(std::function<ui::WidgetRef(ui::BuildContext&)> content, ui::Size window) {
  t.setSurfaceSize(window);
  show(ui::Shortcuts(
      {.shortcuts = ui::defaultShortcuts(),
       .child = ui::Actions({.actions = ui::defaultActions(),
                             .child = ui::make<ui::Navigator>(ui::NavigatorProps{
                                 .routes = {{"/", [this, content](ui::BuildContext& context) {
                                               // Stored on each build of the root route, so `page`
                                               // is the context tests open their dialogs from.
                                               page = &context;
                                               return content ? content(context)
                                                              : ui::SizedBox({.width = ui::kInfinity, .height = ui::kInfinity});
                                             }}},
                                 .key = navKey})})}));
  t.pump();
}

// Needs `showPage` first, since `navKey` has no state until the navigator is in the tree.
ui::NavigatorState& RoutesTest::nav() { return *navKey.currentState<ui::NavigatorState>(); }

std::string RoutesTest::topRouteName() { return nav().history().back()->settings().name; }

ui::Color over(ui::Color top, ui::Color bottom) {
  const double a = top.opacity();
  // Weighs each channel by the opacity of `top` and rounds to nearest: 0 at opacity 0.5 over 255
  // is 127.5 and becomes 128.
  auto mix = [a](int t, int b) { return static_cast<int>(std::lround(t * a + b * (1 - a))); };
  return ui::Color::fromARGB(255, mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

bool near(ui::Color a, ui::Color b, int tolerance) {
  return std::abs(a.alpha() - b.alpha()) <= tolerance && std::abs(a.red() - b.red()) <= tolerance &&
         std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance;
}

bool sameArea(const ui::Image& a, const ui::Image& b, ui::Rect rect) {
  // Edges are cut to whole pixels, with right and bottom left out: a rectangle from 4.6 to 10.9
  // compares pixels 4 to 9. An empty rectangle counts as alike.
  for (int y = static_cast<int>(rect.top); y < static_cast<int>(rect.bottom); ++y) {
    for (int x = static_cast<int>(rect.left); x < static_cast<int>(rect.right); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
    }
  }
  return true;
}

}  // namespace vellora::testing

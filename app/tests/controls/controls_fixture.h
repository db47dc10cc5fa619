// A window for the control tests: the application's light or dark theme over an overlay (for
// tooltips and measuring), the module's state with a recording crash reporter (whose breadcrumbs
// show the traced buttons), and pictures of the controls written for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/navigator.h"

namespace vellora::testing {

class RecordingCrashReporter;

class ControlsTest : public ::testing::Test {
protected:
  ControlsTest();
  ~ControlsTest() override;

  // `content` at the top left of the window under the theme of `brightness`, in a new tree.
  void show(ui::WidgetRef content, ui::Brightness brightness = ui::Brightness::light);
  // `content` under the light theme without an overlay, so that showing another configuration
  // updates the same tree.
  void showInPlace(ui::WidgetRef content);
  // Writes the window showing `content`, light and dark, to control-looks/<name>-light.png and
  // -dark.png in the test program's folder.
  void snapshot(const std::string& name, const std::function<ui::WidgetRef()>& content);
  // The buttons traced since the test began, as their breadcrumbs ("/btn_<label>").
  std::vector<std::string> tracedButtons();

  ui::WidgetTester t{{.size = {400, 300}}};
  std::vector<std::string> printed;  // the module's log lines

private:
  RecordingCrashReporter* _crashes = nullptr;
  int _shown = 0;
};

// A window whose root navigator shows `page` (the whole window by default) under the default keys,
// for tests of dialogs and popups opened from the page's context.
class RoutesTest : public ControlsTest {
protected:
  void showPage(std::function<ui::WidgetRef(ui::BuildContext&)> page = nullptr, ui::Size window = {800, 600});
  ui::NavigatorState& nav();
  std::string topRouteName();

  ui::BuildContext* page = nullptr;
  ui::GlobalKey navKey;
};

// `top` painted over the opaque `bottom`.
ui::Color over(ui::Color top, ui::Color bottom);

// Whether no channel of `a` and `b` differs by more than `tolerance`.
bool near(ui::Color a, ui::Color b, int tolerance = 1);

// Whether every pixel of `rect` (window coordinates) in `a` and `b` is alike.
bool sameArea(const ui::Image& a, const ui::Image& b, ui::Rect rect);

}  // namespace vellora::testing

// A container controller of letters shown by a fake view, on a test instance.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/container/theatre_controller.h"
#include "app/tests/support/app_test.h"
#include "app/tests/support/fake_theatre_view.h"
#include "toolkit/services/hardware_keyboard.h"

namespace vellora::testing {

using Letters = std::vector<std::string>;
using LetterController = TheatreController<std::string>;

// Fixture for tests of the controller: make() wires its callbacks to `events` and `offered`, and
// the helpers turn its state into short strings to compare. make() clears neither list, so a test
// that compares exact events clears them itself where earlier ones would be in the way.
class TheatreTest : public AppTest {
protected:
  // A vertical list (or a grid of `columns`) over `items`, attached to a fake view.
  void make(const Letters& items, bool multiple = false, UndoManager* undo = nullptr,
            LetterController::Options options = {}) {
    // The old view goes before the controller it was built on is replaced below.
    view.reset();
    // Grid cells follow each other across while the rows scroll down, so the two axes differ; a
    // list uses vertical for both.
    const ui::Axis flow = options.layoutType == TheatreLayoutType::grid ? ui::Axis::horizontal : ui::Axis::vertical;
    controller = std::make_unique<LetterController>(
        [this](const ui::Intent& intent) {
          offered.push_back(intent.toString());
          // Read when the intent arrives, so a test can change the answer after make().
          return ownerHandles;
        },
        items, flow, ui::Axis::vertical, undo, std::move(options));
    controller->allowsMultipleSelection = multiple;
    controller->onDidInsert = [this](int index, const Letters& data) {
      events.push_back("insert " + std::to_string(index) + " " + join(data));
    };
    controller->onDidDelete = [this](const Letters& data) { events.push_back("delete " + join(data)); };
    controller->onWillSelect = [this](const std::optional<std::string>& item, UISelectionChangedCause cause) {
      events.push_back("willSelect " + item.value_or("none") +
                       (cause == UISelectionChangedCause::user ? " user" : " program"));
    };
    controller->onDidSelect = [this](const std::optional<std::string>& item) {
      events.push_back("didSelect " + item.value_or("none"));
    };
    controller->onSelectionChanged = [this] { events.push_back("selectionChanged"); };
    controller->onDidReplace = [this](const std::string& a, const std::string& b) {
      events.push_back("replace " + a + " " + b);
    };
    // Created last, so that the view gets a controller whose callbacks are already set.
    view = std::make_unique<FakeTheatreView>(*controller);
  }

  static std::string join(const Letters& letters) {
    // There is no separator: items named A2, B, C2 and D read A2BC2D.
    std::string out;
    for (const auto& l : letters) out += l;
    return out;
  }
  std::string items() const { return join(controller->items()); }
  std::string selection() const { return join(controller->selectedItems()); }
  // A dash stands for no primary item, which keeps that case visible in joined strings.
  std::string primary() const { return controller->selectedItem().value_or("-"); }
  std::vector<std::string> undoLabels() const {
    std::vector<std::string> out;
    for (const auto& action : controller->undoManager().undoStack()) out.push_back(action.label);
    return out;
  }
  // Whether a printed log line holds `text`.
  bool logged(const std::string& text) const {
    return std::any_of(app.printed.begin(), app.printed.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  // Holds `key` down for as long as the returned keyboard lives.
  std::unique_ptr<ui::HardwareKeyboard> holding(ui::LogicalKeyboardKey key) {
    auto keyboard = std::make_unique<ui::HardwareKeyboard>(&app.instance());
    // Only a key down is sent; no key up follows.
    keyboard->handleKeyEvent({.physicalKey = ui::PhysicalKeyboardKey(1), .logicalKey = key});
    return keyboard;
  }
  void advance(int ms) { app.loop().advance(std::chrono::milliseconds(ms)); }

  std::unique_ptr<LetterController> controller;
  // Declared after the controller and thus destroyed before it.
  std::unique_ptr<FakeTheatreView> view;
  std::vector<std::string> events;
  std::vector<std::string> offered;
  bool ownerHandles = false;
};

}  // namespace vellora::testing

// The whole way of typed text: a text field in a running engine, the host's translation of an
// input method's pre-edit and commit, and the field's text.
#include <gtest/gtest.h>

#include "host/gui/text_input_translator.h"
#include "toolkit/engine/app_binding.h"
#include "toolkit/tests/engine/support/fake_embedder_host.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text_field.h"

namespace gui {
namespace {

struct FieldModule : ui::InstanceData {
  ui::TextEditingController controller;
};

void fieldModuleEntry() {
  auto module = std::make_unique<FieldModule>();
  ui::TextEditingController* controller = &module->controller;
  ui::Instance::require().setData(std::move(module));
  ui::runApp(ui::Align({.alignment = ui::Alignment::topLeft(),
                        .child = ui::SizedBox({.width = 200, .child = ui::TextField({.controller = controller})})}));
}

class TextInputEngineTest : public ::testing::Test {
protected:
  ui::testing::FakeEmbedderHost host;
  std::unique_ptr<ui::Engine> engine;
  TextInputTranslator translator;
  std::size_t seen = 0;
  ui::Duration clock{0};

  void SetUp() override {
    engine = std::make_unique<ui::Engine>(host, ui::testing::testOptions("field", &fieldModuleEntry));
    engine->run();
    engine->setMetrics({.width = 400, .height = 300, .devicePixelRatio = 1});
    pump();
  }
  void TearDown() override { engine.reset(); }

  // Runs both sides and draws what was asked for; the host hears the client's state as GTK's
  // window does (EmbedderHost::updateTextInput -> translator.setState).
  void pump() {
    for (int i = 0; i < 3; ++i) {
      ui::testing::pumpAll(host, {engine.get()});
      clock += std::chrono::milliseconds(16);
      engine->beginFrame(clock);
      ui::testing::pumpAll(host, {engine.get()});
    }
    for (; seen < host.textInputs.size(); ++seen) translator.setState(host.textInputs[seen]);
  }
  void click(double x, double y) {
    engine->dispatchPointer({.change = ui::PointerChange::down, .x = x, .y = y, .buttons = ui::kPrimaryButton});
    engine->dispatchPointer({.change = ui::PointerChange::up, .x = x, .y = y});
    pump();
  }
  void send(const TextInputTranslator::Deltas& deltas) {
    engine->updateEditingStateWithDeltas(deltas);
    pump();
  }
  ui::TextEditingValue fieldValue() { return engine->instance().data<FieldModule>().controller.value(); }
};

TEST_F(TextInputEngineTest, PreeditAndCommitReachTheFieldThroughTheEngine) {
  EXPECT_TRUE(host.textInputs.empty() || !host.textInputs.back().active);
  click(20, 15);
  ASSERT_FALSE(host.textInputs.empty());
  EXPECT_TRUE(host.textInputs.back().active) << "the focused field is the input method's client";
  EXPECT_GT(host.textInputs.back().caretHeight, 0);

  translator.preeditStart();
  send(translator.preeditChanged("\xE3\x81\xAB", 1));  // に
  EXPECT_EQ(fieldValue().text, u"\u306B");
  EXPECT_EQ(fieldValue().composing, (ui::TextRange{0, 1}));
  send(translator.commit("\xE6\x97\xA5\xE6\x9C\xAC"));  // 日本
  send(translator.preeditEnd());
  EXPECT_EQ(fieldValue().text, u"\u65E5\u672C");
  EXPECT_FALSE(fieldValue().composing.isValid());

  // Plain typing goes through the input method as commits, each against the text before it.
  send(translator.commit("a"));
  send(translator.commit("b"));
  send(translator.deleteSurrounding(-1, 1));
  EXPECT_EQ(fieldValue().text, u"\u65E5\u672Ca");
  EXPECT_EQ(engine->textInputState().text, "\xE6\x97\xA5\xE6\x9C\xAC" "a");

  // Keys the input method leaves alone edit the field as keys; the host then hears the new text.
  constexpr std::uint64_t kBackSpace = 0xff08;  // X keysym
  bool handled = false;
  engine->dispatchKey({.type = ui::KeyEventType::down, .logical = kBackSpace, .physical = 22},
                      [&](bool used) { handled = used; });
  engine->dispatchKey({.type = ui::KeyEventType::up, .logical = kBackSpace, .physical = 22});
  pump();
  EXPECT_TRUE(handled);
  EXPECT_EQ(fieldValue().text, u"\u65E5\u672C");
  EXPECT_EQ(translator.value().text, u"\u65E5\u672C");
  send(translator.commit("c"));
  EXPECT_EQ(fieldValue().text, u"\u65E5\u672Cc");
}

}  // namespace
}  // namespace gui

// The PDF chooser on the real engine stand-in, over files MuPDF made for the test: the engine tells
// which files are encrypted, refuses a wrong password (the prompt asks again with the invalid line)
// and accepts the right one, which also unlocks the other file that shares it.
#include <gtest/gtest.h>

#include "app/controls/get_password_dialog.h"
#include "app/controls/pdf_choose_dialog.h"
#include "app/pdf/processor.h"
#include "app/tests/pdf/support/engine_test.h"
#include "app/theme/my_theme_manager.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/navigator.h"

namespace vellora {
namespace {

class PDFChooseDialogEngineTest : public testing::EngineTest {
protected:
  PDFChooseDialogEngineTest() {
    host->on("/OpenPanel.Open", [this](const ui::Json&) {
      ui::Json items = ui::Json::array();
      for (const std::string& path : chosen) items.push_back(path);
      return ui::Json::object({{"items", std::move(items)}});
    });
    processor().init();
    tester.pumpWidget(ui::make<Theme>(std::make_shared<const ThemeData>(MyThemeManager::light()),
                                      ui::make<ui::Navigator>(ui::NavigatorProps{
                                          .routes = {{"/", [](ui::BuildContext&) { return ui::SizedBox({}); }}},
                                          .key = win().navigatorKey()})));
  }
  ~PDFChooseDialogEngineTest() override {
    ui::Future<void> closing = processor().close();
    EXPECT_TRUE(pumpUntil([&] { return closing.isCompleted(); }));
  }

  std::string makePdf(const std::string& name, const std::string& password) {
    const std::string path = dir.path(name);
    orvane::testing::writePdf(path, {orvane::testing::PageSpec{.text = name}}, password);
    return path;
  }
  // The prompt now shown, once there is one.
  const GetPasswordDialog* prompt(ui::Future<std::vector<URI>>& result) {
    pumpUntil([&] { return result.isCompleted() || tester.any(ui::find::byType<GetPasswordDialog>()); });
    tester.pumpAndSettle();
    const auto found = tester.findAll(ui::find::byType<GetPasswordDialog>());
    return found.empty() ? nullptr : &static_cast<const GetPasswordDialog&>(found.front()->widget());
  }
  void answer(const std::string& password) {
    tester.enterText(ui::find::byKey(GetPasswordDialog::fieldKey), password);
    tester.sendKey(ui::LogicalKeyboardKey::enter);
    tester.pumpAndSettle();
  }

  std::vector<std::string> chosen;
};

TEST_F(PDFChooseDialogEngineTest, TheEngineRefusesAWrongPasswordAndTheRightOneUnlocksEveryFileItOpens) {
  const std::string plain = makePdf("plain.pdf", "");
  const std::string first = makePdf("first.pdf", "s3cret");
  const std::string second = makePdf("second.pdf", "s3cret");
  chosen = {first, plain, second};
  ui::Future<std::vector<URI>> result = showPDFChooseDialog(true);

  const GetPasswordDialog* shown = prompt(result);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->props.path, first);
  EXPECT_FALSE(shown->props.invalid);
  answer("guess");

  shown = prompt(result);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->props.path, first);
  EXPECT_TRUE(shown->props.invalid);
  answer("s3cret");

  ASSERT_TRUE(pumpUntil([&] { return result.isCompleted(); }));
  EXPECT_FALSE(tester.any(ui::find::byType<GetPasswordDialog>()));  // the shared password was asked once
  EXPECT_EQ(result.get(), (std::vector<URI>{URI(first, "s3cret"), URI(plain), URI(second, "s3cret")}));
  for (const std::string& line : printed) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  noCrashReports();
}

}  // namespace
}  // namespace vellora

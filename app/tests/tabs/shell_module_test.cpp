// The roads by which a file reaches a window, in the running module: the start's files (the
// command line), a drop on the window and the Open command's panel each end in a selected
// document tab.
#include <gtest/gtest.h>

#include "app/main/startup.h"
#include "app/tabs/tab_contents.h"
#include "app/tabs/tab_model.h"
#include "app/tests/support/fake_document_tab.h"
#include "app/tests/support/module_test.h"
#include "app/window/application_window.h"

namespace vellora {
namespace {

// What the module of a test reaches; set before the module starts.
struct ModuleTabs {
  testing::FakeDocumentTabs documents;
  TabModel* model = nullptr;
};
ModuleTabs* moduleTabs = nullptr;

void startTabsModule() {
  StartupOptions options;
  options.collaborators.createTabModel = [](TabModelCallbacks callbacks, const ui::Json& tabStates) {
    auto model = std::make_unique<TabModel>(
        TabModel::Options{.callbacks = std::move(callbacks), .documents = moduleTabs->documents.factory()}, tabStates);
    moduleTabs->model = model.get();
    return model;
  };
  options.parts.tabContents = [](TabModel* model) -> ui::WidgetRef { return ui::make<TabContentsContainer>(model); };
  vellora::main(std::move(options));
}

class ShellModuleTest : public testing::ModuleTest {
protected:
  ShellModuleTest() : ModuleTest(startTabsModule) {
    moduleTabs = &tabs;
    host->on("/Window.VeskInit", [this](const ui::Json&) {
      return ui::Json::object({{"prefs", storedPrefs}, {"userName", "ann"}, {"openURLs", openURLs}});
    });
  }
  ~ShellModuleTest() override { moduleTabs = nullptr; }

  void invoke(ui::Json message) {
    host->sendEvent(std::move(message));
    settle();
  }
  // The tabs in strip order, a document by its file, the selected one ending in "*".
  std::string describe() {
    std::string out;
    inModule([&] {
      for (const auto& tab : tabs.model->tabs()) {
        if (!out.empty()) out += " ";
        auto* document = dynamic_cast<DocumentTab*>(tab.get());
        out += document ? document->url() : "home";
        if (tab->selected()) out += "*";
      }
    });
    return out;
  }
  void later(ui::Duration duration) {
    now += duration;
    inModule([&] { engine->instance().loop().advance(duration); });
    settle();
  }

  ModuleTabs tabs;
  ui::Json openURLs = ui::Json::array();
};

TEST_F(ShellModuleTest, TheFilesOfTheStartOpenAsSelectedDocumentTabs) {
  openURLs = ui::Json::array({"/start.pdf"});
  start();
  ASSERT_NE(tabs.model, nullptr);
  EXPECT_EQ(describe(), "home*");
  later(std::chrono::milliseconds(100));
  EXPECT_EQ(describe(), "/start.pdf*");
  EXPECT_EQ(host->requestsNamed("/History.Add").size(), 1u);
}

TEST_F(ShellModuleTest, ADropAndTheOpenPanelOpenTheirFilesAsSelectedDocumentTabs) {
  start();
  invoke(ui::Json::object({{"_name", "/InvokeAction"},
                           {"intent", "PerformDragOperationIntent"},
                           {"position", ui::Json::array({10, 10})},
                           {"urls", ui::Json::array({"/dropped.pdf"})}}));
  EXPECT_EQ(describe(), "/dropped.pdf*");  // in place of the home tab

  host->on("/OpenPanel.Open", [](const ui::Json&) {
    return ui::Json::object({{"items", ui::Json::array({"/b.pdf", "/c.pdf"})}});
  });
  invoke(ui::Json::object({{"_name", "/InvokeAction"}, {"intent", "DocumentChooseFilesIntent"}}));
  EXPECT_EQ(describe(), "/dropped.pdf /b.pdf /c.pdf*");
  EXPECT_EQ(host->requestsNamed("/OpenPanel.Open").size(), 1u);
}

}  // namespace
}  // namespace vellora

// A document tab for tests of the tab model: it answers the close prompt as told, records what
// it was asked, and reports itself disposed when it closes, as a document tab does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/tabs/document_tab.h"
#include "toolkit/widgets/basic.h"

namespace vellora::testing {

class FakeDocumentTab : public DocumentTab {
public:
  explicit FakeDocumentTab(std::string url, ui::Json state = ui::Json::object())
      : location(std::move(url)), state(std::move(state)) {}

  std::string location;
  ui::Json state;
  bool dirty = false;
  // The user's answer to the save prompt of a dirty document.
  TabCloseDisposition answer = TabCloseDisposition::save;
  bool saveFails = false;
  std::vector<std::string> calls;
  int loads = 0;

  std::string url() const override { return location; }
  std::string title() const override { return location.empty() ? "Untitled" : location; }
  ui::Json props() override { return state; }
  ui::WidgetRef contents() override { return ui::SizedBox({}); }

  ui::Future<TabCloseDisposition> shouldClose() override {
    calls.push_back("shouldClose");
    return ui::Future<TabCloseDisposition>::value(dirty ? answer : TabCloseDisposition::discardChanges);
  }
  ui::Future<bool> willClose(TabCloseDisposition disposition) override {
    calls.push_back("willClose " + vellora::toString(disposition));
    if (disposition == TabCloseDisposition::save && saveFails) return ui::Future<bool>::value(false);
    didFinishDisposing();
    return ui::Future<bool>::value(true);
  }

protected:
  ui::Future<void> loadImpl() override {
    ++loads;
    co_return;
  }
};

// Makes fake document tabs and remembers them in the order made.
struct FakeDocumentTabs {
  std::vector<std::shared_ptr<FakeDocumentTab>> made;

  DocumentTabFactory factory() {
    return {
        .withURL = [this](const std::string& url) { return remember(std::make_shared<FakeDocumentTab>(url)); },
        .fromJSON = [this](const ui::Json& entry) -> DocumentTabRef {
          auto url = documentTabURLOf(entry);
          if (!url) return nullptr;
          return remember(std::make_shared<FakeDocumentTab>(*url, entry));
        },
        .withNewDocumentInput = [this](const ui::Json&) { return remember(std::make_shared<FakeDocumentTab>("")); },
    };
  }
  DocumentTabRef remember(std::shared_ptr<FakeDocumentTab> tab) {
    made.push_back(tab);
    return tab;
  }
};

}  // namespace vellora::testing

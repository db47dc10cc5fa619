// A tab model that records what the window asks of it and answers the close request as told.
#pragma once

#include <string>
#include <vector>

#include "app/window/window_collaborators.h"
#include "toolkit/base/future.h"

namespace vellora::testing {

class FakeTabModel : public WindowTabModel {
public:
  FakeTabModel(TabModelCallbacks callbacks, ui::Json states) : callbacks(std::move(callbacks)), states(std::move(states)) {}

  ui::Json save() override { return states; }
  ui::Future<bool> shouldCloseAllTabs() override {
    ++closeRequests;
    pendingClose = ui::Completer<bool>();
    return pendingClose.future();
  }
  void openWorkspaces(const std::vector<std::string>& paths) override {
    opened.insert(opened.end(), paths.begin(), paths.end());
  }
  void openWorkspaceWithNewDocumentInput(const ui::Json& inputs) override { newDocuments.push_back(inputs); }
  ui::Stream<TabModelEvent>& events() override { return stream; }

  // Answers the pending close request; closing all tabs also reports it as the real model does.
  void answerClose(bool closed) {
    pendingClose.complete(closed);
    if (closed) callbacks.didFinishClosingAllTabs();
  }

  TabModelCallbacks callbacks;
  ui::Json states;
  std::vector<std::string> opened;
  std::vector<ui::Json> newDocuments;
  int closeRequests = 0;
  ui::Completer<bool> pendingClose;
  ui::Stream<TabModelEvent> stream;
};

}  // namespace vellora::testing

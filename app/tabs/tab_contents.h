// The window's area below the top band: the body of the selected tab. Every tab that was ever
// shown keeps its body (its views, scroll positions and state) until it closes.
#pragma once

#include "app/tabs/tab_data.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class TabModel;

class TabContentsContainer final : public ui::StatefulWidget {
public:
  // The window's tab model when none is given.
  explicit TabContentsContainer(TabModel* model = nullptr, ui::Key key = {})
      : StatefulWidget(std::move(key)), model(model) {}
  TabModel* const model;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// Holds a tab's body while the tab is open; an empty box once it closed, which releases the body.
class ContentsShim final : public ui::StatefulWidget {
public:
  ContentsShim(TabRef tab, ui::WidgetRef body, ui::Key key = {})
      : StatefulWidget(std::move(key)), tab(std::move(tab)), body(std::move(body)) {}
  const TabRef tab;
  const ui::WidgetRef body;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora

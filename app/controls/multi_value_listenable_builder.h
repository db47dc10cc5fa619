// Rebuilds its content whenever any of several notifiers notifies (the document view's layers).
// It follows another list only when given another list object: the same list changed in place
// keeps its subscriptions.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "toolkit/base/change_notifier.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

using ListenableList = std::shared_ptr<const std::vector<ui::Listenable*>>;

struct MultiValueListenableBuilderProps {
  ListenableList valueListenables;  // not owned; they outlive the builder
  std::function<ui::WidgetRef(ui::BuildContext&)> builder;
  ui::Key key;
};

class MultiValueListenableBuilder final : public ui::StatefulWidget {
public:
  explicit MultiValueListenableBuilder(MultiValueListenableBuilderProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const MultiValueListenableBuilderProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora

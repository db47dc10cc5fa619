/*
 * Ties a state's rebuilds to a list of notifiers. Subscriptions are keyed by the state's `this`:
 * made in initState, moved when the list object changes and removed in dispose.
 */
#include "app/controls/multi_value_listenable_builder.h"

namespace vellora {

namespace {

class MultiValueListenableBuilderState final : public ui::State<MultiValueListenableBuilder> {
protected:
  void initState() override { _listen(widget().props.valueListenables); }
  void didUpdateWidget(const MultiValueListenableBuilder& old) override {
    if (old.props.valueListenables == widget().props.valueListenables) return;
    // The old list is left first: removal goes by `this`, so in the other order a notifier in both
    // lists would lose its new subscription.
    _unlisten(old.props.valueListenables);
    _listen(widget().props.valueListenables);
  }
  void dispose() override { _unlisten(widget().props.valueListenables); }
  ui::WidgetRef build(ui::BuildContext& context) override { return widget().props.builder(context); }

private:
  void _listen(const ListenableList& list) {
    // A null list means there is nothing to follow.
    if (!list) return;
    for (ui::Listenable* l : *list) l->addListener(this, [this] { _valuesChanged(); });
  }
  void _unlisten(const ListenableList& list) {
    if (!list) return;
    for (ui::Listenable* l : *list) l->removeListener(this);
  }
  void _valuesChanged() {
    if (mounted()) setState({});
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> MultiValueListenableBuilder::createState() const {
  return std::make_unique<MultiValueListenableBuilderState>();
}

}  // namespace vellora

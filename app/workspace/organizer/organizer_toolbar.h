// The bar above the organizer's grid: its commands as buttons that dispatch the organizer's intents,
// enabled from the organizer's three flags, and Cancel and Done at the end (a spinner in place of
// Done while a request is in flight).
#pragma once

#include "toolkit/base/change_notifier.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

struct OrganizerToolbarProps {
  ui::ValueNotifier<bool>* hasSelection = nullptr;  // the three outlive the bar
  ui::ValueNotifier<bool>* canPaste = nullptr;
  ui::ValueNotifier<bool>* busy = nullptr;
  ui::Key key;
};

class OrganizerToolbar final : public ui::StatefulWidget {
public:
  static constexpr double kHeight = 48;
  static constexpr double kButtonHeight = 28;
  // Each button is found by its name ("organizer_done", ...); the spinner by this key.
  static const ui::Key progressKey;

  explicit OrganizerToolbar(OrganizerToolbarProps p) : StatefulWidget(p.key), props(p) {}
  const OrganizerToolbarProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora

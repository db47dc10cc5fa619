/*
 * Turns three flags into a row of enabled or disabled buttons, and each press into an intent. The
 * state listens to the flags and keeps no copy of them: a change just triggers a rebuild, and
 * build reads the current values again. A press goes through dispatch with the bar's own context,
 * so the work is done by whichever action above the bar handles the intent, and the bar knows
 * nothing of the grid. The flags belong to the owner and must outlive the bar, which cancels its
 * subscriptions on dispose.
 */
#include "app/workspace/organizer/organizer_toolbar.h"

#include "app/actions/intent_dispatch.h"
#include "app/controls/my_button.h"
#include "app/l10n/localizations_widget.h"
#include "app/menu/intents.h"
#include "app/workspace/organizer/page_organizer.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/progress_indicator.h"
#include "toolkit/widgets/scroll_view.h"

namespace vellora {

const ui::Key OrganizerToolbar::progressKey = ui::ValueKey(std::string("organizer_progress"));

namespace {

class OrganizerToolbarState final : public ui::State<OrganizerToolbar> {
  void initState() override {
    const OrganizerToolbarProps& p = widget().props;
    // All three pointers are followed unchecked here and in build, so the owner must set each of
    // them although the props default to null.
    for (ui::ValueNotifier<bool>* flag : {p.hasSelection, p.canPaste, p.busy}) {
      _subscriptions.push_back(flag->listen([this] {
        // The empty setState only asks for a rebuild; the new value is not taken from the
        // notification but read in build.
        if (mounted()) setState({});
      }));
    }
  }

  void dispose() override {
    // The notifiers live longer than this state, so a subscription left behind would call into a
    // destroyed object.
    for (ui::Subscription& subscription : _subscriptions) subscription.cancel();
  }

  // Only while the bar is still there: a press may land as it goes.
  void dispatch(ui::IntentRef intent) {
    if (mounted()) dispatchIntent(std::move(intent), &context());
  }

  // The name serves as both debug label and key, so it has to stay unique within the bar. A
  // disabled button is one whose onPressed is left empty.
  ui::WidgetRef button(const std::string& name, std::string_view label, const std::string& icon, ui::IntentRef intent,
                       bool enabled, double iconSize = 16, bool active = false) {
    std::function<void()> onPressed;
    // The intent is kept in the closure and a reference to the same object is dispatched at every
    // press, so it must not be changed by its handler.
    if (enabled) onPressed = [this, intent = std::move(intent)] { dispatch(intent); };
    return ui::make<MyButton>(MyButtonProps{.onPressed = std::move(onPressed),
                                            .active = active,
                                            .debugLabel = name,
                                            .height = OrganizerToolbar::kButtonHeight,
                                            .icon = icon,
                                            .iconSize = iconSize,
                                            .innerPadding = ui::EdgeInsets::symmetric(8, 0),
                                            .label = std::string(label),
                                            .outerMargin = ui::EdgeInsets::symmetric(2, 4),
                                            .vertical = false,
                                            .key = ui::ValueKey(name)});
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const AppLocalizations& t = textsOf(context, _fallbackTexts);
    const OrganizerToolbarProps& p = widget().props;
    const bool idle = !p.busy->value();
    // A running request overrides the selection: with pages selected and busy true, this is false
    // and Copy, Rotate, Extract and Remove go off. When idle with nothing selected, Add, Append
    // and Export images stay on.
    const bool selection = p.hasSelection->value() && idle;
    std::vector<ui::WidgetRef> group = {
        button("organizer_add_page", t.addPage(), "common-file-add", std::make_shared<PEAddPageIntent>(), idle),
        button("organizer_append_file", t.appendFile(), "office-file-pdf-1", std::make_shared<PEAppendFileIntent>(),
               idle),
        button("organizer_copy", t.copy(), "common-file-double-1-alternate", std::make_shared<CopyIntent>(), selection),
        button("organizer_paste", t.paste(), "copy-paste", std::make_shared<PasteIntent>(),
               p.canPaste->value() && idle),
        button("organizer_rotate", t.rotate(), "rotate-forward", std::make_shared<PERotateIntent>(), selection),
        button("organizer_extract", t.extract(), "expand-7", std::make_shared<PEExtractIntent>(), selection),
        button("organizer_export_images", t.exportImagesTitle(), "common-file-horizontal-image",
               std::make_shared<PEExportImagesIntent>(), idle),
        button("organizer_remove", t.remove(), "bin-1", std::make_shared<DeleteIntent>(), selection, 14),
    };
    std::vector<ui::WidgetRef> trailing = {
        button("organizer_cancel", t.cancel(), "close", std::make_shared<ui::DismissIntent>(), idle, 12)};
    // Done is absent while busy, not merely disabled, so the bar offers no second submit during a
    // request. Cancel stays in place but is disabled.
    if (idle) {
      trailing.push_back(button("organizer_done", t.done(), "check-1", std::make_shared<PEDoneIntent>(), true, 16, true));
    } else {
      trailing.push_back(ui::Padding(
          {.padding = ui::EdgeInsets::symmetric(20, 0),
           .child = ui::SizedBox({.width = 16,
                                  .height = 16,
                                  .child = ui::make<ui::CircularProgressIndicator>(ui::ProgressIndicatorProps{
                                      .strokeWidth = 2, .size = 16, .key = OrganizerToolbar::progressKey})})}));
    }
    // The group is centred in the room left of the trailing buttons and scrolls when it does not fit.
    ui::WidgetRef groupRow = ui::SizedBox(
        {.height = OrganizerToolbar::kHeight,
         .child = ui::Row({.mainAxisSize = ui::MainAxisSize::min, .children = std::move(group)})});
    ui::WidgetRef scrolling = ui::SingleChildScrollView({.scrollDirection = ui::Axis::horizontal, .child = groupRow});
    // The trailing row takes its own width first and Expanded gets the rest, so Cancel and Done
    // stay visible however narrow the bar becomes.
    return ui::SizedBox(
        {.height = OrganizerToolbar::kHeight,
         .child = ui::Row({.children = {ui::Expanded({.child = ui::Center({.child = std::move(scrolling)})}),
                                        ui::Row({.mainAxisSize = ui::MainAxisSize::min,
                                                 .children = std::move(trailing)})}})});
  }

  std::vector<ui::Subscription> _subscriptions;
  std::unique_ptr<AppLocalizations> _fallbackTexts;
};

}  // namespace

std::unique_ptr<ui::StateBase> OrganizerToolbar::createState() const {
  return std::make_unique<OrganizerToolbarState>();
}

}  // namespace vellora

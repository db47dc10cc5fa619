/*
 * Lays out one document tab: sidebar, document view and find pad in a row, with the floating bar
 * layer stacked above. Rebuilds come from two sources, a change of the editor's mode and a change
 * of the workspace, and a build reads the current mode afresh instead of storing a copy. The state
 * also lends its editor a hook that opens the add-signature dialog, so setup in initState and
 * teardown in dispose have to mirror one another.
 */
#include "app/workspace/arena/arena.h"

#include "app/theme/theme_data.h"
#include "app/workspace/arena/arena_slots.h"
#include "app/workspace/arena/editor_widget.h"
#include "app/workspace/arena/modebars/annotation/signature_list_panel.h"
#include "app/workspace/arena/modebars/modebar.h"
#include "app/workspace/arena/search/findpad.h"
#include "app/workspace/arena/sidebar/sidebar.h"
#include "toolkit/animation/curves.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/lazy_list.h"

namespace vellora {
namespace {

class ArenaState final : public WorkspaceBoundState<Arena>, public Logging {
  ui::Subscription _modeSubscription;
  // Shared with the add-signature hook by value, so the hook can still read the flag after this
  // state is destroyed.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  void initState() override {
    WorkspaceBoundState::initState();
    auto alive = _alive;
    // The flag is tested before anything reached through `this`. A copy of the hook that outlives
    // the state then returns a completed future instead of touching a dead context.
    editor().setAddSignatureHook([this, alive]() -> ui::Future<void> {
      if (!*alive) return ui::Future<void>::value();
      return showAddSignatureDialog(context(), editor());
    });
    _modeSubscription = editor().modeNotifier().listen([this] {
      if (mounted()) setState({});
    });
  }

  // The flag drops first, then the mode listener and the hook go, and the base class is torn down
  // last, so no callback can reach a half-disposed state.
  void dispose() override {
    *_alive = false;
    _modeSubscription.cancel();
    // A closed tab's dialog must not be reachable from its editor any more.
    editor().setAddSignatureHook(nullptr);
    WorkspaceBoundState::dispose();
  }

  void onWorkspaceChanged() override {
    if (mounted()) setState({});
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    std::shared_ptr<Workspace> tab = widget().workspace;
    // Children keep their natural height under `start` alignment; the middle one asks for infinite
    // height in content() to fill the row.
    ui::WidgetRef row = ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::start,
                                 .children = {ui::make<Sidebar>(tab), ui::Expanded({.child = content(context)}),
                                              ui::make<Findpad>(tab)}});
    ui::WidgetRef bars = ui::make<FloatingbarContainer>(EditorSlotProps{.editor = &editor()});
    // The pager of the tab's contents keeps the arena while the organizer shows.
    return ui::KeepAlive({.child = ui::FocusScope({.onFocusChange = [](bool) {},
                                                   .debugLabel = "Arena",
                                                   .child = ui::Stack({.fit = ui::StackFit::expand,
                                                                       .children = {ui::PositionedFill(row),
                                                                                    ui::PositionedFill(bars)}})})});
  }

  ui::WidgetRef content(ui::BuildContext& context) {
    Mode& mode = editor().mode();
    // Both bars stay in the tree in every mode and differ only in their top edge. Entering
    // annotation mode moves that bar from -40 to 4, 44 units in 160 ms, while the other one stays
    // at or returns to -40. Dropping a hidden bar from the children instead would leave nothing to
    // animate on the way out.
    const auto modebar = [](const char* key, bool shown, double width, double height, ui::WidgetRef bar) {
      return ui::AnimatedPositioned({.top = shown ? Arena::kModebarShownTop : Arena::kModebarHiddenTop,
                                     .width = width,
                                     .height = height,
                                     .duration = Arena::kModebarAnimation,
                                     .curve = shown ? ui::Curves::easeOut : ui::Curves::easeIn,
                                     .child = std::move(bar),
                                     .key = ui::ValueKey(key)});
    };
    ModebarProps slot{.editor = &editor()};
    return ui::SizedBox(
        {.height = ui::kInfinity,
         .child = ui::DecoratedBox(
             {.decoration = {.color = Theme::of(context).colorScheme.background},
              .child = ui::Stack(
                  {.alignment = ui::Alignment::topCenter(),
                   .children = {ui::PositionedFill(ui::make<EditorWidget>(widget().workspace, ui::ValueKey("ArenaView"))),
                                modebar("AnnotationModebar", mode.isAnnotation(), AnnotationModebar::kWidth,
                                        AnnotationModebar::kHeight, ui::make<AnnotationModebar>(slot)),
                                modebar("ContentModebar", mode.isContent(), ContentModebar::kWidth,
                                        ContentModebar::kHeight, ui::make<ContentModebar>(slot))}})})});
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> Arena::createState() const { return std::make_unique<ArenaState>(); }

}  // namespace vellora

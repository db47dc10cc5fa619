/*
 * Picks the tab's body from the state of the editor's load and rebuilds when the load phase
 * changes. Mounting starts the load, and later workspace notifications retry a one-time setup that
 * creates the two pager pages once the editor reports success. A submitted password goes to the
 * editor, and a refusal is recognised by a further password request while the field still holds
 * the submitted text. Timer and frame callbacks can outlive the state, so they check a shared flag
 * that dispose() clears.
 */
#include "app/workspace/workspace_contents.h"

#include <optional>
#include <string>
#include <vector>

#include "app/theme/svg_icon.h"
#include "app/controls/my_button.h"
#include "app/controls/password_text_field.h"
#include "app/l10n/localizations_widget.h"
#include "app/theme/theme_ex.h"
#include "app/workspace/arena/arena.h"
#include "app/workspace/organizer/page_organizer.h"
#include "toolkit/animation/curves.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/services/characters.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

class WorkspaceContentsState final : public WorkspaceBoundState<WorkspaceContents> {
  void initState() override {
    WorkspaceBoundState::initState();
    _passwordFocus.debugLabel = "WorkspacePassword";
    // Rebuilds on every edit, because the error text and the Unlock button depend on whether the
    // field still equals the last submission.
    _passwordSubscription = _passwordController.listen([this] {
      if (mounted()) setState({});
    });
    _phaseSubscription = editor().loadPhase().listen([this] {
      if (mounted()) setState({});
    });
    // Started after the phase listener is in place, so a change during loading is not missed. The
    // returned future is dropped; the outcome is read from the editor.
    ui::unawaited(workspace().ensureLoaded());
    // Covers a document that is already open when this view mounts; otherwise init() returns early
    // and onWorkspaceChanged() tries again.
    init();
  }

  void dispose() override {
    // Clears the flag before anything is torn down, so a pending timer or frame callback returns
    // without touching this object.
    logDebug("_WorkspaceContentsState.dispose()! " + editor().tag());
    *_alive = false;
    _editingPagesSubscription.cancel();
    _passwordSubscription.cancel();
    _phaseSubscription.cancel();
    WorkspaceBoundState::dispose();
  }

  void onWorkspaceChanged() override { init(); }

  void init() {
    // Runs its body at most once: a second pass would replace the pages and subscribe again.
    if (_initialized || !editor().success()) return;
    _initialized = true;
    std::shared_ptr<Workspace> tab = widget().workspace;
    // The order matters: index 0 is the arena and index 1 the organizer, as the listener below
    // assumes when it maps the flag to a page.
    _pages = {ui::make<Arena>(tab), ui::make<PageOrganizer>(tab)};
    _editingPagesSubscription = workspace().editingPages().listen([this] {
      // Until a pager is built and attached, the controller has nothing to animate.
      if (!mounted() || !_pageController.hasClients()) return;
      ui::unawaited(_pageController.animateToPage(workspace().isEditingPagesFlag() ? 1 : 0,
                                                  WorkspaceContents::kPagerAnimation, ui::Curves::easeInOut));
    });
    if (mounted()) setState({});
  }

  const AppLocalizations& texts(ui::BuildContext& context) {
    // Prefers the table found through the widget tree and falls back to the editor's own when
    // there is none.
    if (const AppLocalizations* table = AppLocalizations::of(ContextLocalizations(context))) return *table;
    return editor().localizations();
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    ui::WidgetRef body;
    if (editor().gettingPassword()) {
      body = passwordView(context);
    } else if (editor().failed()) {
      body = failureView(context);
    } else if (editor().success()) {
      // The success phase can trigger a build before init() has filled _pages; the pager then has
      // zero items until init() calls setState.
      body = ui::PageView({.scrollDirection = ui::Axis::vertical,
                           .controller = &_pageController,
                           .itemCount = static_cast<int>(_pages.size()),
                           .itemBuilder = [this](ui::BuildContext&, int index) { return _pages[index]; },
                           .keepAlive = false,
                           .key = ui::ValueKey("WorkspacePager")});
    } else {
      body = ui::SizedBox({});
    }
    return ui::FocusScope({.debugLabel = "Workspace", .child = std::move(body)});
  }

  // The engine asked at least twice, a password was submitted and the field still holds it.
  bool errorCondition() const {
    // Example: "abc" is submitted and the engine asks a second time, so the error shows; typing a
    // "d" makes the text "abcd", which differs from the submission, and the error goes away.
    return editor().passwordRequests() >= 2 && _lastSubmitted && _passwordController.text() == *_lastSubmitted;
  }

  void submitPassword() {
    _submitting = true;
    setState({});
    auto alive = _alive;
    // The pause runs for its fixed time whatever the engine answers. The flag is tested before
    // mounted(), which may not be called on a destroyed state.
    ui::EventLoop::require().addTimer(WorkspaceContents::kSubmitPause, [this, alive] {
      if (!*alive || !mounted()) return;
      setState([this] { _submitting = false; });
    });
    // Recorded before the hand-over, so that a repeated request finds the text to compare with.
    _lastSubmitted = _passwordController.text();
    editor().submitPassword(*_lastSubmitted);
  }

  // The error line is laid out even without an error, with its colour at alpha 0, so the column
  // does not jump when it appears. An empty onPressed blocks Unlock during the pause and while the
  // refused text is unchanged.
  ui::WidgetRef passwordView(ui::BuildContext& context) {
    const AppLocalizations& t = texts(context);
    const ThemeData& theme = Theme::of(context);
    const ThemeEx& colors = ThemeEx::of(context);
    const bool error = errorCondition();
    // The field takes the keyboard whenever the view shows; after the frame, so the node is attached.
    auto alive = _alive;
    // Each build of this view queues another focus request, including the rebuild that enables the
    // field again after the pause. The phase is checked once more because it may have moved on
    // before the frame ended.
    ui::WidgetsBinding::of(context).addPostFrameCallback([this, alive](ui::Duration) {
      if (*alive && mounted() && editor().gettingPassword()) _passwordFocus.requestFocus();
    });
    return ui::Center({.child = ui::Column({
        .mainAxisSize = ui::MainAxisSize::max,
        .children = {
            ui::Spacer(2),
            SimpleSVGIcon("lock-1", 48),
            ui::SizedBox({.height = 20}),
            ui::Text(workspace().url(), {.style = {.fontSize = 13, .color = colors.secondaryTextColor}}),
            ui::SizedBox({.height = 20}),
            ui::Text(std::string(t.thisDocumentIsPasswordProtected()) + ":", {.style = {.fontSize = 16}}),
            ui::SizedBox({.height = 16}),
            ui::make<PasswordTextField>(PasswordTextFieldProps{
                .enabled = !_submitting,
                .focusNode = &_passwordFocus,
                .width = 240.0,
                .hintText = std::string(t.enterPassword()),
                .controller = &_passwordController,
                .onSubmitted = [this](const std::string&) { submitPassword(); },
                .key = ui::ValueKey("workspace_password_field")}),
            ui::SizedBox({.height = 4}),
            ui::SizedBox({.width = 240,
                          .child = ui::Text(std::string(t.invalidPassword()),
                                            {.style = {.fontSize = 14,
                                                       .color = error ? theme.colorScheme.error
                                                                      : theme.colorScheme.error.withAlpha(0)},
                                             .textAlign = ui::TextAlign::left,
                                             .key = ui::ValueKey("workspace_password_error")})}),
            ui::SizedBox({.height = 12}),
            ui::make<MyButton>(MyButtonProps{
                .onPressed = error || _submitting ? std::function<void()>() : [this] { submitPassword(); },
                .active = true,
                .debugLabel = "workspace_password_unlock",
                .height = 36,
                .label = ui::toUpperCase(std::string(t.unlock())),
                .outerMargin = {},
                .width = 80,
                .key = ui::ValueKey("workspace_password_unlock")}),
            ui::Spacer(3),
        }})});
  }

  ui::WidgetRef failureView(ui::BuildContext& context) {
    const AppLocalizations& t = texts(context);
    const ThemeData& theme = Theme::of(context);
    const ThemeEx& colors = ThemeEx::of(context);
    return ui::Center({.child = ui::Column({
        .mainAxisSize = ui::MainAxisSize::max,
        .children = {
            ui::Spacer(2),
            SimpleSVGIcon("remove-badge", 48, theme.colorScheme.error.withOpacity(0.9)),
            ui::SizedBox({.height = 48}),
            ui::Text(std::string(t.cannotOpenThisFile()), {.style = {.fontSize = 16, .fontWeight = ui::FontWeights::bold}}),
            ui::SizedBox({.height = 16}),
            ui::Text("\"" + workspace().url() + "\"", {.style = {.fontSize = 16, .color = colors.secondaryTextColor},
                                                        .key = ui::ValueKey("workspace_failure_path")}),
            ui::Spacer(3),
        }})});
  }

  void logDebug(const std::string& line) const { Logger::debug(line, "WorkspaceContents"); }

  ui::PageController _pageController{0};
  // Empty until init() succeeds, then fixed; the pager's item builder hands out these same widgets
  // on each rebuild.
  std::vector<ui::WidgetRef> _pages;
  bool _initialized = false;
  ui::FocusNode _passwordFocus;
  ui::TextEditingController _passwordController;
  // None until the first submission, which keeps errorCondition() false however often the engine
  // has asked.
  std::optional<std::string> _lastSubmitted;
  bool _submitting = false;
  ui::Subscription _editingPagesSubscription, _passwordSubscription, _phaseSubscription;
  // Callbacks hold their own reference to this flag, so it stays readable after the state is gone.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<ui::StateBase> WorkspaceContents::createState() const {
  return std::make_unique<WorkspaceContentsState>();
}

}  // namespace vellora

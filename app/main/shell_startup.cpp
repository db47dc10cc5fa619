/*
 * Binds the application's document, dialog, review prompt and tool code to the callbacks that the
 * start-up takes. Nothing runs here beyond filling the options: the lambdas capture nothing and
 * look up shared objects such as the review prompter and the processor when they are called.
 */
#include "app/main/shell_startup.h"

#include "app/about/about_dialog.h"
#include "app/feedback/feedback_dialog.h"
#include "app/home/compress_tool.h"
#include "app/home/merge_tool.h"
#include "app/home/protect_tool.h"
#include "app/home/split_tool.h"
#include "app/pdf/processor.h"
#include "app/review_prompt/review_prompt.h"
#include "app/workspace/document_tab_factory.h"
#include "app/workspace/workspace.h"
#include "app/tabs/tab_contents.h"
#include "app/tabs/tab_model.h"
#include "app/top_band/top_band.h"

namespace vellora {

StartupOptions applicationStartupOptions() {
  StartupOptions options;
  // The three editor hooks are set before the collaborators are moved into the workspace factory;
  // a hook set later would not reach it. The caller owns the returned model, which is built from
  // the saved tab states.
  options.collaborators.createTabModel = [](TabModelCallbacks callbacks, const ui::Json& tabStates) {
    WorkspaceCollaborators documents = documentTabCollaborators();
    documents.editor.documentOpened = [] { reviewPrompter().documentOpened(); };
    documents.editor.sessionFailed = [](const std::string& what) { reviewPrompter().sessionFailed(what); };
    documents.editor.taskSucceeded = [](const std::string& what) { reviewPrompter().taskSucceeded(what); };
    return std::make_unique<TabModel>(
        TabModel::Options{.callbacks = std::move(callbacks), .documents = Workspace::factory(std::move(documents))},
        tabStates);
  };
  options.collaborators.reviewPrompterStartSession = [] { reviewPrompter().startSession(); };
  options.collaborators.reviewPrompterTaskSucceeded = [](const std::string& what) { reviewPrompter().taskSucceeded(what); };
  options.collaborators.scheduleFeedbackProbe = [] { scheduleFeedbackProbe(); };
  options.collaborators.processorInit = [] { processor().init(); };
  // Passes on the result of close(), unlike the init callback, which drops whatever init() gives.
  options.collaborators.processorClose = [] { return processor().close(); };
  // The mode ids differ from the widget names: "combine" opens the merge page and "password" the
  // security page. An unknown id gives a null widget.
  options.collaborators.homeToolPage = [](const std::string& modeId) -> ui::WidgetRef {
    if (modeId == "combine") return MergeContents();
    if (modeId == "split") return SplitContents();
    if (modeId == "compress") return CompressContents();
    if (modeId == "password") return SecurityContents();
    return nullptr;
  };
  options.actions.showAboutAppDialog = [] { showAboutAppDialog(); };
  options.actions.feedbackOpened = [] { reviewPrompter().feedbackOpened(); };
  // The dialog's future is not awaited, so the command returns without its outcome.
  options.actions.showFeedbackDialog = [] { ui::unawaited(showFeedbackDialog()); };
  options.parts.topBand = [](TabModel* model) -> ui::WidgetRef { return ui::make<TopBandWidget>(model); };
  options.parts.tabContents = [](TabModel* model) -> ui::WidgetRef { return ui::make<TabContentsContainer>(model); };
  return options;
}

}  // namespace vellora

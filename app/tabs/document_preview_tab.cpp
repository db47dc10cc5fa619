/*
 * Shows one PDF document in a tab through an Editor that the tab owns. Selecting the tab or
 * mounting its contents asks for the load, and loadImpl hands the saved viewport to the editor.
 * The contents listen to the editor's load phase and rebuild into the document view or the failure
 * text. Once loaded, props carry the live viewport back for saving; closing waits for the editor
 * before the tab reports itself disposed.
 */
#include "app/tabs/document_preview_tab.h"

#include <filesystem>

#include "app/pdf/document_scroll_view.h"
#include "app/pdf/editor.h"
#include "app/pdf/viewport.h"
#include "app/tabs/tab_bound.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

// The document view once the editor has loaded; the failure and the file's path when it failed.
class PreviewContents final : public TabBoundWidget {
public:
  // The base is initialised before the member, so it copies the pointer before `preview` moves it
  // away.
  explicit PreviewContents(std::shared_ptr<DocumentPreviewTab> tab) : TabBoundWidget(tab), preview(std::move(tab)) {}
  const std::shared_ptr<DocumentPreviewTab> preview;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class PreviewContentsState final : public TabBoundState<PreviewContents> {
  void initState() override {
    TabBoundState::initState();
    Editor& editor = widget().preview->editor();
    // Listens before asking for the load, so a phase change during ensureLoaded already triggers a
    // rebuild.
    _phase = editor.loadPhase().listen([this] { setState({}); });
    ui::unawaited(widget().preview->ensureLoaded());
  }

  void onTabSelected() override { ui::unawaited(widget().preview->editor().switchToForeground()); }
  void onTabUnselected() override { ui::unawaited(widget().preview->editor().switchToBackground()); }

  ui::WidgetRef build(ui::BuildContext&) override {
    Editor& editor = widget().preview->editor();
    if (editor.success()) return ui::make<DocumentScrollView>(DocumentScrollView::Props{.editor = &editor});
    if (editor.failed()) {
      return ui::Center({.child = ui::Column({
                             .mainAxisSize = ui::MainAxisSize::min,
                             .spacing = 8,
                             .children = {ui::Text(editor.failureText(), {.style = {.fontSize = 14}}),
                                          ui::Text(widget().preview->url(), {.style = {.fontSize = 12}})},
                         })});
    }
    // Neither loaded nor failed yet: an empty box until the next phase change.
    return ui::SizedBox({});
  }

  ui::Subscription _phase;
};

std::unique_ptr<ui::StateBase> PreviewContents::createState() const { return std::make_unique<PreviewContentsState>(); }

}  // namespace

// The editor is built from `_url`, not from the moved-out parameter, which relies on `_url` being
// declared first. A state that is not an object becomes an empty one, so props can set keys on it.
DocumentPreviewTab::DocumentPreviewTab(std::string url, ui::Json state)
    : _url(std::move(url)),
      _state(state.isObject() ? std::move(state) : ui::Json::object()),
      _undoManager(std::make_shared<UndoManager>(nullptr, nullptr, nullptr)),
      _editor(std::make_unique<Editor>(DocumentInitialParams::file(URI(_url)), _undoManager)) {}

DocumentPreviewTab::~DocumentPreviewTab() = default;

DocumentTabFactory DocumentPreviewTab::factory() {
  return {
      .withURL = [](const std::string& url) { return std::make_shared<DocumentPreviewTab>(url, ui::Json::object()); },
      .fromJSON = [](const ui::Json& entry) -> DocumentTabRef {
        std::optional<std::string> url = documentTabURLOf(entry);
        return url ? std::make_shared<DocumentPreviewTab>(*url, entry) : nullptr;
      },
      // New documents need the full workspace; until then nothing opens.
      .withNewDocumentInput = nullptr,
  };
}

std::string DocumentPreviewTab::title() const {
  // "/docs/report.pdf" gives "report"; a location ending in a slash has no stem and shows whole.
  const std::string stem = std::filesystem::path(_url).stem().string();
  return stem.empty() ? _url : stem;
}

ui::Json DocumentPreviewTab::props() {
  // Until the load the saved entry goes back unchanged, so a tab that was never shown keeps its
  // stored viewport.
  if (isLoaded()) {
    _state.set("url", _url);
    PDFViewport* viewport = _editor->viewport();
    _state.set("viewport", _editor->success() && viewport ? viewport->state().toJSON() : ui::Json::object());
  }
  return _state;
}

ui::WidgetRef DocumentPreviewTab::contents() {
  return ui::make<PreviewContents>(std::static_pointer_cast<DocumentPreviewTab>(shared_from_this()));
}

ui::Future<void> DocumentPreviewTab::loadImpl() {
  co_await _editor->load(ViewportState::fromJSON(std::as_const(_state)["viewport"]));
}

// Nothing is ever modified here, so there is nothing to ask.
ui::Future<TabCloseDisposition> DocumentPreviewTab::shouldClose() {
  return ui::Future<TabCloseDisposition>::value(TabCloseDisposition::discardChanges);
}

ui::Future<bool> DocumentPreviewTab::willClose(TabCloseDisposition) {
  // Keeps the tab alive while the editor closes, as the caller may let go of it.
  auto self = shared_from_this();
  co_await _editor->close();
  didFinishDisposing();
  co_return true;
}

}  // namespace vellora

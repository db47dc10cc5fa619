/*
 * Lists a document's annotations by page in a sidebar and lets the user select, copy, delete and
 * export them. A provider walks the pages asynchronously and builds a flat list in which a row
 * without an annotation is a page header; the widget state rebuilds whenever the provider
 * notifies. Selection goes through the editor: a tap or an arrow key asks it to select, and its
 * notification then updates the highlighted row and scrolls to it. Timers and coroutines that use
 * the state or the provider after a wait first check a shared flag, which disposal sets to false.
 */
#include "app/workspace/arena/sidebar/annotation_contents.h"

#include <algorithm>

#include "app/base/pdf_date.h"
#include "app/base/string_ex.h"
#include "app/controls/my_button.h"
#include "app/controls/my_dialog.h"
#include "app/controls/positioned_list.h"
#include "app/l10n/app_localizations.h"
#include "app/menu/intents.h"
#include "app/menu/native_menu.h"
#include "app/pdf/annotation/annotation.h"
#include "app/pdf/annotation/annotation_io.h"
#include "app/pdf/annotation/annotation_text_markup.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/viewport.h"
#include "app/theme/svg_icon.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/window/application_window.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/divider.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/progress_indicator.h"
#include "toolkit/widgets/text.h"

namespace vellora {

// Maps a format's name to a file extension, such as "markdown" to "md" or "image/jpeg" to "jpg".
// The comparison is exact, and an unknown name gives an empty string.
std::string formatExtentsion(const std::string& format) {
  static const std::pair<const char*, const char*> kExtensions[] = {
      {"text", "txt"},        {"html", "html"},          {"markdown", "md"},  {"rtf", "rtf"},       {"image/tiff", "tiff"},
      {"image/jpeg", "jpg"}, {"image/jpeg2000", "jp2"}, {"image/gif", "gif"}, {"image/png", "png"}, {"pdf", "pdf"},
  };
  for (const auto& [name, extension] : kExtensions) {
    if (format == name) return extension;
  }
  return "";
}

// The provider.

AnnotationProvider::AnnotationProvider(Document& document) : _document(document) {
  // Subscribing does not fill the list; the owner has to call sync() once for that, as initState()
  // does.
  _changes = document.annotationChanges().listen([this] { sync(); });
}

AnnotationProvider::~AnnotationProvider() { dispose(); }

// Runs from the state's dispose() and again from the destructor, so it must stand being called
// twice. A suspended run() holds its own reference to the flag, and without the change to false it
// would go on to use a deleted provider.
void AnnotationProvider::dispose() {
  *_alive = false;
  _changes.cancel();
}

// A linear search by address. The pointer is compared and not dereferenced, which lets a delayed
// tap ask about an annotation that may have been removed meanwhile; the answer is then -1.
int AnnotationProvider::getItemIndex(const Annotation* annotation) const {
  if (!annotation) return -1;
  for (std::size_t i = 0; i < _items.size(); ++i) {
    if (_items[i].annotation == annotation) return static_cast<int>(i);
  }
  return -1;
}

// Matches header rows only. A page whose annotations were all left out has no header, so it gives
// -1 even though it belongs to the document.
int AnnotationProvider::getPageIndex(const PDFPage* page) const {
  if (!page) return -1;
  for (std::size_t i = 0; i < _items.size(); ++i) {
    if (!_items[i].annotation && _items[i].page == page) return static_cast<int>(i);
  }
  return -1;
}

// Only one run is under way at a time. Changes that arrive during it are collapsed into the
// _pending flag, and run() looks at that flag when it ends.
void AnnotationProvider::sync() {
  if (!*_alive) return;
  if (_running) {
    _pending = true;
    return;
  }
  ui::unawaited(run(this, _alive));
}

// Takes the flag by value, so the coroutine owns a reference and can still check it when the
// provider is gone. The provider may be disposed during a co_await or inside notifyListeners(), so
// the flag is tested after these before `self` is used again.
ui::Future<void> AnnotationProvider::run(AnnotationProvider* self, std::shared_ptr<bool> alive) {
  self->_running = true;
  ++self->_syncs;
  // Read before the first wait. Only a list that starts empty is published page by page as it
  // grows; on a later run the old rows stay up until the new list is complete, so the view does
  // not shrink and refill.
  const bool firstFill = self->_items.empty();
  std::vector<Item> list;
  const std::vector<PDFPage*> pages = co_await self->_document.getPagesWithAnnotations();
  if (!*alive) co_return;
  // The pages' annotations are asked for all at once; the list still grows in page order.
  for (PDFPage* page : pages) {
    if (page->annotationBucket) ui::unawaited(page->annotationBucket->load());
  }
  for (PDFPage* page : pages) {
    if (!page->annotationBucket) continue;
    // The bucket has a flag of its own, taken before the wait, because a page can go while the
    // provider lives on. Such a page is skipped and the run continues with the next one.
    const std::shared_ptr<bool> bucketAlive = page->annotationBucket->aliveFlag();
    const std::vector<PDFElement*> elements = co_await page->annotationBucket->elements();
    if (!*alive) co_return;
    if (!*bucketAlive) continue;
    std::vector<Annotation*> kept;
    for (PDFElement* element : elements) {
      auto* annotation = dynamic_cast<Annotation*>(element);
      // Kinds are told apart by the address of their type object, so each kind must exist as one
      // shared object. Elements that are not annotations fail the cast and drop out too.
      if (annotation && &annotation->kind != &AnnotationTypes::link() && &annotation->kind != &AnnotationTypes::popup()) {
        kept.push_back(annotation);
      }
    }
    // A page with nothing to show gets no header. With two highlights on page 0, only links on
    // page 1 and a note on page 2, the rows are: header 0, highlight, highlight, header 2, note.
    if (kept.empty()) continue;
    std::vector<ui::Future<void>> snippets;
    for (Annotation* annotation : kept) {
      if (auto* markup = dynamic_cast<AnnotationTextMarkup*>(annotation)) snippets.push_back(markup->ensureContextSnippetsLoaded());
    }
    // The loads were all requested in the loop above and are waited for one after the other here,
    // so they can overlap instead of each starting after the previous one.
    for (const ui::Future<void>& loaded : snippets) co_await loaded;
    if (!*alive) co_return;
    // The page went while its snippets loaded; its annotations went with it.
    if (!*bucketAlive) continue;
    list.push_back({page, nullptr});
    for (Annotation* annotation : kept) list.push_back({page, annotation});
    if (firstFill) {
      self->_items = list;
      self->notifyListeners();
      if (!*alive) co_return;
    }
  }
  self->_items = std::move(list);
  self->notifyListeners();
  if (!*alive) co_return;
  // Cleared only after the listeners have run, so a sync() called by one of them is noted as
  // pending and does not start a second run inside this one.
  self->_running = false;
  if (self->_pending) {
    self->_pending = false;
    // The repeat goes through a timer, so this coroutine has ended before the next one begins. The
    // timer may fire after disposal and therefore checks the flag itself.
    ui::EventLoop::require().addTimer(std::chrono::milliseconds(0), [self, alive] {
      if (*alive) self->sync();
    });
  }
}

namespace {

// Decides the layout in buildAnnotationItem(): these kinds show a boxed label above their text,
// the others an icon beside the label.
bool isTextKind(const ElementType& kind) {
  return AnnotationType::isTextMarkup(kind) || &kind == &AnnotationTypes::note() || &kind == &AnnotationTypes::text();
}

// The formats' names stay English in every language.
NativeMenuData exportFormatMenu() {
  // The intent names double as format names: exportSummary() hands the chosen one to
  // formatExtentsion() and to the writer. A name that is not in the extension table would give the
  // save panel an empty extension.
  return {.items = {{.label = "HTML", .intentName = std::string("html")},
                    {.label = "Markdown", .intentName = std::string("markdown")},
                    {.label = "Text", .intentName = std::string("text")}}};
}

// The export's spinner; the export closes it unless the user did.
class ExportProgress final : public ui::StatefulWidget {
public:
  explicit ExportProgress(std::shared_ptr<ui::BuildContext*> handle) : StatefulWidget(AnnotationContents::progressKey), handle(std::move(handle)) {}
  // Shared with exportSummary(), which outlasts the dialog. It points to the dialog's context from
  // initState() to dispose() and is null otherwise, so it tells whether there is still a dialog to
  // close.
  const std::shared_ptr<ui::BuildContext*> handle;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class ExportProgressState final : public ui::State<ExportProgress> {
  void initState() override {
    State::initState();
    *widget().handle = &context();
  }
  void dispose() override {
    *widget().handle = nullptr;
    State::dispose();
  }
  ui::WidgetRef build(ui::BuildContext&) override {
    return ui::Center({.child = ui::SizedBox({.width = 40, .height = 40,
                                              .child = ui::make<ui::CircularProgressIndicator>(ui::ProgressIndicatorProps{.strokeWidth = 4, .size = 40})})});
  }
};

std::unique_ptr<ui::StateBase> ExportProgress::createState() const { return std::make_unique<ExportProgressState>(); }

class AnnotationContentsState final : public SidebarState<AnnotationContents> {
  std::unique_ptr<AnnotationProvider> _provider;
  // Follows the editor's selection. It is only tested for null and compared with rows, not
  // dereferenced, so it does not keep the annotation alive or rely on its contents.
  Annotation* _selected = nullptr;
  ItemScrollController _scroll;
  ItemPositionsNotifier _positions;
  ui::Subscription _selectionSubscription, _providerSubscription;
  ui::GlobalKey _exportButtonKey;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  void initState() override {
    SidebarState::initState();
    _selectionSubscription = editor().selectionVersion().listen([this] { onSelectionChanged(); });
    _provider = std::make_unique<AnnotationProvider>(editor().document());
    // This starts before the listener below is attached. Rows that arrive at once are not lost,
    // because build() reads the provider's current items.
    _provider->sync();
    _providerSubscription = _provider->listen([this] {
      if (mounted()) setState({});
    });
    auto alive = _alive;
    // Scrolling needs a list that has been built, and initState() runs before the first build, so
    // the alignment is put off by kAlignDelay.
    ui::EventLoop::require().addTimer(AnnotationContents::kAlignDelay, [this, alive] {
      if (*alive) ensureMostVisiblePageIsDisplayed();
    });
  }

  // The flag falls first, which stops timers and menu actions still waiting. The subscriptions are
  // cancelled before the provider is disposed, so no late notification reaches setState().
  void dispose() override {
    *_alive = false;
    _selectionSubscription.cancel();
    _providerSubscription.cancel();
    _provider->dispose();
    SidebarState::dispose();
  }

  void followView() override { ensureMostVisiblePageIsDisplayed(); }

  // This is the provider's own list, not a copy: an index taken from it holds only until the
  // provider puts a new list in its place.
  const std::vector<AnnotationProvider::Item>& items() const { return _provider->items(); }
  int selectedIndex() const { return _provider->getItemIndex(_selected); }

  std::vector<int> visibleIndexes() const {
    std::vector<int> indexes;
    for (const ItemPosition& position : _positions.positions.value()) indexes.push_back(position.index);
    return indexes;
  }
  // Callers pass on the result of a lookup unchecked, so -1 ends here. A row that is already
  // visible is left where it is, to keep the list from moving under the user, and nothing happens
  // while the controller has no list attached.
  void scrollUnlessVisible(int index, ui::Duration duration) {
    if (index < 0) return;
    const std::vector<int> visible = visibleIndexes();
    if (std::find(visible.begin(), visible.end(), index) != visible.end()) return;
    if (_scroll.isAttached()) ui::unawaited(_scroll.scrollTo(index, duration, ui::Curves::linear));
  }

  // Follows the document's most visible page. If that page has no header row the lookup gives -1
  // and the list stays where it is.
  void ensureMostVisiblePageIsDisplayed() {
    if (!mounted()) return;
    setState({});
    PDFViewport* viewport = editor().viewport();
    if (!viewport) return;
    scrollUnlessVisible(_provider->getPageIndex(editor().getPageAtIndex(static_cast<int>(viewport->mostVisiblePage()))),
                        AnnotationContents::kPageScroll);
  }

  void onSelectionChanged() {
    if (!mounted()) return;
    // The cast gives null both when nothing is selected and when the selected element is not an
    // annotation; either way the highlight disappears and no scrolling follows.
    _selected = dynamic_cast<Annotation*>(editor().selectedElement());
    setState({});
    if (_selected) scrollUnlessVisible(selectedIndex(), AnnotationContents::kSelectionScroll);
  }

  // The panel takes the focus so that the arrow keys go on working after a click. _selected is not
  // set here: it changes in onSelectionChanged(), once the editor reports the new selection.
  void selectAnnotation(Annotation* annotation) {
    focusNode().requestFocus();
    ui::unawaited(editor().select(annotation));
    if (mounted()) setState({});
  }

  // Moves by `step` rows and passes over headers. With the rows header, A, B, header, C and B
  // selected at 2, a step of 1 tries 3, finds a header and selects C at 4. With nothing selected,
  // down starts at row 0 and picks A, while up does nothing. Past either end the selection stays.
  void selectNeighbour(int step) {
    const int count = static_cast<int>(items().size());
    const int from = selectedIndex();
    if (from < 0 && step < 0) return;
    for (int i = from < 0 ? 0 : from + step; i >= 0 && i < count; i += step) {
      if (Annotation* annotation = items()[static_cast<std::size_t>(i)].annotation) {
        selectAnnotation(annotation);
        return;
      }
    }
  }

  // Acts on the element selected in the editor, not on _selected, and does nothing when there is
  // none.
  void deleteSelected() {
    if (PDFElement* element = editor().selectedElement()) ui::unawaited(element->remove());
  }
  void copySelected() {
    if (editor().selectedElement()) ui::unawaited(editor().copy());
  }

  // Both arrows count as handled even if there is no neighbour to go to, so at the ends of the
  // list the key is not offered to other handlers. Escape gives the focus back to the editor and
  // rebuilds, because the selected row's colour depends on the focus.
  ui::KeyEventResult onKeyEvent(const ui::KeyEvent& event) {
    if (!event.isDown()) return ui::KeyEventResult::ignored;
    if (event.logicalKey == ui::LogicalKeyboardKey::arrowDown) {
      selectNeighbour(1);
    } else if (event.logicalKey == ui::LogicalKeyboardKey::arrowUp) {
      selectNeighbour(-1);
    } else if (event.logicalKey == ui::LogicalKeyboardKey::escape) {
      editor().requestFocus();
      setState({});
    } else {
      return ui::KeyEventResult::ignored;
    }
    return ui::KeyEventResult::handled;
  }

  // The context menu and the export.

  void openContextMenu(Annotation* annotation, Offset globalPosition) {
    // Selection comes before the menu because copy and remove act on the editor's selected element
    // and not on this row. The selection is not awaited, so the menu follows kTapDelay later.
    selectAnnotation(annotation);
    auto alive = _alive;
    ui::EventLoop::require().addTimer(AnnotationContents::kTapDelay, [this, alive, globalPosition] {
      if (*alive && mounted()) ui::unawaited(showContextMenu(globalPosition));
    });
  }

  ui::Future<void> showContextMenu(Offset globalPosition) {
    auto alive = _alive;
    const AppLocalizations& texts = editor().localizations();
    NativeMenuData menu{.items = {{.label = std::string(texts.getString("copy")), .intent = std::make_shared<CopyIntent>()},
                                  {.label = std::string(texts.getString("edit")), .intent = std::make_shared<EditIntent>(), .enabled = false},
                                  NativeMenuItemData::divider(),
                                  {.label = std::string(texts.getString("remove")), .intent = std::make_shared<DeleteIntent>()}}};
    // The actions are matched to the items by intent type. They check the flag as well, since the
    // panel can be disposed while the menu is open.
    ui::ActionMap actions{
        menuAction<CopyIntent>([this, alive] {
          if (*alive) copySelected();
        }),
        menuAction<DeleteIntent>([this, alive] {
          if (*alive) deleteSelected();
        }),
    };
    co_await win().popupNativeMenu(&context(), globalPosition, std::move(menu), std::move(actions));
    // The flag has to be tested first: after the wait this object may be gone, and then even
    // mounted() must not be called.
    if (*alive && mounted()) setState({});
  }

  // The dialog's future is not awaited, so the export goes on while the spinner shows. The dialog
  // reports itself through the shared handle.
  void showProgress(const std::shared_ptr<ui::BuildContext*>& dialog) {
    ui::unawaited(showMyDialog(ui::make<ExportProgress>(dialog), context(),
                               {.canAutoFocus = false, .debugLabel = "exportprogress", .height = 200, .width = 200}));
  }

  ui::Future<void> showExportFailed(const std::string& path) {
    return editor().document().showNotice("export_annotations_failed",
                                          std::string(editor().localizations().getString("exportAnnotations")), path);
  }

  // Asks for a format, then for a path, writes the summary and opens the result. Cancelling either
  // question ends it quietly, with a missing and an empty answer treated alike. The panel may be
  // disposed during each wait, hence the repeated checks.
  ui::Future<void> exportSummary() {
    auto alive = _alive;
    Offset anchor;
    if (ui::Element* element = _exportButtonKey.currentElement()) {
      // The menu hangs from the button's lower left corner: for a button 28 high the local point
      // is (0, 28). Without a laid-out box the anchor keeps its default value.
      if (auto* box = dynamic_cast<ui::RenderBox*>(element->findRenderObject())) anchor = box->localToGlobal({0, box->size().height});
    }
    const std::optional<std::string> format = co_await win().popupNativeMenu(&context(), anchor, exportFormatMenu());
    if (!*alive || !format || format->empty()) co_return;
    Document& document = editor().document();
    const std::optional<std::string> path =
        co_await win().showSavePanel(std::vector<std::string>(1, formatExtentsion(*format)), std::nullopt,
                                     document.fileNameWithoutExtentsion());
    if (!*alive || !path || path->empty()) co_return;
    auto io = std::make_shared<AnnotationIO>(document);
    auto dialog = std::make_shared<ui::BuildContext*>(nullptr);
    if (mounted()) showProgress(dialog);
    // Gives the event loop time to mount the spinner before the writing starts; only a mounted
    // spinner has set the handle that is read afterwards.
    co_await ui::delay(AnnotationContents::kExportDelay);
    if (!*alive) co_return;
    const bool written = co_await io->exportSummary(*format, *path);
    // Comes before the flag check and uses only local data, so the spinner is closed even if the
    // panel was disposed during the writing. If the user has closed it already the handle is null,
    // and popping anyway would hit some other route.
    if (*dialog) ui::Navigator::pop(**dialog);
    if (!*alive) co_return;
    if (!written) {
      co_await showExportFailed(*path);
      co_return;
    }
    win().openFile(*path);
  }

  // Rows.

  ui::WidgetRef buildPageHeader(int index, const PDFPage& page) {
    // `index` is the row in the list, page.index() the 0-based page, which is shown one higher:
    // page 0 reads as 1. Row 0 gets a smaller gap above it than later headers, 8 instead of 24.
    const std::string text = upperCased(std::string(editor().localizations().getString("page"))) + " " + std::to_string(page.index() + 1);
    return ui::Padding({.padding = ui::EdgeInsets::fromLTRB(12, index == 0 ? 8 : 24, 12, 4),
                        .child = ui::Text(text, {.style = {.fontSize = 12}}),
                        .key = AnnotationContents::rowKey(index)});
  }

  // Prefers the loaded snippets, where the marked words stand between their surrounding text and
  // carry the look of the markup. Without snippets it falls back to the annotation's contents, and
  // to a placeholder when those are missing or empty.
  ui::WidgetRef buildText(const Annotation& annotation, ui::Color color, std::optional<ui::Color> textColor) {
    const ui::TextStyle base{.fontSize = 14, .color = textColor};
    const auto* markup = dynamic_cast<const AnnotationTextMarkup*>(&annotation);
    if (markup && markup->contextSnippets()) {
      const AnnotationTextMarkupContextSnippets& snippets = *markup->contextSnippets();
      ui::TextStyle marked;
      if (&annotation.kind == &AnnotationTypes::highlight()) {
        marked.backgroundColor = color;
      } else {
        // Any text markup that is neither highlight nor underline ends up struck through, so a
        // further kind would need its own case here.
        marked.decoration = &annotation.kind == &AnnotationTypes::underline() ? ui::TextDecoration::underline : ui::TextDecoration::lineThrough;
        marked.decorationColor = color;
      }
      return ui::RichText(ui::TextSpan{.style = base,
                                       .children = {ui::TextSpan{.text = snippets.before},
                                                    ui::TextSpan{.text = snippets.marked, .style = marked},
                                                    ui::TextSpan{.text = snippets.after}}});
    }
    const std::optional<std::string> contents = annotation.contents();
    return ui::Text(contents && !contents->empty() ? *contents : std::string("( empty )"), {.style = base});
  }

  ui::WidgetRef buildAnnotationItem(ui::BuildContext& context, int index, Annotation& annotation) {
    const ThemeData& theme = Theme::of(context);
    const bool selected = &annotation == _selected;
    const ui::Color white(0xFFFFFFFF);
    // Set only on the selected row, to stand out against its background; on other rows the text
    // gets no colour of its own.
    const std::optional<ui::Color> textColor = selected ? std::optional(white) : std::nullopt;
    // An annotation without a colour gets this fixed one, so the bar, the icon and the marked text
    // have something to draw with.
    const ui::Color color = annotation.attributes().color().value_or(ui::Color(0xFFFFD400));
    const std::string label = upperCased(annotation.kind.label);
    std::vector<ui::WidgetRef> parts;
    if (isTextKind(annotation.kind)) {
      parts.push_back(ui::Align(
          {.alignment = ui::Alignment::centerRight(),
           .child = ui::Container({.padding = ui::EdgeInsets::symmetric(4, 1),
                                   .decoration = ui::BoxDecoration{.border = ui::Border::all(textColor.value_or(ThemeEx::of(context).borderColor), 1),
                                                                   .borderRadius = ui::BorderRadius::circular(3)},
                                   .child = ui::Text(label, {.style = {.fontSize = 9, .color = textColor}})})}));
      parts.push_back(ui::Container({.padding = ui::EdgeInsets::fromLTRB(8, 0, 0, 0),
                                     .decoration = ui::BoxDecoration{.border = ui::Border{.left = ui::BorderSide{color, 6}}},
                                     .margin = ui::EdgeInsets::symmetric(0, 4),
                                     .child = buildText(annotation, color, textColor)}));
    } else {
      parts.push_back(ui::Row({.children = {ui::make<SVGIcon>(SVGIconProps{.name = annotation.kind.icon, .color = color, .size = 16}),
                                            ui::SizedBox({.width = 6}),
                                            ui::Text(label, {.style = {.fontSize = 12, .color = textColor}})}}));
    }
    const std::optional<DateTime> date = annotation.dateTime();
    const std::optional<ui::Color> authorColor = selected ? std::optional(white.withOpacity(0.5)) : std::nullopt;
    // The author takes the remaining width and is cut with an ellipsis on one line, so a long name
    // cannot push the date out of the row.
    parts.push_back(ui::Row({.children = {ui::Expanded({.child = ui::Text(annotation.author(), {.style = {.fontSize = 12, .color = authorColor},
                                                                                               .overflow = ui::TextOverflow::ellipsis, .maxLines = 1})}),
                                          ui::Text(date ? PDFDate::toShortString(*date) : std::string(), {.style = {.fontSize = 12, .color = authorColor}})}}));
    const auto& list = items();
    // A neighbouring header, or the end of the list, marks the edge of a page's group. For the
    // rows header, A, B, header, A gets the top border, B the bottom one, and a divider stands
    // between them. The bounds are tested first, since the neighbour may not exist.
    const bool lastOfPage = index + 1 >= static_cast<int>(list.size()) || !list[static_cast<std::size_t>(index) + 1].annotation;
    const bool firstOfPage = index == 0 || !list[static_cast<std::size_t>(index) - 1].annotation;
    std::optional<ui::Color> background;
    // The selected row uses the active colour only while the panel has the keyboard focus, which
    // shows whether the arrow keys will act here.
    if (selected) background = focusNode().hasFocus() ? toggleableActiveColor(theme) : ThemeEx::of(context).menuHighlightColor;
    const ui::BorderSide thin{ThemeEx::of(context).borderColor, 0.5};
    ui::WidgetRef body = ui::Container(
        {.padding = ui::EdgeInsets::symmetric(12, 8),
         .decoration = ui::BoxDecoration{.color = background,
                                         .border = ui::Border{.top = firstOfPage ? std::optional(thin) : std::nullopt,
                                                              .bottom = lastOfPage ? std::optional(thin) : std::nullopt}},
         .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .spacing = 4, .children = std::move(parts)})});
    std::vector<ui::WidgetRef> column{std::move(body)};
    if (!lastOfPage) column.push_back(ui::Divider({.extent = 1, .thickness = 0.5, .indent = 12, .endIndent = 12}));
    return ui::GestureDetector(
        {.onTapUp =
             [this, &annotation](const ui::TapUpDetails&) {
               // The annotation can be removed before the timer fires. Its address is therefore
               // looked up in the current rows first, and an annotation that is no longer listed
               // is not selected.
               auto alive = _alive;
               Annotation* target = &annotation;
               ui::EventLoop::require().addTimer(AnnotationContents::kTapDelay, [this, alive, target] {
                 if (*alive && _provider->getItemIndex(target) >= 0) selectAnnotation(target);
               });
             },
         .onSecondaryTapUp = [this, &annotation](const ui::TapUpDetails& details) { openContextMenu(&annotation, details.globalPosition); },
         .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(column)}),
         .key = AnnotationContents::rowKey(index)});
  }

  ui::WidgetRef buildItem(ui::BuildContext& context, int index) {
    // The list may lay out with the count of its last build before a removal rebuilds it.
    if (index < 0 || index >= static_cast<int>(items().size())) return ui::SizedBox({});
    const AnnotationProvider::Item& item = items()[static_cast<std::size_t>(index)];
    if (!item.annotation) return buildPageHeader(index, *item.page);
    return buildAnnotationItem(context, index, *item.annotation);
  }

  ui::WidgetRef button(const char* icon, const char* tooltipKey, const char* traceName, std::function<void()> onPressed,
                       ui::Key key = {}) {
    // Read before onPressed is moved into the props, after which it could no longer be relied on.
    // An empty function means a disabled button, and the icon is drawn to match.
    const bool enabled = static_cast<bool>(onPressed);
    return ui::make<MyIconButton>(MyIconButtonProps{.icon = ui::make<SVGIcon>(SVGIconProps{.name = icon, .enabled = enabled, .size = 16}),
                                                    .onPressed = std::move(onPressed),
                                                    .tooltip = std::string(editor().localizations().getString(tooltipKey)),
                                                    .debugLabel = traceName,
                                                    .key = std::move(key)});
  }

  ui::WidgetRef buildToolbar() {
    // Remove and copy need a selected annotation that has a row here; an element selected in the
    // document but not listed leaves them off. The functions start out empty, which is what
    // disables a button.
    const bool selected = selectedIndex() >= 0;
    std::function<void()> remove, copy, exportAll;
    if (selected) {
      remove = [this] { deleteSelected(); };
      copy = [this] { copySelected(); };
    }
    if (_provider->hasAnnotations()) exportAll = [this] { ui::unawaited(exportSummary()); };
    return ui::Padding(
        {.padding = ui::EdgeInsets::symmetric(8, 6),
         .child = ui::Row({.children = {button("bin-1", "remove", "Sidebar.Annotation.Delete", std::move(remove)),
                                        button("duplicate", "copy", "Sidebar.Annotation.Copy", std::move(copy)),
                                        button("pencil-write-3-alternate", "edit", "Sidebar.Annotation.Edit", nullptr),
                                        ui::Expanded({.child = ui::SizedBox({})}),
                                        button("upload-bottom", "exportAnnotations", "Sidebar.Annotation.Export",
                                               std::move(exportAll), _exportButtonKey)}})});
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    const int count = static_cast<int>(items().size());
    // The scope uses the same node that selectAnnotation() focuses, so after a click on a row the
    // keys arrive at onKeyEvent().
    return ui::FocusScope(
        {.node = &focusNode(),
         .autofocus = true,
         .onKeyEvent = [this](ui::FocusNode&, const ui::KeyEvent& event) { return onKeyEvent(event); },
         .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                              .children = {ui::Expanded({.child = ui::make<ScrollablePositionedList>(ScrollablePositionedListProps{
                                                             .itemCount = count,
                                                             .itemBuilder = [this](ui::BuildContext& c, int index) { return buildItem(c, index); },
                                                             .itemScrollController = &_scroll,
                                                             .itemPositionsListener = &_positions,
                                                             .estimatedItemExtent = 80})}),
                                           buildToolbar()}})});
  }
};

}  // namespace

const ui::Key AnnotationContents::progressKey = ui::ValueKey("AnnotationExport/Progress");

// Headers and annotations share one numbering, so a key names a position and not an annotation: it
// passes to another row when rows above come or go.
ui::Key AnnotationContents::rowKey(int index) { return ui::ValueKey("Annotation/" + std::to_string(index)); }

std::unique_ptr<ui::StateBase> AnnotationContents::createState() const { return std::make_unique<AnnotationContentsState>(); }

}  // namespace vellora

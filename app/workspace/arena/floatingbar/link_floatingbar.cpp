/*
 * Builds the toolbar of a selected link and the popup panel that edits its target, either a page
 * of the document or a web address. The panel loads the link's current target when it opens and
 * edits copies in two text fields. Closing it, by Enter or otherwise, disposes its state, and that
 * is where the fields are written back to the link. Picking a spot with the page locator is the
 * exception: it updates the link at once and the fields after it. Panels built only to be measured
 * go through the same code but write nothing.
 */
#include <charconv>
#include <optional>
#include <string>

#include "app/base/string_ex.h"
#include "app/base/url_util.h"
#include "app/controls/measure_size.h"
#include "app/controls/my_button.h"
#include "app/controls/thumbnail.h"
#include "app/pdf/annotation/annotation_link.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/thumb_service.h"
#include "app/theme/svg_icon.h"
#include "app/trace/tracer.h"
#include "app/workspace/arena/floatingbar/floatingbar_parts.h"
#include "app/workspace/arena/goto/page_locator.h"
#include "toolkit/services/characters.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {

// Returns a page number counted from 1, or nothing unless the whole trimmed text is a number
// within the document. With 10 pages " 7 " gives 7, while "7a" stops before its end, "0" and "11"
// fall outside the range, and a number too large for int reports an error. With no pages nothing
// is accepted.
std::optional<int> linkPageNumber(const std::string& text, int pageCount) {
  const std::string bare = trimmed(text);
  int n = 0;
  const auto [end, error] = std::from_chars(bare.data(), bare.data() + bare.size(), n);
  if (bare.empty() || error != std::errc() || end != bare.data() + bare.size()) return std::nullopt;
  if (n < 1 || n > pageCount) return std::nullopt;
  return n;
}

const ui::Key LocationEditingDialog::pageTabKey = ui::ValueKey("location_editing/page_tab");
const ui::Key LocationEditingDialog::webTabKey = ui::ValueKey("location_editing/web_tab");
const ui::Key LocationEditingDialog::pageFieldKey = ui::ValueKey("location_editing/page_field");
const ui::Key LocationEditingDialog::urlFieldKey = ui::ValueKey("location_editing/url_field");
const ui::Key LocationEditingDialog::locateKey = ui::ValueKey("location_editing/locate");
const ui::Key LocationEditingDialog::openKey = ui::ValueKey("location_editing/open");
const ui::Key LocationEditingDialog::thumbKey = ui::ValueKey("location_editing/thumb");

LinkActionbar::LinkActionbar(AnnotationLink& link, Editor& editor)
    : Floatingbar(link, ui::ValueKey("LinkActionbar/" + std::to_string(link.id()))), link(link), editor(editor) {}

namespace {

const ui::Color kFieldFill{0xFF3C3C3C};
const ui::Color kFieldBorder{0xFF2A2A2A};

// Rebuilds on selection changes and decides once, at its first build, whether the target panel
// should open by itself.
class LinkActionbarState final : public ui::State<LinkActionbar> {
protected:
  void dispose() override { _selectionSubscription.cancel(); }

  ui::WidgetRef build(ui::BuildContext& context) override {
    AnnotationLink& link = widget().link;
    Editor& editor = widget().editor;
    // Done in build and not in initState because isMeasuring needs the build context; the flag
    // keeps later builds from subscribing again. A measured bar neither listens nor opens its
    // panel.
    if (!_setUp) {
      _setUp = true;
      if (!isMeasuring(context)) {
        _selectionSubscription = editor.selectionVersion().listen([this] {
          if (mounted()) setState({});
        });
        // A link that has just been drawn is selected for editing: its target is asked for once.
        _openEditor = link.isEditing();
      }
    }
    // The callbacks below run after build has returned, so they capture pointers and not the local
    // references.
    Editor* e = &editor;
    AnnotationLink* l = &link;
    ui::WidgetRef row = ui::Row(
        {.mainAxisAlignment = ui::MainAxisAlignment::center,
         .mainAxisSize = ui::MainAxisSize::min,
         .children = {ui::make<FloatingbarDialogButton>(FloatingbarDialogButtonProps{
                          .name = "edit_floatingbar_hyperlink",
                          .anchor = &context,
                          .icon = "hyperlink-3",
                          .child = [e, l](ui::BuildContext&) -> ui::WidgetRef {
                            return ui::Padding({.padding = ui::EdgeInsets::fromLTRB(10, 4, 10, 4),
                                                .child = ui::make<LocationEditingDialog>(
                                                    LocationEditingDialogProps{.link = l, .editor = e})});
                          },
                          .tooltip = "Change Location",
                          .openOnFirstBuild = _openEditor}),
                      floatingbarIconButton("bin-1", "Remove", [l] {
                        TRACE_EVENT("FLTB.Link.Delete");
                        ui::unawaited(l->remove());
                      }, "floatingbar/link_remove")}});
    // Cleared once the row has taken the value, so that a later rebuild does not ask for the panel
    // to open again.
    _openEditor = false;
    return row;
  }

private:
  bool _setUp = false;
  bool _openEditor = false;
  ui::Subscription _selectionSubscription;
};

// Holds the panel's working copy of the target. _isWeb picks which field is shown and also which
// one is written on closing; the other field's text is then dropped.
class LocationEditingDialogState final : public ui::State<LocationEditingDialog> {
public:
  // Clears the flag here too, so a waiting locatePage also stops when the state is destroyed
  // without dispose having run.
  ~LocationEditingDialogState() override { *_alive = false; }

protected:
  // Only the field matching the link's present kind is filled; the other starts empty. A link
  // without a destination leaves the page field empty as well.
  void initState() override {
    AnnotationLink& link = *widget().props.link;
    _isWeb = link.isWebLink();
    if (_isWeb) {
      _urlController.setText(link.uri().value_or(""));
    } else if (const std::optional<Destination> destination = link.destination()) {
      // Destinations count pages from 0 and the field from 1: page 4 is shown as "5".
      _pageController.setText(std::to_string(destination->page + 1));
    }
    // Added after the initial text is set, so loading the link does not trigger a rebuild. From
    // then on each change of the page text rebuilds the panel, which refreshes the thumbnail.
    _pageController.addListener(this, [this] {
      if (mounted()) setState({});
    });
  }

  // The popup closed: its values become the link's target.
  void dispose() override {
    *_alive = false;
    // Removed first, so that nothing done while closing can call setState on a state that is going
    // away.
    _pageController.removeListener(this);
    AnnotationLink& link = *widget().props.link;
    // A panel built only to be measured writes nothing.
    if (_measuring || link.deleted) return;
    // The address is stored as typed, without a check; an empty field is passed on as an empty
    // address.
    if (_isWeb) {
      link.setUri(_urlController.text());
      return;
    }
    // Text that is not a valid page leaves the link's target as it was.
    if (const std::optional<int> n = linkPageNumber(_pageController.text(), pageCount())) {
      // Typing "5" stores page 4 at the zero offset with fit set. After a pick with the locator,
      // the picked offset is stored and fit is off.
      link.setDestination(Destination{
          .page = *n - 1, .offset = _locatedOffset.value_or(Offset{}), .zoom = 1, .fit = !_locatedOffset});
    }
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    // Remembered at the first build because dispose needs the answer and has no build context of
    // its own. textField reads it too, so it must be set before the contents are built.
    if (!_built) {
      _built = true;
      _measuring = isMeasuring(context);
    }
    return ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                       .children = {ui::SizedBox({.height = 8}), toggleBar(),
                                    ui::Container({.padding = ui::EdgeInsets::fromLTRB(16, 16, 16, 0),
                                                   .width = LocationEditingDialog::kWidth,
                                                   .height = LocationEditingDialog::kHeight,
                                                   .child = _isWeb ? webContents(context) : pageContents(context)})}});
  }

private:
  // Read afresh at each call, so the accepted range follows the document while the panel is open.
  int pageCount() const { return static_cast<int>(widget().props.editor->document().pages().size()); }

  ui::WidgetRef toggleBar() {
    return ui::SizedBox(
        {.height = 30,
         .child = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center,
                           .mainAxisSize = ui::MainAxisSize::min,
                           .children = {toggleItem("Link to Page", !_isWeb, false, LocationEditingDialog::pageTabKey),
                                        toggleItem("Link to Web", _isWeb, true, LocationEditingDialog::webTabKey)}})});
  }

  // `web` is the tab this item switches to, while `selected` tells whether it is the current one.
  // The check mark is faded and not removed, so it keeps its room and the label does not shift
  // when the tab changes.
  ui::WidgetRef toggleItem(const std::string& label, bool selected, bool web, ui::Key key) {
    const ui::Color text = selected ? ui::Colors::white : ui::Color(0x8AFFFFFF);
    return ui::MouseRegion(
        {.cursor = ui::SystemMouseCursors::click,
         .child = ui::GestureDetector(
             {.onTap = [this, web] { select(web); },
              .behavior = ui::HitTestBehavior::opaque,
              .child = ui::Container(
                  {.padding = ui::EdgeInsets::symmetric(8, 0),
                   .decoration = ui::BoxDecoration{.color = selected ? ui::Color(0x1FFFFFFF) : ui::Colors::transparent,
                                                   .borderRadius = ui::BorderRadius::circular(2)},
                   .child = ui::Row({.mainAxisSize = ui::MainAxisSize::min,
                                     .children = {ui::AnimatedOpacity({.opacity = selected ? 1.0 : 0.0,
                                                                       .duration = std::chrono::milliseconds(200),
                                                                       .child = SimpleSVGIcon("check-1", 12, ui::Colors::white)}),
                                                  ui::SizedBox({.width = 8}),
                                                  ui::Text(label, {.style = {.fontSize = 12, .color = text}}),
                                                  ui::SizedBox({.width = 16})}})})}),
         .key = std::move(key)});
  }

  // Either field keeps what was typed in it across switches.
  void select(bool web) {
    // Tapping the current tab does nothing. Otherwise only the flag changes: both controllers
    // belong to the state and not to the fields, so their text survives the switch.
    if (web == _isWeb) return;
    _isWeb = web;
    setState({});
  }

  // Saves nothing itself: popping the route takes the panel down, and dispose then writes the
  // target.
  void close() {
    if (mounted()) ui::Navigator::pop(context());
  }

  // Shared by both tabs. Enter closes the panel and thereby saves. A measured panel must not ask
  // for the focus, or it would take it from whatever the user is working in.
  ui::WidgetRef textField(ui::TextEditingController& controller, std::optional<int> maxLines, ui::TextAlign align,
                          std::function<void(const std::string&)> onChanged, ui::Key key) {
    return ui::make<ui::TextFieldWidget>(ui::TextFieldProps{.controller = &controller,
                                                            .style = {.fontSize = 14, .color = ui::Color(0xB3FFFFFF)},
                                                            .textAlign = align,
                                                            .maxLines = maxLines,
                                                            .autofocus = !_measuring,
                                                            .textInputAction = ui::TextInputAction::done,
                                                            .padding = ui::EdgeInsets::symmetric(4, 2),
                                                            .borderColor = kFieldBorder,
                                                            .focusedBorderColor = kFieldBorder,
                                                            .fillColor = kFieldFill,
                                                            .borderRadius = 4,
                                                            .onChanged = std::move(onChanged),
                                                            .onSubmitted = [this](const std::string&) { close(); },
                                                            .key = std::move(key)});
  }

  static ui::WidgetRef labelText(const std::string& text) {
    return ui::Text(ui::toUpperCase(text), {.style = {.fontSize = 12, .color = ui::Color(0x3DFFFFFF)}});
  }

  // The page tab: the number field, the locator button and a preview of the page the number names.
  // The preview follows the typing through the listener set in initState.
  ui::WidgetRef pageContents(ui::BuildContext&) {
    return ui::Column(
        {.children = {ui::SizedBox(
                          {.height = 32,
                           .child = ui::Row({.children = {ui::SizedBox({.width = 36}), labelText("page"),
                                                          ui::SizedBox({.width = 12}),
                                                          ui::Expanded({.child = ui::SizedBox(
                                                                            {.height = 28,
                                                                             .child = textField(_pageController, 1, ui::TextAlign::center,
                                                                                                [this](const std::string&) {
                                                                                                  // A picked offset belongs to the page it was picked
                                                                                                  // on. Once another number is typed it is dropped,
                                                                                                  // and closing then links to the whole page.
                                                                                                  _locatedOffset.reset();
                                                                                                },
                                                                                                LocationEditingDialog::pageFieldKey)})}),
                                                          ui::SizedBox({.width = 12}),
                                                          ui::make<MyIconButton>(MyIconButtonProps{
                                                              .icon = SimpleSVGIcon("cursor-target-1", 20),
                                                              .constraints = ui::BoxConstraints::tightFor(32, 32),
                                                              .onPressed = [this] { ui::unawaited(locatePage(this, _alive)); },
                                                              .key = LocationEditingDialog::locateKey}),
                                                          ui::SizedBox({.width = 36})}})}),
                      ui::SizedBox({.height = 20}), pageThumb()}});
  }

  // The frame keeps its 260 by 96 size whether or not there is a page to show, so the panel does
  // not jump while a number is being typed.
  ui::WidgetRef pageThumb() {
    ui::WidgetRef child;
    if (const std::optional<int> n = linkPageNumber(_pageController.text(), pageCount())) {
      const auto& pages = widget().props.editor->document().pages();
      // The index is in range because linkPageNumber has checked the number against the same page
      // list: with 10 pages it runs from 0 to 9. A page without a thumb leaves the frame empty.
      if (ThumbDataPtr thumb = pages[static_cast<std::size_t>(*n - 1)]->thumb()) {
        // Requested at each build, so the page just typed is asked for without any separate
        // bookkeeping.
        thumbService().request({thumb});
        child = ui::Center({.child = ui::make<Thumbnail>(ThumbnailProps{
                                .thumb = thumb, .pageIndex = *n - 1, .flat = true, .key = LocationEditingDialog::thumbKey})});
      }
    }
    return ui::Container({.decoration = ui::BoxDecoration{.border = ui::Border::all(ui::Color(0x3DFFFFFF), 1)},
                          .width = 260,
                          .height = 96,
                          .child = ui::ClipRect({.child = child ? child : ui::SizedBox({})})});
  }

  // The web tab. Its field passes no onChanged: nothing else in the panel depends on the address,
  // and the open button reads the controller when pressed, so it opens what is typed now and not
  // what the link holds.
  ui::WidgetRef webContents(ui::BuildContext&) {
    return ui::Column(
        {.crossAxisAlignment = ui::CrossAxisAlignment::start,
         .children = {ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::start,
                               .children = {labelText("URL"), ui::SizedBox({.width = 8}),
                                            ui::Expanded({.child = ui::SizedBox(
                                                              {.height = 100,
                                                               .child = textField(_urlController, 1, ui::TextAlign::left, {},
                                                                                  LocationEditingDialog::urlFieldKey)})})}}),
                      ui::SizedBox({.height = 12}),
                      ui::make<MyIconButton>(MyIconButtonProps{.icon = SimpleSVGIcon("expand-6", 24),
                                                              .padding = ui::EdgeInsets::all(0),
                                                              .onPressed = [this] { openURL(_urlController.text()); },
                                                              .key = LocationEditingDialog::openKey})}});
  }

  // Static, with the flag passed by value, because the panel may close while the locator is open;
  // after the wait `self` may only be used once the flag has been tested.
  static ui::Future<void> locatePage(LocationEditingDialogState* self, std::shared_ptr<bool> alive) {
    const LocationEditingDialogProps& p = self->widget().props;
    // Copied out before the wait, as `p` refers into the widget's props.
    AnnotationLink* link = p.link;
    // The props may supply their own locator; without one the standard dialog is shown. Both start
    // from the link's stored destination, not from a number typed but not yet saved.
    ui::Future<std::optional<Destination>> answer =
        p.locate ? p.locate(*p.editor, link->destination())
                 : showPageLocatorDialog(*p.editor, link->destination(), self->context());
    const std::optional<Destination> picked = co_await answer;
    // No answer means the locator was left without a pick, and link and fields stay as they are.
    if (!picked || !*alive) co_return;
    // Written at once with everything the locator returned. Closing the panel on the page tab
    // writes again, built from the field and the offset kept below, with zoom 1.
    if (!link->deleted) link->setDestination(*picked);
    self->_pageController.setText(std::to_string(picked->page + 1));
    // Set after the text, so that a reset caused by the text change could not wipe it. dispose
    // needs it to keep the picked position: picking page 2 shows "3" and later stores page 2 with
    // this offset.
    self->_locatedOffset = picked->offset;
    if (self->mounted()) self->setState({});
  }

  bool _isWeb = false;
  bool _built = false;
  // True for a panel built only to be measured: it takes no focus and leaves the link alone when
  // disposed.
  bool _measuring = false;
  ui::TextEditingController _pageController;
  ui::TextEditingController _urlController;
  // Holds a value only from a pick with the locator until the next typing in the page field.
  std::optional<Offset> _locatedOffset;
  // Shared with locatePage, which may outlive this state.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<ui::StateBase> LinkActionbar::createState() const { return std::make_unique<LinkActionbarState>(); }

std::unique_ptr<ui::StateBase> LocationEditingDialog::createState() const {
  return std::make_unique<LocationEditingDialogState>();
}

}  // namespace vellora

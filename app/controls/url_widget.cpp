/*
 * Splits a path string into its last component and its parent and draws the two as adjoining
 * segments of one height, centred as a pair. build() parses the path on each call and hands both
 * halves to the same helper, so the segments differ only in the values passed in: text, width
 * limit, colours, corners and key.
 */
#include "app/controls/url_widget.h"

#include <filesystem>

#include "app/theme/colors.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace vellora {

namespace {

// maxWidth is paired with the fixed lower bound kMinWidth, so a value under 100 would put the
// maximum below the minimum.
struct UrlSegment {
  std::string text;
  double maxWidth;
  ui::Color background;
  ui::BorderRadius corners;
  ui::TextStyle style;
  ui::Key key;
};

// Equal least and greatest heights pin the segment at kHeight, while its width follows the text
// between kMinWidth and maxWidth.
ui::WidgetRef urlSegment(UrlSegment s) {
  // Centred up and down only: a short text leaves the segment at its least width.
  return ui::Container({.padding = ui::EdgeInsets::fromLTRB(8, 4, 8, 4),
                        .decoration = ui::BoxDecoration{.color = s.background, .borderRadius = s.corners},
                        .constraints = ui::BoxConstraints{.minWidth = URLWidget::kMinWidth,
                                                          .maxWidth = s.maxWidth,
                                                          .minHeight = URLWidget::kHeight,
                                                          .maxHeight = URLWidget::kHeight},
                        .child = ui::Align({.widthFactor = 1,
                                            .child = ui::Text(s.text, {.style = s.style,
                                                                       .textAlign = ui::TextAlign::center,
                                                                       .softWrap = false,
                                                                       .overflow = ui::TextOverflow::ellipsis,
                                                                       .maxLines = 1})}),
                        .key = s.key});
}

}  // namespace

const ui::Key URLWidget::nameKey = ui::ValueKey(std::string("URLWidget.name"));
const ui::Key URLWidget::directoryKey = ui::ValueKey(std::string("URLWidget.directory"));

ui::WidgetRef URLWidget::build(ui::BuildContext&) const {
  // "/srv/docs/a.pdf" gives the name "a.pdf" and the folder "/srv/docs". A bare "a.pdf" has an
  // empty folder, and a path ending in a slash has an empty name; the segment concerned is still
  // drawn, without text, at its least width.
  const std::filesystem::path path(props.url);
  const ui::Radius r = ui::Radius::circular(4);
  return ui::Center(
      {.child = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center,
                         .mainAxisSize = ui::MainAxisSize::min,
                         .children = {urlSegment({.text = path.filename().string(),
                                                  .maxWidth = props.nameMaxWidth,
                                                  .background = Grey::g350,
                                                  .corners = ui::BorderRadius::only(r, {}, {}, r),
                                                  .style = {.fontSize = 13, .color = ui::Color(0x73000000)},
                                                  .key = nameKey}),
                                      urlSegment({.text = path.parent_path().string(),
                                                  .maxWidth = props.directoryMaxWidth,
                                                  .background = Grey::g500,
                                                  .corners = ui::BorderRadius::only({}, r, r, {}),
                                                  .style = {.fontSize = 12, .color = Grey::g50},
                                                  .key = directoryKey})}})});
}

}  // namespace vellora

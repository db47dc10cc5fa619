/*
 * Packs a reference to an element into a clipboard entry, unpacks it again, and works out the
 * place and width of pasted things on a page. The functions keep no state. The reference is JSON
 * text nested in a JSON entry, so reading it takes a second parse that may fail. Placement works
 * on the area from paperArea(), which the caller passes on.
 */
#include "app/pdf/element_clipboard.h"

#include <algorithm>

namespace vellora::ElementClipboard {

ui::Json privateEntry(std::int64_t documentId, std::int64_t pageId, std::int64_t id, const std::string& domain) {
  const ui::Json reference =
      ui::Json::object({{"documentId", documentId}, {"pageId", pageId}, {"id", id}, {"domain", domain}});
  return ui::Json::object({{"format", kPrivateFormat}, {"data", reference.dump()}});
}

std::optional<ui::Json> privateReference(const ui::Json& entry) {
  if (entry["format"] != ui::Json(kPrivateFormat) || !entry["data"].isString()) return std::nullopt;
  try {
    return ui::Json::parse(entry["data"].asString());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool isImageFormat(const std::string& format) { return format.starts_with("image"); }

Rect paperArea(Size pageSize) { return Rect::fromLTRB(5, 3, pageSize.width - 5, pageSize.height - 7); }

// std::clamp needs its lower bound not above the upper one. On a page too small for the margins,
// std::max makes both equal and the point lands on the left or top edge.
Offset clampToPage(Offset point, const Rect& area) {
  return {std::clamp(point.dx, area.left, std::max(area.left, area.right)),
          std::clamp(point.dy, area.top, std::max(area.top, area.bottom))};
}

// The left and top checks come last so that they win. In an area from 5 to 607, a span of 580 to
// 640 shifts by -33 to 547 to 607, while 0 to 700 first gets -93 and then 5, so it starts at 5.
Rect fitInPage(const Rect& rect, const Rect& area) {
  double dx = 0, dy = 0;
  if (rect.right > area.right) dx = area.right - rect.right;
  if (rect.left + dx < area.left) dx = area.left - rect.left;
  if (rect.bottom > area.bottom) dy = area.bottom - rect.bottom;
  if (rect.top + dy < area.top) dy = area.top - rect.top;
  return rect.shift({dx, dy});
}

// The limits belong to the wider step: 29 characters give 120, 30 give 200 and 50 give 360.
double pastedTextWidth(std::size_t characters) {
  if (characters < 30) return 120;
  if (characters < 50) return 200;
  return 360;
}

}  // namespace vellora::ElementClipboard

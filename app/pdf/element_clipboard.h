// The clipboard entries of copied elements and where pasted elements go on a page: the private
// reference that lets the engine duplicate an element exactly (also into another document), and
// the placement rules of the public fallbacks.
#pragma once

#include <optional>
#include <string>

#include "app/base/geometry.h"
#include "toolkit/base/json.h"

namespace vellora {

class PDFElement;

namespace ElementClipboard {

inline constexpr const char* kPrivateFormat = "vellora.mac/private";
inline constexpr const char* kTextFormat = "text";
inline constexpr const char* kImageFormat = "image/*";

// {"format": "vellora.mac/private", "data": the JSON text of {"documentId", "pageId", "id", "domain"}}.
ui::Json privateEntry(std::int64_t documentId, std::int64_t pageId, std::int64_t id, const std::string& domain);
// The reference of a private entry; none for other entries and data that does not parse.
std::optional<ui::Json> privateReference(const ui::Json& entry);
bool isImageFormat(const std::string& format);

// The part of a page (page coordinates) that paper covers, without its shadow.
Rect paperArea(Size pageSize);
Offset clampToPage(Offset point, const Rect& area);
// Shifted inside the area; a larger rectangle meets the area's left and top edges.
Rect fitInPage(const Rect& rect, const Rect& area);
// The width of a text box for pasted text of this many characters.
double pastedTextWidth(std::size_t characters);

}  // namespace ElementClipboard
}  // namespace vellora

/*
 * Reads and writes a link's target through its action dictionary "A". The getters parse it on each
 * call and give no value when a part they need is missing or of the wrong kind. The setters
 * compare with the current target first, then commit a whole new "A", so nothing of the former
 * target remains.
 */
#include "app/pdf/annotation/annotation_link.h"

#include "app/base/json_ex.h"

namespace vellora {
namespace {

// Compares exactly, without tolerance: a zoom of 1.0 against 1.0001 is a new destination and gets
// committed.
bool sameDestination(const Destination& a, const Destination& b) {
  return a.page == b.page && a.offset == b.offset && a.zoom == b.zoom && a.fit == b.fit;
}

}  // namespace

ui::Json AnnotationLink::actionDict() const {
  const ui::Json& action = properties["A"];
  return action.isObject() ? action : ui::Json::object();
}

std::int64_t AnnotationLink::actionType() const { return actionDict()["type"].intOr(0); }

std::optional<std::string> AnnotationLink::uri() const {
  const ui::Json uri = actionDict()["uri"];
  if (!uri.isString()) return std::nullopt;
  return uri.asString();
}

void AnnotationLink::setUri(const std::string& text) {
  // The type is checked too, so an action of another type that happens to hold the same "uri" is
  // still turned into a web link.
  if (isWebLink() && uri() == text) return;
  ui::unawaited(updateAndCommit(ui::Json::object({{"A", ui::Json::object({{"type", 2}, {"uri", text}})}})));
}

std::optional<Destination> AnnotationLink::destination() const {
  const ui::Json dest = actionDict()["dest"];
  if (!dest.isObject()) return std::nullopt;
  const std::optional<double> x = jsonDouble(dest["x"]), y = jsonDouble(dest["y"]), zoom = jsonDouble(dest["zoom"]);
  if (!x || !y || !zoom) return std::nullopt;
  // Offset and zoom are required, but a missing "page" falls back to 0 and a missing "fit" to
  // false.
  return Destination{.page = static_cast<int>(dest["page"].intOr(0)),
                     .offset = {*x, *y},
                     .zoom = *zoom,
                     .fit = dest["fit"].boolOr(false)};
}

void AnnotationLink::setDestination(const Destination& target) {
  if (const std::optional<Destination> current = destination(); current && sameDestination(*current, target)) return;
  const ui::Json dest = ui::Json::object({{"page", target.page},
                                          {"fit", target.fit},
                                          {"x", target.offset.dx},
                                          {"y", target.offset.dy},
                                          {"zoom", target.zoom}});
  ui::unawaited(updateAndCommit(ui::Json::object({{"A", ui::Json::object({{"type", 1}, {"dest", dest}})}})));
}

}  // namespace vellora

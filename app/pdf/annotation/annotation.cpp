/*
 * Adds to a PDF element what annotations need: typed attributes, contents, author and date, and
 * the steps around insertion. Values live in the element's `properties` map, which the attribute
 * set reaches through a pointer, so both see the same data. Changes to be saved go through
 * `updateAndCommit`, which updates the map and then hands over to `PDFElement`.
 */
#include "app/pdf/annotation/annotation.h"

#include "app/base/json_ex.h"
#include "app/base/string_ex.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/attribute_json.h"
#include "app/pdf/insert_session.h"
#include "app/prefs/prefs.h"

namespace vellora {

// Gives null when the stored value is missing or cannot be read as that attribute. The keys here
// must match those in `setValueImpl`, or a written value would not be found again.
ui::Json AnnotationAttributeSet::getValue(Attribute attribute) const {
  switch (attribute) {
    case Attribute::rect: return attribute_json::readRect(source);
    case Attribute::color: return attribute_json::readColor(source, "C");
    case Attribute::thickness: {
      const std::optional<double> value = jsonDouble(source.get("@thickness"));
      return value ? ui::Json(*value) : ui::Json();
    }
    case Attribute::ending: {
      const auto value = EndingAttribute::fromJson(source.get("@ending"));
      return value ? value->toJson() : ui::Json();
    }
    case Attribute::text: {
      const auto value = TextAttribute::fromJsonOrNone(source.get("@textMetrics"));
      return value ? value->toJson() : ui::Json();
    }
  }
  return nullptr;
}

ui::Json AnnotationAttributeSet::setValueImpl(Attribute attribute, ui::Json value) {
  // Serves the `rect` case, which leaves it as it is.
  const char* key = "rect";
  switch (attribute) {
    case Attribute::rect: break;
    case Attribute::color: key = "C"; break;
    case Attribute::thickness: key = "@thickness"; break;
    case Attribute::ending: key = "@ending"; break;
    case Attribute::text: key = "@textMetrics"; break;
  }
  return attribute_json::write(source, attribute, key, value);
}

std::vector<Attribute> AnnotationAttributeSet::inspectable() const {
  using namespace AnnotationTypes;
  // Kinds are compared by address, so `kind` must refer to the shared object the `AnnotationTypes`
  // functions return; an equal copy would match nothing and give an empty list.
  const ElementType* k = &kind;
  if (k == &highlight() || k == &underline() || k == &strikeout() || k == &note() || k == &stamp()) {
    return {Attribute::color};
  }
  if (k == &ink() || k == &square() || k == &circle() || k == &signature()) return {Attribute::color, Attribute::thickness};
  if (k == &line()) return {Attribute::color, Attribute::thickness, Attribute::ending};
  if (k == &AnnotationTypes::text()) return {Attribute::color, Attribute::text};
  return {};
}

// `this->` is needed because the parameter of the same name has been moved from by then. The base
// is initialized first, so the member already exists when its address is taken.
Annotation::Annotation(const ElementType& kind, Bucket& bucket, ui::Json properties)
    : PDFElement(kind, bucket, std::move(properties)), _attributes(kind, PropSource(&this->properties)) {
  connectAttributes();
}

std::optional<std::string> Annotation::contents() const {
  const ui::Json& value = properties["Contents"];
  if (!value.isString()) return std::nullopt;
  return value.asString();
}

void Annotation::setContents(const std::string& text) {
  // Missing contents differ from "": setting "" on an annotation without contents still commits,
  // while repeating the present text does nothing.
  if (contents() == text) return;
  ui::unawaited(updateAndCommit(ui::Json::object({{"Contents", text}})));
}

std::string Annotation::author() const { return properties["T"].stringOr(""); }

std::optional<DateTime> Annotation::dateTime() const {
  const ui::Json& value = properties["M"];
  if (!value.isString()) return std::nullopt;
  return PDFDate::tryParsePDFDate(value.asString());
}

ui::Future<std::string> Annotation::copy() { return ui::Future<std::string>::value(contents().value_or("")); }

bool Annotation::setupEmptyAP() const { return properties.contains("@image"); }

ui::Future<void> Annotation::willInsert() {
  properties.set("T", prefs().author());
  properties.set("M", PDFDate::toPDFDate(DateTime::now()));
  if (setupEmptyAP()) properties.set("@setupEmptyAP", true);
  // The session is held weakly, so an annotation inserted without a live one skips the user step.
  // The local shared pointer keeps the session alive through the wait.
  if (std::shared_ptr<InsertSession> session = _insertSession.lock()) {
    co_await onWillInsertByUser(session->startPosition, session->currentPosition);
  }
}

// Writes the changes into the map at once, except "rect" and "Contents", which are left to the
// base. With {"C": ..., "rect": ...} only "C" is set here, yet the base receives both. The loop
// must run before `changes` is moved away.
ui::Future<void> Annotation::updateAndCommit(ui::Json changes, std::function<void(ui::Json&)> modifier) {
  if (changes.isObject()) {
    for (const auto& [key, value] : changes.asObject()) {
      if (key != "rect" && key != "Contents") properties.set(key, value);
    }
  }
  return PDFElement::updateAndCommit(std::move(changes), std::move(modifier));
}

ui::Future<void> Annotation::onDragWhenInserting(Offset start, Offset current) {
  // Rebuilt from both points at each step, so the result does not depend on earlier steps of the
  // drag.
  setRect(Rect::fromPoints(start, current));
  return ui::Future<void>::value();
}

std::string Annotation::logText() const {
  return "[Ann][" + kind.key + "][" + std::to_string(id()) + "] rect: " + rectToString(rect());
}

}  // namespace vellora

/*
 * Holds one constant spec per annotation kind and hands out the shared record made from it. Kinds
 * are told apart by the address of their record, not by their key, so callers must pass on the
 * references they got here and not copies. A type name enters through from, which gives a known
 * kind's record or a new one labelled unsupported.
 */
#include "app/pdf/annotation/annotation_types.h"

#include <algorithm>

#include "app/pdf/annotation/kind_records.h"

namespace vellora {
namespace {

using kind_records::Spec;

constexpr const char* kHandler = "ANNOTATION";

const Spec kHighlight{"Highlight", "annotationHighlight", "highlight", nullptr, "AnnotateHighlightIntent", kHandler};
const Spec kUnderline{"Underline", "annotationUnderline", "underline", nullptr, "AnnotateUnderlineIntent", kHandler};
const Spec kStrikeout{"StrikeOut", "annotationStrikeout", "strikeout", nullptr, "AnnotateStrikeoutIntent", kHandler};
const Spec kSquare{"Square", "annotationRectangle", "sign-badge-rectangular-alternate", nullptr,
                   "AnnotateRectangleIntent", kHandler};
const Spec kCircle{"Circle", "annotationOval", "sign-badge-circle-alternate", nullptr, "AnnotateOvalIntent", kHandler};
const Spec kLine{"Line", "annotationLine", "line", nullptr, "AnnotateLineIntent", kHandler};
const Spec kInk{"Ink", "annotationPen", "content-ink-pen", nullptr, "AnnotatePenIntent", kHandler};
// The PDF names cross over here: "FreeText" is the text box, while "Text" is the note below.
const Spec kText{"FreeText", "annotationText", "text-format-1", nullptr, "AnnotateTextIntent", kHandler};
const Spec kNote{"Text", "annotationNote", "messages-bubble-square-text", "messages-bubble-square-text",
                 "AnnotateNoteIntent", kHandler};
const Spec kLink{"Link", "annotationLink", "hyperlink-3", nullptr, "EditContentLinkIntent", kHandler};
// Named by a constant and not by a PDF type: the engine keeps a signature as ink, and this name
// travels in "@type".
const Spec kSignature{AnnotationType::kSignatureTypeName, "annotationSignature", "design-tool-quill-2", nullptr,
                      "AnnotateSignatureIntent", kHandler};
const Spec kStamp{"Stamp", "annotationStamp", "design-tool-stamp", nullptr, "AnnotateStampIntent", kHandler};
// It has a record but stands in neither supported() nor the list in from, so the name "Popup"
// gives an unsupported kind.
const Spec kPopup{"Popup", "annotationPopup", "", nullptr, "DoNothingIntent", kHandler};

}  // namespace

namespace AnnotationTypes {
const ElementType& highlight() { return kind_records::record(kHighlight); }
const ElementType& underline() { return kind_records::record(kUnderline); }
const ElementType& strikeout() { return kind_records::record(kStrikeout); }
const ElementType& square() { return kind_records::record(kSquare); }
const ElementType& circle() { return kind_records::record(kCircle); }
const ElementType& line() { return kind_records::record(kLine); }
const ElementType& ink() { return kind_records::record(kInk); }
const ElementType& text() { return kind_records::record(kText); }
const ElementType& note() { return kind_records::record(kNote); }
const ElementType& link() { return kind_records::record(kLink); }
const ElementType& signature() { return kind_records::record(kSignature); }
const ElementType& stamp() { return kind_records::record(kStamp); }
const ElementType& popup() { return kind_records::record(kPopup); }

// Holds the same kinds as the list in from; a new kind has to be added to both, or its name would
// not lead to a supported record.
std::vector<const ElementType*> supported() {
  return {&highlight(), &underline(), &strikeout(), &square(), &circle(), &line(),
          &ink(),       &text(),      &note(),      &link(),   &signature(), &stamp()};
}
}  // namespace AnnotationTypes

namespace AnnotationType {

// For this comparison to work, record and shared must give the same object for a spec; an equal
// copy fails it.
bool isTextMarkup(const ElementType& kind) {
  return &kind == &AnnotationTypes::highlight() || &kind == &AnnotationTypes::underline() ||
         &kind == &AnnotationTypes::strikeout();
}

bool supported(const ElementType& kind) {
  const auto all = AnnotationTypes::supported();
  return std::find(all.begin(), all.end(), &kind) != all.end();
}

std::shared_ptr<const ElementType> from(const std::string& typeName) {
  // Names must match exactly, case included: "StrikeOut" is found, "Strikeout" is not.
  for (const Spec* spec : {&kHighlight, &kUnderline, &kStrikeout, &kSquare, &kCircle, &kLine, &kInk, &kText, &kNote,
                           &kLink, &kSignature, &kStamp}) {
    if (typeName == spec->typeName) return kind_records::shared(*spec);
  }
  // Made anew on each call, so two annotations of one unknown type have different records; only
  // the key shows that they are alike.
  return std::make_shared<const ElementType>(
      ElementType{.key = typeName, .label = kUnsupportedLabel, .icon = "", .intent = "DoNothingIntent", .handler = kHandler});
}

}  // namespace AnnotationType

}  // namespace vellora

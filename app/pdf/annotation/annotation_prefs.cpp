/*
 * Supplies what a new element starts with: its attributes, its size when none is drawn, and the
 * distance that makes a drag count. Annotations and page content have separate stores under
 * separate names, both reached through the app context. Kinds are told apart by the address of
 * their ElementType, so callers must pass the shared objects and not copies.
 */
#include "app/pdf/annotation/annotation_prefs.h"

#include "app/base/app_context.h"
#include "app/pdf/annotation/annotation.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/content/content_element.h"
#include "app/pdf/pdf_page.h"
#include "toolkit/base/instance.h"

namespace vellora {
namespace {

constexpr std::int64_t kRed = 0xFFF44336;
constexpr std::int64_t kYellow = 0xFFFDD835;
constexpr std::int64_t kBlack = 0xFF000000;
// A note's icon: 18 x 18 points.
constexpr double kNoteSide = 18.0 * 4 / 3;

ui::Json helvetica14() { return ui::Json::object({{"face", "Helvetica"}, {"fontSize", 14.0}, {"align", "left"}}); }

// Keeps both stores in one extension of the app context, so they share its lifetime.
struct Stores : ui::InstanceData {
  AnnotationPrefs annotation;
  ContentPrefs content;
};

bool isStampOrSignature(const ElementType& kind) {
  return &kind == &AnnotationTypes::stamp() || &kind == &AnnotationTypes::signature();
}

}  // namespace

// The first object names no kind; the last is keyed by kind and gives highlights and notes
// ("Text") yellow in place of red.
AnnotationPrefs::AnnotationPrefs()
    : ElementPrefs(ui::Json::object({{"C", kRed}, {"@thickness", 3.0}, {"@ending", ui::Json::array({"None", "OpenArrow"})}}),
                   "annotationPrefs",
                   ui::Json::object({{"Highlight", ui::Json::object({{"C", kYellow}})},
                                     {"Text", ui::Json::object({{"C", kYellow}})},
                                     {"FreeText", ui::Json::object({{"@textMetrics", helvetica14()}})},
                                     {"Stamp", ui::Json::object({{"Name", "SBDraft"}})}})) {}

std::unique_ptr<AttributeSet> AnnotationPrefs::getAttributes(const ElementType& kind) {
  return std::make_unique<AnnotationAttributeSet>(kind, propSourceFor(kind));
}

// Sizes are in page units, so the note's 18 points become 24. Text takes a quarter of the page's
// width: 200 on a page 800 wide.
Size AnnotationPrefs::getInsertDefaultSize(const ElementType& kind, const PDFPage& page) {
  if (isStampOrSignature(kind)) return {100, 60};
  if (&kind == &AnnotationTypes::note()) return {kNoteSide, kNoteSide};
  if (&kind == &AnnotationTypes::text()) return {page.width() / 4, 8};
  return {100, 100};
}

// The first match wins, and kinds not named here get 8. A line needs just 0.1, so even a very
// short one can be drawn.
double AnnotationPrefs::getInsertThreshold(const ElementType& kind) {
  if (isStampOrSignature(kind)) return 48;
  if (AnnotationType::isTextMarkup(kind)) return 2;
  if (&kind == &AnnotationTypes::line()) return 0.1;
  return 8;
}

// Has to be asked separately, because getInsertDefaultSize answers 100 x 100 even for kinds
// missing from this list, such as highlights.
bool AnnotationPrefs::hasInsertDefaultSize(const ElementType& kind) {
  using namespace AnnotationTypes;
  for (const ElementType* k : {&square(), &circle(), &line(), &note(), &text(), &stamp(), &signature()}) {
    if (k == &kind) return true;
  }
  return false;
}

// No general defaults here, and the keys differ from the annotations' own: "color" and
// "textMetrics" against "C" and "@textMetrics".
ContentPrefs::ContentPrefs()
    : ElementPrefs(ui::Json::object(), "contentPrefs",
                   ui::Json::object({{"Text", ui::Json::object({{"color", kBlack}, {"textMetrics", helvetica14()}})}})) {}

std::unique_ptr<AttributeSet> ContentPrefs::getAttributes(const ElementType& kind) {
  return std::make_unique<ContentAttributeSet>(kind, propSourceFor(kind));
}

AnnotationPrefs& annotationPrefs() { return appContext().extension<Stores>().annotation; }
ContentPrefs& contentPrefs() { return appContext().extension<Stores>().content; }

}  // namespace vellora

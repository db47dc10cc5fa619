// The props of one annotation and the PDF entries behind them: reading a dictionary into props,
// checking the props the module sends, and writing them into a dictionary.
#pragma once

#include "annotations.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The subtypes the module shows, in the names it uses.
bool isShownSubtype(const std::string& subtype);
// A coordinate of the module as a float; values beyond any page are clamped so that a float holds them.
float coordinateOf(const Json& number);

// A markup's QuadPoints, in PDF space.
std::vector<fz_quad> quadPointsOf(fz_context* ctx, pdf_obj* dict);
// The marker a signature (an ink annotation) carries.
inline constexpr const char* kSignatureType = "VLSignature";

// Props checked before anything is written, so that an ill-typed request changes nothing.
struct AnnotationChange {
  std::optional<fz_rect> rect;  // page units
  std::optional<uint32_t> color;
  std::optional<double> thickness;
  std::optional<std::pair<bool, bool>> openArrows;
  std::optional<std::string> contents, author, modified, name;
  std::optional<std::pair<fz_point, fz_point>> line;
  std::optional<std::vector<std::vector<fz_point>>> ink;
  const Json* appearance = nullptr;  // "AP", checked
  const Json* action = nullptr;      // "A", checked
  std::optional<std::string> da, ds, rc;
  std::optional<int> quadding;
  const Json* paragraph = nullptr;   // "@paragraph", checked
  // "@selection": the current selection (no points) or the text between two points.
  bool selection = false;
  std::optional<std::pair<fz_point, fz_point>> selectionPoints;
  struct TextMetrics {
    std::string face;
    double size = 0;
    std::optional<int> quadding;
  };
  std::optional<TextMetrics> textMetrics;  // "@textMetrics" of a free text
  std::optional<std::string> image;
  bool emptyAppearance = false;
  std::optional<std::string> markerType;  // "@type"
};

// Throws RequestError naming the first key of the wrong form.
AnnotationChange parseChange(const Json& props);

// The props of an annotation dictionary; what cannot be read goes to `problems`.
Json readProps(fz_context* ctx, pdf_document* doc, pdf_obj* dict, const PageGeometry& geometry, int64_t id,
               std::string& problems);

// Writes what `change` holds that the subtype has; the appearance, markup quads and images are the
// caller's.
void writeChange(fz_context* ctx, pdf_document* doc, pdf_obj* dict, const PageGeometry& geometry,
                 const AnnotationChange& change);

// Builds the module's appearance object ({"N": {"@type": "stream", ...}}) as the annotation's normal
// appearance; the box is "@bbox" or the rect's size in points.
void installAppearance(fz_context* ctx, pdf_document* doc, pdf_obj* dict, const Json& appearance);

// The free text's appearance from the glyph positions the module laid out. A face that is not a
// standard one is embedded from `faceFile` (path and index), or drawn in Helvetica without one.
void installParagraphAppearance(fz_context* ctx, pdf_document* doc, pdf_obj* dict, const Json& paragraph,
                                const std::optional<std::pair<std::string, int>>& faceFile);

// Moves every coordinate entry of an annotation dictionary by (dx, dy) points.
void translateAnnotation(fz_context* ctx, pdf_obj* dict, float dx, float dy);

}  // namespace orvane

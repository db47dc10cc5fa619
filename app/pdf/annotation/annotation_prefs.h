// The per-kind defaults of both domains ("annotationPrefs", "contentPrefs"), one store each per
// module instance, and the annotation tools' insert sizes and thresholds.
#pragma once

#include <memory>

#include "app/pdf/element_prefs.h"

namespace vellora {

class PDFPage;

// What `createAndInsert` does with an empty rectangle: a rect of the kind's insert default size
// centred on its top-left corner, or a 1 x 1 rect at its centre.
enum class AnnotationCreateEmptyRectAction { useDefaultSize, onePixel };

class AnnotationPrefs : public ElementPrefs {
public:
  AnnotationPrefs();
  std::unique_ptr<AttributeSet> getAttributes(const ElementType& kind) override;

  static Size getInsertDefaultSize(const ElementType& kind, const PDFPage& page);
  // The size a drawn annotation must reach in both directions to be kept.
  static double getInsertThreshold(const ElementType& kind);
  // The kinds a click inserts at their default size.
  static bool hasInsertDefaultSize(const ElementType& kind);
};

class ContentPrefs : public ElementPrefs {
public:
  ContentPrefs();
  std::unique_ptr<AttributeSet> getAttributes(const ElementType& kind) override;
};

AnnotationPrefs& annotationPrefs();
ContentPrefs& contentPrefs();

}  // namespace vellora

// The annotation base: an element of a page's annotation bucket, its attribute set over the
// annotation property keys, and what every kind shares (contents, author, date, the steps run
// before its insertion and while a tool draws it).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/pdf_date.h"
#include "app/pdf/pdf_element.h"

namespace vellora {

class InsertSession;

// "rect", "C", "@thickness", "@ending" and "@textMetrics".
class AnnotationAttributeSet : public AttributeSet {
public:
  using AttributeSet::AttributeSet;
  ui::Json getValue(Attribute attribute) const override;
  std::vector<Attribute> inspectable() const override;

protected:
  ui::Json setValueImpl(Attribute attribute, ui::Json value) override;
};

class Annotation : public PDFElement {
public:
  Annotation(const ElementType& kind, Bucket& bucket, ui::Json properties);

  AttributeSet& attributes() override { return _attributes; }

  std::optional<std::string> contents() const;
  // Sends nothing when the text is the current one.
  void setContents(const std::string& text);
  std::string author() const;
  std::optional<DateTime> dateTime() const;
  // The contents; the editor shows the kind's label for an annotation without any.
  ui::Future<std::string> copy() override;
  // Whether the engine gives the new annotation an empty appearance: an image stamp's own is drawn
  // from its image.
  virtual bool setupEmptyAP() const;

  // The insert session drawing it, set before its insertion.
  void setInsertSession(std::weak_ptr<InsertSession> session) { _insertSession = std::move(session); }
  // Author, date and the appearance request; with a session, the kind's own step.
  ui::Future<void> willInsert() override;
  // Applies the changes locally (the engine's reply brings "rect" and "Contents"), then commits them.
  ui::Future<void> updateAndCommit(ui::Json changes, std::function<void(ui::Json&)> modifier = {});
  // The new shape while the tool's pointer is dragged from `start` to `current` (page points).
  ui::Future<void> dragWhenInserting(Offset start, Offset current) { return onDragWhenInserting(start, current); }

  // For logs: "[Ann][<type>][<id>] rect: <rect>".
  std::string logText() const;

protected:
  virtual ui::Future<void> onWillInsertByUser(Offset /*start*/, Offset /*current*/) { return ui::Future<void>::value(); }
  // Spans the rect between the two points.
  virtual ui::Future<void> onDragWhenInserting(Offset start, Offset current);

private:
  AnnotationAttributeSet _attributes;
  std::weak_ptr<InsertSession> _insertSession;
};

// Squares and circles: nothing beyond the base.
class AnnotationSimple : public Annotation {
public:
  using Annotation::Annotation;
};

}  // namespace vellora

// Highlights, underlines and strike-outs: their area is the page text the engine marks between two
// points (or the current text selection), which hit tests follow and whose words the summary and
// the clipboard take.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pdf/annotation/annotation.h"

namespace vellora {

// The text before the markup, the marked text and the text after it.
struct AnnotationTextMarkupContextSnippets {
  std::string before;
  std::string marked;
  std::string after;
};

class AnnotationTextMarkup : public Annotation {
public:
  AnnotationTextMarkup(const ElementType& kind, Bucket& bucket, ui::Json properties);
  ~AnnotationTextMarkup() override;

  // Inside the rect and inside one of the text rects: a point between two marked lines misses.
  bool hitTest(Offset pagePoint) const override;
  // The parsed "@rects"; a malformed entry is reported and ends the list.
  const std::vector<Rect>& textRects() const;
  // A markup can be neither moved nor resized.
  std::string draggableBodyName() const override { return "none"; }
  std::vector<std::string> draggableHandleNames() const override { return {}; }

  // Asks the engine once the snippets arrived; a failed answer leaves none, and a later call asks again.
  ui::Future<void> ensureContextSnippetsLoaded();
  const std::optional<AnnotationTextMarkupContextSnippets>& contextSnippets() const { return _snippets; }
  // The marked text only; empty without snippets.
  ui::Future<std::string> copy() override;

  void onDidInsert() override { _textRects.reset(); }
  void onUpdateReply(const ui::Json&) override { _textRects.reset(); }

protected:
  // The engine marks the text between the session's points.
  ui::Future<void> onWillInsertByUser(Offset start, Offset current) override;
  // It marks it again while the pointer is dragged.
  ui::Future<void> onDragWhenInserting(Offset start, Offset current) override;

private:
  static ui::Future<void> loadSnippets(AnnotationTextMarkup* self, std::shared_ptr<bool> alive);

  // Parsed on first use; the engine's replies bring new "@rects", so they drop it.
  mutable std::optional<std::vector<Rect>> _textRects;
  std::optional<AnnotationTextMarkupContextSnippets> _snippets;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora

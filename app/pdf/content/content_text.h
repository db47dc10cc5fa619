// A page's text block as an object: the frame the user selects, moves and resizes around the block's
// paragraph, which holds the text and does the editing with the engine.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/pdf/content/content_element.h"

namespace vellora {

class Para;

class ContentText : public ContentElement {
public:
  static constexpr double kPaddingForDragging = 12;

  // Always of the text kind, also for items of the redaction kind.
  ContentText(Bucket& bucket, ui::Json properties);
  ~ContentText() override;

  Para& para() const { return *_para; }
  // Set by the view that opens the block for typing on a double-click of its body (a page point).
  std::function<void(Offset)> onDoubleClick;
  // Set by the view that opens the block for typing on a second tap: a press and release in place
  // on the body, given the document point.
  std::function<void(Offset)> onTap;

  double itemPaddingForDragging() const override { return kPaddingForDragging; }
  // The engine's style and alignment of the content text defaults, set before the "/Insert".
  ui::Future<void> willInsert() override;
  void onSelected() override;
  void onStartEdit() override;
  ui::Future<void> onEndEdit() override;
  void onUpdateReply(const ui::Json& data) override;
  // An emptied block is no longer hit.
  bool hitTest(Offset pagePoint) const override;
  // The paragraph records the undo of a move or resize, not the frame.
  void onDragStart(DragSession& session) override;
  void onDragUpdate(DragSession& session) override;
  void onDragEnd(DragSession& session) override;
  bool recordsAttributeUndo() const override { return !_dragging; }
  // The block's whole text.
  ui::Future<std::string> copy() override;

  // For logs: "[Para][<id>][I|-][D|-][<length>] <rect>".
  std::string logText() const;

protected:
  // The body forwards its taps and double-clicks to the handlers.
  std::unique_ptr<DraggableArea> makeDraggableArea(const std::string& name, const Rect& rect) override;

private:
  std::unique_ptr<Para> _para;
  bool _dragging = false;
};

}  // namespace vellora

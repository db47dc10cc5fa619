// A page's image as an object: moved and resized through its frame, turned by quarter turns,
// cropped with handles of its own, replaced by another file, exported, and asked for transparency.
// The engine keeps the whole image in "rect" and shows the part in "cropRegion"; the rotation in
// "degrees" is absolute.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pdf/content/content_element.h"

namespace vellora {

class ContentImage : public ContentElement {
public:
  static constexpr double kCropHandleRadius = 8;

  // Starts from the item's "degrees" and, when cropped, its "cropRegion".
  ContentImage(Bucket& bucket, ui::Json properties);

  // The visible part once cropped, else the whole image.
  Rect rect() const override;
  // Moves or resizes the visible part; the whole image follows by the same transform.
  void setRect(const Rect& rect) override;
  std::string clipboardFormat() const override { return "image/*"; }
  // Exports the image to a new temporary file and yields its path; empty when the export failed.
  ui::Future<std::string> copy() override;
  bool draggableAreasEnabled() const override { return !isEditing(); }
  void onUpdateReply(const ui::Json& data) override;

  ui::Future<bool> exportTo(const std::string& filePath);
  ui::Future<bool> hasAlphaChannel();
  ui::Future<void> replace(const std::string& filePath);
  // By a positive or negative multiple of 90 degrees.
  ui::Future<void> rotate(int degrees);
  int rotation() const { return _rotation; }
  std::optional<Rect> visibleRect() const;

  // Cropping: the pending rectangle starts as the visible part and can only shrink it.
  void startCrop();
  Rect croppingRect() const;
  Rect croppingScreenRect() const;
  void setCroppingRect(const Rect& rect);
  bool isCropping() const { return _pendingCrop.has_value(); }
  // The five crop handles around the pending rectangle ("none" and the four corners).
  const std::vector<std::unique_ptr<DraggableArea>>& cropHandles();
  std::shared_ptr<DragSession> createCropDragSession(DraggableArea& handle);
  void cancelCrop();
  ui::Future<void> submitCrop();

  // For logs: "[Para][<id>] <visible rect>".
  std::string logText() const;

private:
  ui::Json request(const char* name) const;

  // The visible part as fractions of the whole image, so that whatever moves the whole image (an
  // undo, the engine's reply) moves the visible part with it.
  void setVisibleRect(const Rect& visible);

  int _rotation = 0;
  std::optional<Rect> _visibleFraction;
  std::optional<Rect> _pendingCrop;
  std::vector<std::unique_ptr<DraggableArea>> _cropHandles;
};

}  // namespace vellora

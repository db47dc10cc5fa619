// The text styles of a document's editable text blocks: the engine numbers them; paragraphs
// refer to a style by index. Each index's style is fetched once and kept.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/pdf/face_manager.h"
#include "toolkit/base/future.h"
#include "toolkit/painting/color.h"

namespace vellora {

class Editor;

struct PDFTextStyle {
  FacePtr face;
  double fontSize = 0;
  ui::Color color;
  // Made at the caret by the paragraph editing, not known to the engine.
  bool local = false;

  PDFTextStyle copyWith(FacePtr newFace, ui::Color newColor, double newFontSize) const {
    return PDFTextStyle{std::move(newFace), newFontSize, newColor, false};
  }
  std::string toString() const;
};

class StyleManager {
public:
  explicit StyleManager(Editor& editor) : _editor(editor) {}
  ~StyleManager() { *_alive = false; }

  // None for a negative index, or when the engine has no usable style under it.
  ui::Future<std::optional<PDFTextStyle>> ensureLoaded(std::int64_t index);
  // The style's index in the engine's table (existing or new), -1 on failure.
  ui::Future<std::int64_t> ensure(PDFTextStyle style);

  const std::map<std::int64_t, PDFTextStyle>& styles() const { return _styles; }

private:
  static ui::Future<std::optional<PDFTextStyle>> load(StyleManager* self, std::shared_ptr<bool> alive, std::int64_t index);
  static ui::Future<std::int64_t> doEnsure(StyleManager* self, std::shared_ptr<bool> alive, PDFTextStyle style);

  Editor& _editor;
  std::map<std::int64_t, PDFTextStyle> _styles;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora

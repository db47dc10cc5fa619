// The annotation bar's tool panels: the variants of the text-markup and shape tools, and the
// stamp the stamp tool draws. The bar itself is declared with the frame (modebar.h).
#pragma once

#include <string>

#include "app/workspace/arena/modebars/modebar.h"

namespace vellora {

class AnnotationMode;

// The editor's annotation mode as the panels need it; null when its kinds bring no such mode.
AnnotationMode* annotationModeOf(Editor& editor);

// A grouped tool's variants, one large button each; choosing one makes it the tool (or puts the
// tool down when it was the tool) and closes the drop-down.
class TextMarkupPanel final : public DropdownAuxiliaryView {
public:
  static constexpr double kWidth = 280;
  explicit TextMarkupPanel(Editor* editor, ui::Key key = {}) : DropdownAuxiliaryView(editor, std::move(key)) {}
  std::unique_ptr<ui::StateBase> createState() const override;
};

class ShapePanel final : public DropdownAuxiliaryView {
public:
  static constexpr double kWidth = 280;
  explicit ShapePanel(Editor* editor, ui::Key key = {}) : DropdownAuxiliaryView(editor, std::move(key)) {}
  std::unique_ptr<ui::StateBase> createState() const override;
  static ui::Key buttonKey(const ElementType& kind) { return ui::ValueKey("shape_switch_" + kind.key); }
};

// The built-in stamps; tapping one makes it the remembered stamp and keeps the panel open.
class StampListPanel final : public DropdownAuxiliaryView {
public:
  static constexpr double kCurrentElevation = 10;
  static constexpr double kElevation = 6;
  explicit StampListPanel(Editor* editor, ui::Key key = {}) : DropdownAuxiliaryView(editor, std::move(key)) {}
  std::unique_ptr<ui::StateBase> createState() const override;
  static ui::Key stampKey(const std::string& name) { return ui::ValueKey("stamp/" + name); }
};

// A text-markup variant's button, found by its trace name.
ui::Key textMarkupButtonKey(const ElementType& kind);

}  // namespace vellora

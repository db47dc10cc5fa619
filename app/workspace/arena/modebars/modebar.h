// The small tool bars that float over the document view's top edge while the editor is in a tool
// mode: the frame both bars share (the raised body with its close button, the tool button with its
// drop-down of variants and inspector) and the content bar. The annotation bar is in annotation/.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pdf/pdf_element.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class Editor;
class Mode;

struct ModebarProps {
  Editor* editor = nullptr;  // outlives the bar
  ui::Key key;
};

// The intent that a tool's button sends; null for a name that is no tool's.
ui::IntentRef toolIntentNamed(const std::string& name);

struct ModebarDropdownButtonProps {
  std::string identifier;  // the mode's domain, "_" and the tool's label
  ui::WidgetRef innerButton;
  bool selected = false;
  std::optional<ui::Color> selectedColor;
  std::vector<ui::WidgetRef> dropdownChildren;
  ui::Key key;
};

// A tool button: the tool's icon and, while the tool is chosen and has something to choose, an
// arrow that opens the drop-down of its panels.
class ModebarDropdownButton final : public ui::StatefulWidget {
public:
  static constexpr double kArrowWidth = 22;
  static constexpr ui::Duration kArrowDuration = std::chrono::milliseconds(160);
  // The arrow turns back this long after the drop-down closed.
  static constexpr ui::Duration kCloseDelay = std::chrono::milliseconds(300);
  static constexpr double kBorder = 3;

  explicit ModebarDropdownButton(ModebarDropdownButtonProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const ModebarDropdownButtonProps props;
  std::unique_ptr<ui::StateBase> createState() const override;

  static ui::Key arrowKey(const std::string& identifier) { return ui::ValueKey(identifier + "/arrow"); }
};

class ModebarDropdownButtonState final : public ui::State<ModebarDropdownButton> {
public:
  ~ModebarDropdownButtonState() override { *_alive = false; }
  bool open() const { return _open; }
  bool showsArrow() const { return widget().props.selected && !widget().props.dropdownChildren.empty(); }

protected:
  ui::WidgetRef build(ui::BuildContext& context) override;

private:
  static ui::Future<void> onPressed(ModebarDropdownButtonState* self, std::shared_ptr<bool> alive);
  bool _open = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The base type of the panels a tool button shows in its drop-down; each carries the editor.
class DropdownAuxiliaryView : public ui::StatefulWidget {
public:
  DropdownAuxiliaryView(Editor* editor, ui::Key key) : StatefulWidget(std::move(key)), editor(editor) {}
  Editor* const editor;
};

struct DropdownButtonOptions {
  ui::WidgetRef auxiliaryView;  // first in the drop-down
  bool disableInspector = false;
  bool disableInspectorTitle = false;
};

// What both bars share. A bar's mode is fixed (the editor's annotation or content mode), whichever
// mode is current; the bar rebuilds whenever its mode notifies.
template <class W>
class ModebarState : public ui::State<W> {
public:
  static constexpr double kCloseWidth = 36;

  Editor& editor() const { return *this->widget().props.editor; }
  // The bar's own mode.
  virtual Mode& mode() const = 0;
  // The active tool of the editor's current mode; none without one.
  const ElementType* current() const;

  // Dispatches the tool's intent from the bar, which selects, switches or clears the tool.
  void toggleMode(const ElementType& kind);

  static ui::Key toolKey(const std::string& identifier) { return ui::ValueKey(identifier); }
  static ui::Key closeKey(const std::string& domain) { return ui::ValueKey("modebar_" + domain + "_close"); }

protected:
  void initState() override;
  void dispose() override;
  ui::WidgetRef build(ui::BuildContext& context) override;

  // The bar's row of tools.
  virtual ui::WidgetRef onBuild(ui::BuildContext& context) = 0;
  virtual double barWidth() const = 0;
  ui::WidgetRef buildDropdownButton(ui::BuildContext& context, const ElementType& kind, DropdownButtonOptions options = {});

private:
  AttributeSet* attributesOf(const ElementType& kind);

  ui::Subscription _modeSubscription;
  // One set per tool for the bar's life, so the inspector and the underline share it.
  std::map<const ElementType*, std::unique_ptr<AttributeSet>> _attributes;
  std::map<const ElementType*, ui::Subscription> _attributeSubscriptions;
};

class AnnotationModebar final : public ui::StatefulWidget {
public:
  static constexpr double kWidth = 480;
  static constexpr double kHeight = 32;
  explicit AnnotationModebar(ModebarProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const ModebarProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class ContentModebar final : public ui::StatefulWidget {
public:
  static constexpr double kWidth = 240;
  static constexpr double kHeight = 32;
  static constexpr double kGap = 12;
  explicit ContentModebar(ModebarProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const ModebarProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora

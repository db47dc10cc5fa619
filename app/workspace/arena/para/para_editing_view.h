// The view that edits one text block in place, laid exactly over the block: from the outside in,
// the block's key table and actions, a mouse region with the text cursor, a right-click detector
// that asks for the context menu, the selection gestures, a repaint boundary and the editable text.
// A click puts the caret under the pointer, a double click selects a word, a mouse drag selects,
// and the selection handles show for pointer selections only, never for keyboard ones.
#pragma once

#include <memory>
#include <optional>

#include "app/pdf/para/para.h"
#include "app/workspace/arena/para/para_editable_text.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/key.h"

namespace vellora {

struct ParaEditingViewProps {
  Para* para = nullptr;  // the block's paragraph, in editing; outlives the view
  ui::Key key;
};

class ParaEditingView final : public ui::StatefulWidget {
public:
  explicit ParaEditingView(ParaEditingViewProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const ParaEditingViewProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class ParaEditingViewState final : public ui::State<ParaEditingView> {
public:
  bool hovering() const { return _hovering; }
  bool showSelectionHandles() const { return _showSelectionHandles; }
  // The pointer of the last press was touch, a stylus or of no known kind: a toolbar would show.
  bool showToolbarOnGesture() const { return _shouldShowToolbar; }
  ParaEditableTextState* editableText() const { return _editableKey.currentState<ParaEditableTextState>(); }

protected:
  ui::WidgetRef build(ui::BuildContext& context) override;

private:
  Para& para() const { return *widget().props.para; }
  ParaRenderEditable* renderEditable() const;
  void requestKeyboard();
  void handleSelectionChanged(std::optional<ParaSelectionCause> cause);
  void handleSelectionHandleTapped();
  void handleHover(bool hovering);
  bool shouldShowSelectionHandles(std::optional<ParaSelectionCause> cause) const;

  bool _hovering = false;
  bool _showSelectionHandles = false;
  bool _shouldShowToolbar = true;
  ui::GlobalKey _editableKey;
};

}  // namespace vellora

// The paragraph's editing surface over a text block of the scripted engine: the render object
// mounted in a render tree of its own, and an owner that applies every new value and selection to
// the paragraph and pushes the applied selection back, as the editable-text state does.
#pragma once

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "app/tests/pdf/para/para_fixture.h"
#include "app/tests/support/fake_clipboard.h"
#include "app/workspace/arena/para/para_render_editable.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/tests/support/render_harness.h"

namespace vellora::testing {

class ParaEditingTest : public ParaTest, public ParaEditingOwner {
protected:
  using Cause = ParaSelectionCause;
  struct Update {
    ui::TextEditingValue value;
    Cause cause;
  };

  ~ParaEditingTest() override {
    harness.reset();
    editable.reset();
  }

  // The render object over a block holding `text`, editing, laid out at `origin` of the window.
  ParaRenderEditable& surface(const std::u16string& text, ParaSelection selection = ParaSelection::collapsed(0),
                              ui::Offset origin = {}, double pixelRatio = 1) {
    // The last surface goes before the paragraph it shows.
    harness.reset();
    editable.reset();
    selections.clear();
    updates.clear();
    carets.clear();
    Para& p = editing(text);
    z = p.getZoom();
    showCursor = std::make_shared<ui::ValueNotifier<bool>>(true);
    ParaRenderEditableConfig config;
    config.selection = selection;
    config.cursorColor = ui::Color(0xFF0000FFu);
    config.selectionColor = ui::Color(0x6600AA00u);
    config.showCursor = showCursor;
    config.hasFocus = true;
    config.devicePixelRatio = pixelRatio;
    config.startHandleLayerLink = startLink;
    config.endHandleLayerLink = endLink;
    config.owner = this;
    config.onSelectionChanged = [this](const ParaSelection& next, ParaRenderEditable& object, Cause cause) {
      EXPECT_EQ(&object, editable.get());
      selections.push_back({next, cause});
      para->setSelection(next);
      object.setSelection(next);
    };
    config.onCaretChanged = [this](const ui::Rect& rect) { carets.push_back(rect); };
    editable = std::make_unique<ParaRenderEditable>(p, config);
    editable->setKeysPressed([this] { return keys; });
    if (!selection.isCollapsed() || selection.baseOffset != 0) p.setSelection(selection);
    harness = std::make_unique<ui::test::RenderHarness>(ui::Size{800, 600}, pixelRatio);
    auto* padding = harness->make<ui::RenderPadding>(ui::EdgeInsets::fromLTRB(origin.dx, origin.dy, 0, 0));
    auto* aligned = harness->make<ui::RenderPositionedBox>(ui::RenderPositionedBox::Config{.alignment = ui::Alignment::topLeft()});
    aligned->setChildren({editable.get()});
    padding->setChildren({aligned});
    harness->mount(padding);
    app.pump();
    harness->pump();
    return *editable;
  }

  // Glyph lines of the block's text as the engine would wrap it: [start, end) each.
  void wrap(const std::vector<std::pair<int, int>>& ranges) {
    ui::Json reply = paragraph.reply();
    ui::Json paraJson = reply["para"];
    ui::Json delta = paraJson["delta"];
    ui::Json lines = ui::Json::array();
    for (auto [start, end] : ranges) {
      lines.push_back(ui::Json::object({{"start", start}, {"end", end}, {"left", 0.0},
                                        {"height", ScriptedParagraph::kHeight}, {"ascent", ScriptedParagraph::kAscent},
                                        {"leading", ScriptedParagraph::kLeading}}));
    }
    delta.set("lines", lines);
    paraJson.set("delta", delta);
    reply.set("para", paraJson);
    para->handleReply(reply);
    app.pump();
    harness->pump();
  }

  // Lays out and paints the tree; the shapes the object painted.
  const std::vector<ParaPaintedShape>& paint() {
    harness->pump();
    harness->view().compositeFrame();
    return editable->paintedShapes();
  }
  std::vector<ui::Rect> shapes(ParaPaintedShape::Kind kind) {
    std::vector<ui::Rect> out;
    for (const ParaPaintedShape& shape : paint())
      if (shape.kind == kind) out.push_back(shape.rect);
    return out;
  }
  // A window point in the left half of the glyph at `offset` (on the first line unless `line`):
  // the position before it.
  ui::Offset glyphPoint(int offset, int line = 0) const {
    const double top = line * (ScriptedParagraph::kHeight + ScriptedParagraph::kLeading);
    return editable->localToGlobal({(offset * ScriptedParagraph::kAdvance + 3) * z, (top + 10) * z});
  }
  ParaSelection current() const { return editable->selection(); }
  void place(ParaSelection selection) {
    para->setSelection(selection);
    editable->setSelection(selection);
    updates.clear();
    selections.clear();
  }

  // ParaEditingOwner.
  const ui::TextEditingValue& currentValue() const override { return para->value(); }
  void userUpdateTextEditingValue(const ui::TextEditingValue& value, Cause cause) override {
    updates.push_back({value, cause});
    para->updateWithTextEditingDelta(ui::deltaBetween(para->value(), value), TextEditingDeltaSource::action);
    editable->setSelection({value.selection, editable->selection().affinity});
  }

  double z = 1;
  std::shared_ptr<ui::ValueNotifier<bool>> showCursor;
  std::shared_ptr<ui::LayerLink> startLink = std::make_shared<ui::LayerLink>();
  std::shared_ptr<ui::LayerLink> endLink = std::make_shared<ui::LayerLink>();
  std::set<ui::LogicalKeyboardKey> keys;
  std::vector<std::pair<ParaSelection, Cause>> selections;
  std::vector<Update> updates;
  std::vector<ui::Rect> carets;
  std::unique_ptr<ParaRenderEditable> editable;
  std::unique_ptr<ui::test::RenderHarness> harness;
};

}  // namespace vellora::testing

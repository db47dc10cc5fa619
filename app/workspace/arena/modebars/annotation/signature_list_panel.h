// Where saved signatures are chosen, tuned and made: the list in the signature tool's drop-down
// (pick, recolour, thicken, remove, add) and the add-signature dialog with its drawing pad.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/pdf/annotation/path_list.h"
#include "app/workspace/arena/modebars/modebar.h"
#include "toolkit/base/future.h"
#include "toolkit/painting/color.h"

namespace vellora {

struct SignatureSample;
class SignaturePadInk;

class SignatureListPanel final : public DropdownAuxiliaryView {
public:
  static constexpr double kWidth = 280;
  static constexpr ui::Color kRowColor{0xFF616161};

  explicit SignatureListPanel(Editor* editor, ui::Key key = {}) : DropdownAuxiliaryView(editor, std::move(key)) {}
  std::unique_ptr<ui::StateBase> createState() const override;

  static ui::Key addKey() { return ui::ValueKey(std::string("signatures/add")); }
  static ui::Key rowKey(std::size_t index) { return ui::ValueKey("signature/" + std::to_string(index)); }
  static ui::Key colorKey(std::size_t index) { return ui::ValueKey("signature/" + std::to_string(index) + "/color"); }
  static ui::Key thicknessKey(std::size_t index) {
    return ui::ValueKey("signature/" + std::to_string(index) + "/thickness");
  }
  static ui::Key deleteKey(std::size_t index) { return ui::ValueKey("signature/" + std::to_string(index) + "/delete"); }
  static ui::Key colorEditorKey() { return ui::ValueKey(std::string("signature/colorEditor")); }
  static ui::Key thicknessEditorKey() { return ui::ValueKey(std::string("signature/thicknessEditor")); }
};

class SignatureListPanelState final : public ui::State<DropdownAuxiliaryView> {
public:
  // The samples whose thickness or colour editor is open; never both.
  const SignatureSample* thicknessEditing() const { return _thicknessEditing; }
  const SignatureSample* colorEditing() const { return _colorEditing; }

  void toggleColorEditor(const SignatureSample& sample);
  void toggleThicknessEditor(const SignatureSample& sample);
  // Stores the thickness at once; the end of the drag closes the editor.
  void changeThickness(const SignatureSample& sample, double thickness, bool end);
  void changeColor(const SignatureSample& sample, ui::Color color);
  void choose(const SignatureSample& sample);
  void remove(const SignatureSample& sample);

protected:
  void initState() override;
  void dispose() override;
  ui::WidgetRef build(ui::BuildContext& context) override;

private:
  ui::WidgetRef entry(ui::BuildContext& context, std::size_t index, const std::shared_ptr<SignatureSample>& sample,
                      bool isCurrent);
  ui::WidgetRef editorBox(ui::BuildContext& context, const SignatureSample& sample);

  const SignatureSample* _thicknessEditing = nullptr;
  const SignatureSample* _colorEditing = nullptr;
  ui::Subscription _storeSubscription;
};

struct AddSignatureDialogProps {
  Editor* editor = nullptr;  // outlives the dialog
  ui::Key key;
};

class AddSignatureDialog final : public ui::StatefulWidget {
public:
  static constexpr ui::Color kInitialColor{0xFF000000};
  static constexpr double kInitialThickness = 2;

  explicit AddSignatureDialog(AddSignatureDialogProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const AddSignatureDialogProps props;
  std::unique_ptr<ui::StateBase> createState() const override;

  static ui::Key padKey() { return ui::ValueKey(std::string("add_signature/pad")); }
  static ui::Key colorKey() { return ui::ValueKey(std::string("add_signature/color")); }
  static ui::Key thicknessKey() { return ui::ValueKey(std::string("add_signature/thickness")); }
  static ui::Key resetKey() { return ui::ValueKey(std::string("add_signature/reset")); }
  static ui::Key cancelKey() { return ui::ValueKey(std::string("add_signature_cancel")); }
  static ui::Key doneKey() { return ui::ValueKey(std::string("add_signature_submit")); }
};

class AddSignatureDialogState final : public ui::State<AddSignatureDialog> {
public:
  ui::Color penColor() const { return _penColor; }
  double penThickness() const { return _penThickness; }
  const std::vector<Stroke>& strokes() const { return _strokes; }

  void setPenColor(ui::Color color);
  void setPenThickness(double thickness);
  void reset();
  // The strokes worth keeping as a sample: a press without a move leaves no ink.
  static std::vector<Stroke> inkedStrokes(const std::vector<Stroke>& strokes);
  // Appends the drawing to the editor's store, unless there is no ink; then closes the dialog.
  void submit();

protected:
  ui::WidgetRef build(ui::BuildContext& context) override;

private:
  ui::WidgetRef pad(ui::BuildContext& context);
  ui::WidgetRef toolButton(const char* icon, std::string tooltip, ui::Key key, std::function<void()> onPressed);
  void showColorMenu(ui::BuildContext& anchor);
  void showThicknessMenu(ui::BuildContext& anchor);

  ui::Color _penColor = AddSignatureDialog::kInitialColor;
  double _penThickness = AddSignatureDialog::kInitialThickness;
  std::vector<Stroke> _strokes;
  std::shared_ptr<SignaturePadInk> _ink;
};

// Shows the dialog for `editor` over the navigator of `context`; completes once it closed. Only
// Cancel and Done close it.
ui::Future<void> showAddSignatureDialog(const ui::BuildContext& context, Editor& editor);

}  // namespace vellora

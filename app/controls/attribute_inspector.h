// The panel that edits the inspectable attributes of one attribute set: quick colours with the
// palette, line thickness, line endings and the text's font, size, bold, italic and alignment.
// Every change goes straight into the set, which commits it; choosing a colour closes the popup
// that shows the panel.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pdf/compound_attribute.h"
#include "app/pdf/face_manager.h"
#include "app/pdf/pdf_element.h"
#include "toolkit/base/future.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

// Red accent, yellow, green, blue accent, as 32-bit ARGB values.
inline constexpr std::array<std::uint32_t, 4> kHighFrequencyColors{0xFFFF5252, 0xFFFDD835, 0xFF4CAF50, 0xFF448AFF};

// What the inspector shows for `set`, in order: colour and text for a text block, nothing for other
// content kinds, otherwise the set's own list.
std::vector<Attribute> inspectedAttributes(const AttributeSet& set);

struct AttributeInspectorProps {
  std::optional<double> width;       // 280 when unset
  std::optional<std::string> title;  // the tag at the top right; none hides it
  AttributeSet* attributes = nullptr;  // not owned; outlives the inspector
  ui::Key key;
};

class AttributeInspector final : public ui::StatefulWidget {
public:
  static constexpr double kDefaultWidth = 280;
  static constexpr double kPaletteHeight = 260;
  static constexpr ui::Duration kPaletteDuration = std::chrono::milliseconds(300);
  static constexpr std::uint32_t kInitialCustomColor = 0xFF9E9E9E;
  static constexpr const char* kFallbackFace = "Helvetica";

  explicit AttributeInspector(AttributeInspectorProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const AttributeInspectorProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class AttributeInspectorState final : public ui::State<AttributeInspector> {
public:
  bool showsPalette() const { return _showsPalette; }
  // The face named by the text attribute; none until it is found.
  const FacePtr& face() const { return _face; }
  std::uint32_t customColor() const { return _customColor; }

protected:
  void initState() override;
  void didUpdateWidget(const AttributeInspector& oldWidget) override;
  void dispose() override;
  ui::WidgetRef build(ui::BuildContext& context) override;

private:
  AttributeSet& _attributes() const { return *widget().props.attributes; }
  std::uint32_t _color() const;
  TextAttribute _text() const;
  void _setColor(std::uint32_t color);
  void _setText(const TextAttribute& text);
  void _closePopup();

  ui::WidgetRef _colorSection(ui::BuildContext& context);
  ui::WidgetRef _paletteFooter(ui::BuildContext& context);
  ui::WidgetRef _trafficLightButton(ui::BuildContext& context, std::uint32_t color, ui::Key key);
  ui::WidgetRef _thicknessSection(ui::BuildContext& context);
  ui::WidgetRef _endingSection(ui::BuildContext& context);
  ui::WidgetRef _textSection(ui::BuildContext& context);
  ui::WidgetRef _buildSampleText(ui::BuildContext& context);
  ui::WidgetRef _buildFontFamiliesButton();
  ui::WidgetRef _buildAlignButton(ui::TextAlign align);
  ui::WidgetRef _buildBoldButton();
  ui::WidgetRef _buildItalicButton();
  ui::WidgetRef _traitButton(const char* icon, const char* label, bool on, bool enabled, bool bold);

  void _toggleFaceTraits(bool bold, bool italic);
  ui::Future<void> _onFamilyChosen(std::optional<std::string> familyName);
  void _onFontSizeSubmit(double size);
  ui::Future<void> _onTextAttributeChanged();

  bool _showsPalette = false;
  FacePtr _face;
  std::uint32_t _customColor = AttributeInspector::kInitialCustomColor;
  AttributeSet* _listened = nullptr;
};

}  // namespace vellora

// What the bars share: their icon buttons, the quick colours and the palette button, and the
// subscription to their element that a bar built only to be measured does without.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/workspace/arena/floatingbar/floatingbar.h"

namespace vellora {

class AttributeSet;

ui::WidgetRef floatingbarIconButton(std::string icon, std::optional<std::string> tooltip, std::function<void()> onPressed,
                                    std::string key);
// The gap, the four quick colours and the gap before the palette.
std::vector<ui::WidgetRef> quickColorButtons(AttributeSet& attributes);
ui::WidgetRef paletteButton(const ui::BuildContext& anchor, AttributeSet& attributes, std::string name);
// A palette in a popup showing `color` (the first quick colour when none); a choice closes it.
ui::WidgetRef paletteButton(const ui::BuildContext& anchor, std::function<std::optional<ui::Color>()> color,
                            std::function<void(ui::Color)> onChosen, std::string name);
// Copy (the editor's selection) and delete (the element, with an undo step).
std::vector<ui::WidgetRef> copyAndDeleteButtons(Editor& editor, PDFElement& element);
// Once per state: listens to the element unless the bar is being measured.
void subscribeUnlessMeasuring(ui::BuildContext& context, PDFElement& element, ui::Subscription& subscription,
                              bool& subscribed, std::function<void()> onChange);

}  // namespace vellora

// Looking into a live window from inside: its view tree with each view's type, the text it shows
// and its rectangle in window coordinates (for the scene player, diagnostics and tests).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/base/json.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/element.h"

namespace ui {

// Widgets that show text other than through a text widget (an editable field) say what it is.
class HasPlainText {
public:
  virtual ~HasPlainText() = default;
  virtual std::string plainText() const = 0;
};

struct ViewNode {
  std::string type;          // the widget's class, without its namespaces
  std::string text;          // the plain text the view itself shows, else empty
  bool plainTextView = false;  // a text view in one style (not rich text)
  std::optional<Rect> rect;  // its box in window coordinates, once laid out
  Element* element = nullptr;  // live: valid until the tree next changes
  std::vector<ViewNode> children;

  // {"type", "text" (when any), "plain": true (plain text views), "rect": [left, top, width, height]
  // (when laid out), "children"}.
  Json toJson() const;
};

// The class name of `widget` as written in code (demangled, namespaces dropped).
std::string viewTypeName(const Widget& widget);
// The plain text `element`'s widget shows itself (text widgets and HasPlainText), else empty.
std::string viewText(const Element& element);
// A text view of one span in one style (what `Text` makes), as opposed to rich text.
bool isPlainTextView(const Element& element);
// `element`'s box in window coordinates; none before layout.
std::optional<Rect> viewRect(const Element& element);

ViewNode describeTree(Element& root);

// Every element at or below `root` that `matches`, in tree order (parents before children).
std::vector<Element*> findViews(Element& root, const std::function<bool(const Element&)>& matches);
// The views whose whole text is `text`.
std::vector<Element*> findViewsByText(Element& root, const std::string& text);

}  // namespace ui

/*
 * Describes a live element tree as plain nodes and searches it. Both walks recurse from an element
 * into its children; describeTree() fills each node from the helpers for type, text and rectangle,
 * and the text search compares the same viewText() that the nodes carry. Search results are raw
 * element pointers, so use them before the tree changes.
 */
#include "toolkit/widgets/introspection.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/text.h"

namespace ui {

namespace {

// "ui::(anonymous namespace)::Foo<ui::Bar>" -> "Foo<ui::Bar>": the last name outside template arguments.
std::string withoutNamespaces(const std::string& name) {
  // Depth of template brackets; a `::` found deeper than 0 belongs to an argument and is passed
  // over. In "ui::Foo<ui::Bar>" only the first one counts, so start becomes 4.
  int angle = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++angle;
    if (name[i] == '>') --angle;
    if (angle == 0 && name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') start = i + 2;
  }
  return name.substr(start);
}

void collect(Element& element, const std::function<bool(const Element&)>& matches, std::vector<Element*>& out) {
  if (matches(element)) out.push_back(&element);
  element.visitChildren([&](Element& child) { collect(child, matches, out); });
}

}  // namespace

std::string viewTypeName(const Widget& widget) {
  const char* mangled = typeid(widget).name();
  int status = 0;
  // The demangler allocates its result with malloc, hence std::free. If it fails, the mangled name
  // is used instead.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return withoutNamespaces(status == 0 && demangled ? demangled.get() : mangled);
}

std::string viewText(const Element& element) {
  // The widget is asked before its state, and the first that answers wins, even with an empty
  // string. An element without a state falls through to the empty result, as a cast of null gives
  // null.
  if (auto* text = dynamic_cast<const RichTextWidget*>(&element.widget())) return text->text.toPlainText();
  if (auto* says = dynamic_cast<const HasPlainText*>(&element.widget())) return says->plainText();
  if (auto* state = dynamic_cast<const HasPlainText*>(element.stateOrNull())) return state->plainText();
  return {};
}

bool isPlainTextView(const Element& element) {
  auto* text = dynamic_cast<const RichTextWidget*>(&element.widget());
  // Child spans are what make a text rich, even if they share one style.
  return text && text->text.children.empty();
}

std::optional<Rect> viewRect(const Element& element) {
  RenderBox* box = element.mounted() ? element.renderBox() : nullptr;
  // Size and transform are asked for only once the box is laid out and attached to a render tree.
  if (!box || !box->hasSize() || !box->attached()) return std::nullopt;
  return box->getTransformTo().transformRect(Rect::fromOffsetSize({}, box->size()));
}

ViewNode describeTree(Element& root) {
  ViewNode node{.type = viewTypeName(root.widget()),
                .text = viewText(root),
                .plainTextView = isPlainTextView(root),
                .rect = viewRect(root),
                .element = &root};
  // What an offstage box holds is laid out but never shown: no view of it is on the screen.
  auto* offstage = dynamic_cast<RenderOffstage*>(root.mounted() ? root.renderBox() : nullptr);
  // The offstage view itself is still described, but without children.
  if (offstage && offstage->offstage()) return node;
  root.visitChildren([&](Element& child) { node.children.push_back(describeTree(child)); });
  return node;
}

Json ViewNode::toJson() const {
  Json out = Json::object({{"type", type}});
  if (!text.empty()) out.set("text", text);
  if (plainTextView) out.set("plain", true);
  if (rect) out.set("rect", Json::array({rect->left, rect->top, rect->width(), rect->height()}));
  Json kids = Json::array();
  for (const auto& child : children) kids.push_back(child.toJson());
  // Written even when empty, unlike the optional fields above.
  out.set("children", std::move(kids));
  return out;
}

std::vector<Element*> findViews(Element& root, const std::function<bool(const Element&)>& matches) {
  std::vector<Element*> out;
  collect(root, matches, out);
  return out;
}

std::vector<Element*> findViewsByText(Element& root, const std::string& text) {
  // An empty `text` matches every element that shows no text of its own.
  return findViews(root, [&](const Element& e) { return viewText(e) == text; });
}

}  // namespace ui

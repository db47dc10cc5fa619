// Text widgets: a paragraph in one style (Text) or styled spans (RichText), with the default
// style of the subtree (DefaultTextStyle) under their own, in the subtree's direction and the
// window's text scale.
#pragma once

#include "toolkit/rendering/paragraph.h"
#include "toolkit/widgets/inherited_theme.h"
#include "toolkit/widgets/render_object_widget.h"

namespace ui {

struct DefaultTextStyleProps {
  TextStyle style;
  std::optional<TextAlign> textAlign;
  std::optional<int> maxLines;
  TextOverflow overflow = TextOverflow::clip;
  WidgetRef child;
  Key key;
};

class DefaultTextStyle final : public InheritedTheme {
public:
  explicit DefaultTextStyle(DefaultTextStyleProps p)
      : InheritedTheme(p.child, p.key), style(std::move(p.style)), textAlign(p.textAlign), maxLines(p.maxLines),
        overflow(p.overflow) {}
  const TextStyle style;
  const std::optional<TextAlign> textAlign;
  const std::optional<int> maxLines;
  const TextOverflow overflow;

  // The nearest default style merged over the toolkit's own (registers a dependency).
  static TextStyle of(BuildContext& context);
  bool updateShouldNotify(const InheritedWidget& old) const override;
  WidgetRef wrap(WidgetRef child) const override;
};
WidgetRef DefaultTextStyleScope(DefaultTextStyleProps props);

struct TextProps {
  TextStyle style;  // over the default style
  std::optional<TextAlign> textAlign;
  std::optional<TextDirection> textDirection;  // the subtree's when unset
  bool softWrap = true;
  std::optional<TextOverflow> overflow;
  std::optional<int> maxLines;
  std::optional<double> textScaleFactor;  // the window's (media query) when unset
  Key key;
};

class RichTextWidget final : public RenderObjectWidget {
public:
  RichTextWidget(TextSpan text, TextProps props) : RenderObjectWidget(props.key), text(std::move(text)), props(std::move(props)) {}
  const TextSpan text;
  const TextProps props;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;

private:
  RenderParagraph::Config configFor(BuildContext& context) const;
};

WidgetRef Text(std::string text, TextProps props = {});
WidgetRef RichText(TextSpan text, TextProps props = {});

}  // namespace ui

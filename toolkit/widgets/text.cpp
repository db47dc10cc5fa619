/*
 * Resolves the properties a text widget leaves unset and hands the result to a RenderParagraph.
 * Creation and update both go through configFor(), which reads the nearest DefaultTextStyle, the
 * direction and the text scale from the context, so the two can't resolve them differently. Text()
 * and RichText() make the same widget, plain text being a single span.
 */
#include "toolkit/widgets/text.h"

#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/media_query.h"

namespace ui {

TextStyle DefaultTextStyle::of(BuildContext& context) {
  const auto* d = context.dependOnInheritedWidgetOfExactType<DefaultTextStyle>();
  return d ? defaultTextStyle().merge(d->style) : defaultTextStyle();
}

bool DefaultTextStyle::updateShouldNotify(const InheritedWidget& old) const {
  const auto& o = static_cast<const DefaultTextStyle&>(old);
  // Covers the four defaults that configFor() reads; one left out could change without its
  // dependants being told.
  return o.style != style || o.textAlign != textAlign || o.maxLines != maxLines || o.overflow != overflow;
}

WidgetRef DefaultTextStyle::wrap(WidgetRef child) const {
  // The copy carries the defaults to another child but not the key.
  return make<DefaultTextStyle>(
      DefaultTextStyleProps{.style = style, .textAlign = textAlign, .maxLines = maxLines, .overflow = overflow, .child = child});
}

WidgetRef DefaultTextStyleScope(DefaultTextStyleProps props) { return make<DefaultTextStyle>(std::move(props)); }

RenderParagraph::Config RichTextWidget::configFor(BuildContext& context) const {
  const auto* d = context.dependOnInheritedWidgetOfExactType<DefaultTextStyle>();
  // The resolved style sits on an empty root span with the caller's text as its child, so the
  // caller's spans keep their own styles beneath it.
  TextSpan span{.text = {}, .style = DefaultTextStyle::of(context).merge(props.style), .children = {text}};
  // The widget's own setting wins, then the nearest default, then a fallback: with maxLines unset
  // and a default of 2 the paragraph gets 2, and with neither it has no limit.
  return {.text = std::move(span),
          .textAlign = props.textAlign.value_or(d && d->textAlign ? *d->textAlign : TextAlign::start),
          .textDirection = props.textDirection ? *props.textDirection : Directionality::of(context),
          .softWrap = props.softWrap,
          .overflow = props.overflow.value_or(d ? d->overflow : TextOverflow::clip),
          .maxLines = props.maxLines ? props.maxLines : d ? d->maxLines : std::nullopt,
          .textScaleFactor = props.textScaleFactor ? *props.textScaleFactor : MediaQuery::textScaleFactorOf(context)};
}

std::unique_ptr<RenderObject> RichTextWidget::createRenderObject(BuildContext& context) const {
  return std::make_unique<RenderParagraph>(configFor(context));
}

void RichTextWidget::updateRenderObject(BuildContext& context, RenderObject& r) const {
  static_cast<RenderParagraph&>(r).setConfig(configFor(context));
}

WidgetRef Text(std::string text, TextProps props) {
  return make<RichTextWidget>(TextSpan{.text = std::move(text)}, std::move(props));
}

WidgetRef RichText(TextSpan text, TextProps props) { return make<RichTextWidget>(std::move(text), std::move(props)); }

}  // namespace ui

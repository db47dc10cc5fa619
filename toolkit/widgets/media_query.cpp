/*
 * Finds the nearest MediaQuery for a context and decides which dependents rebuild when its data
 * changes. The whole-data lookups register a dependency without an aspect, while the single-value
 * getters go through aspectOf with one aspect bit. updateShouldNotifyDependent later takes a mask
 * of such bits and compares just the fields they name.
 */
#include "toolkit/widgets/media_query.h"

#include "toolkit/base/errors.h"

namespace ui {
namespace {

// Has static storage, so the reference aspectOf returns when no MediaQuery is found stays valid.
const MediaQueryData kNoMediaQuery{};

// The aspect must match the field the caller then reads; with another bit the caller would miss
// changes of its own value.
const MediaQueryData& aspectOf(BuildContext& context, MediaQuery::Aspect aspect) {
  const auto* q = context.dependOnInheritedWidgetOfExactType<MediaQuery>(aspect);
  return q ? q->data : kNoMediaQuery;
}

}  // namespace

const MediaQueryData* MediaQuery::maybeOf(BuildContext& context) {
  const auto* q = context.dependOnInheritedWidgetOfExactType<MediaQuery>();
  return q ? &q->data : nullptr;
}

const MediaQueryData& MediaQuery::of(BuildContext& context) {
  const MediaQueryData* data = maybeOf(context);
  if (!data) throw StateError("No MediaQuery above this widget");
  return *data;
}

Size MediaQuery::sizeOf(BuildContext& context) { return aspectOf(context, size).size; }
double MediaQuery::devicePixelRatioOf(BuildContext& context) {
  return aspectOf(context, devicePixelRatio).devicePixelRatio;
}
double MediaQuery::textScaleFactorOf(BuildContext& context) { return aspectOf(context, textScaleFactor).textScaleFactor; }
Brightness MediaQuery::platformBrightnessOf(BuildContext& context) {
  return aspectOf(context, platformBrightness).platformBrightness;
}
bool MediaQuery::alwaysUse24HourFormatOf(BuildContext& context) {
  return aspectOf(context, alwaysUse24HourFormat).alwaysUse24HourFormat;
}
EdgeInsets MediaQuery::paddingOf(BuildContext& context) { return aspectOf(context, padding).padding; }

bool MediaQuery::updateShouldNotifyDependent(const InheritedWidget& old, unsigned aspects) const {
  const MediaQueryData& o = static_cast<const MediaQuery&>(old).data;
  // With aspects = size | padding, a change of textScaleFactor alone gives false, while a change
  // of size gives true.
  return ((aspects & size) && o.size != data.size) ||
         ((aspects & devicePixelRatio) && o.devicePixelRatio != data.devicePixelRatio) ||
         ((aspects & textScaleFactor) && o.textScaleFactor != data.textScaleFactor) ||
         ((aspects & platformBrightness) && o.platformBrightness != data.platformBrightness) ||
         ((aspects & alwaysUse24HourFormat) && o.alwaysUse24HourFormat != data.alwaysUse24HourFormat) ||
         ((aspects & padding) && !(o.padding == data.padding));
}

}  // namespace ui

// What the window is like, for the widgets in it: size, pixel ratio, text scale, brightness,
// clock format and the padding the system keeps clear. The engine puts one above the root (fed by
// its platform dispatcher); a subtree can be given another. Widgets that read one aspect rebuild
// only when that aspect changes.
#pragma once

#include "toolkit/painting/edge_insets.h"
#include "toolkit/services/system_settings.h"
#include "toolkit/widgets/inherited.h"

namespace ui {

struct MediaQueryData {
  Size size;  // logical units
  double devicePixelRatio = 1;
  double textScaleFactor = 1;
  Brightness platformBrightness = Brightness::light;
  bool alwaysUse24HourFormat = true;
  EdgeInsets padding;
  bool operator==(const MediaQueryData&) const = default;
};

class MediaQuery final : public InheritedWidget {
public:
  MediaQuery(MediaQueryData data, WidgetRef child, Key key = {})
      : InheritedWidget(std::move(child), std::move(key)), data(data) {}
  const MediaQueryData data;

  enum Aspect : unsigned {
    size = 1u << 0,
    devicePixelRatio = 1u << 1,
    textScaleFactor = 1u << 2,
    platformBrightness = 1u << 3,
    alwaysUse24HourFormat = 1u << 4,
    padding = 1u << 5,
  };

  // The nearest data (depends on all of it); StateError (of) or null (maybeOf) without one.
  static const MediaQueryData& of(BuildContext& context);
  static const MediaQueryData* maybeOf(BuildContext& context);
  // One aspect of the nearest data, depending on that aspect only; the defaults of
  // MediaQueryData where there is none.
  static Size sizeOf(BuildContext& context);
  static double devicePixelRatioOf(BuildContext& context);
  static double textScaleFactorOf(BuildContext& context);
  static Brightness platformBrightnessOf(BuildContext& context);
  static bool alwaysUse24HourFormatOf(BuildContext& context);
  static EdgeInsets paddingOf(BuildContext& context);

  bool updateShouldNotify(const InheritedWidget& old) const override {
    return !(static_cast<const MediaQuery&>(old).data == data);
  }
  bool updateShouldNotifyDependent(const InheritedWidget& old, unsigned aspects) const override;
};

}  // namespace ui

// The application's accent colour and the grey scale every theme is built from.
#pragma once

#include "toolkit/painting/color.h"

namespace vellora {

// The bytes run alpha, red, green, blue, so a leading 0xFF means fully opaque. The theme manager
// also writes this colour out with the alphas 0x80 and 0x33, and those literals have to be changed
// along with it.
inline constexpr ui::Color kAccentColor{0xFF3069FE};

namespace Grey {
inline constexpr ui::Color g50{0xFFFAFAFA};
inline constexpr ui::Color g100{0xFFF5F5F5};
inline constexpr ui::Color g200{0xFFEEEEEE};
inline constexpr ui::Color g300{0xFFE0E0E0};
inline constexpr ui::Color g350{0xFFD6D6D6};
inline constexpr ui::Color g400{0xFFBDBDBD};
inline constexpr ui::Color g500{0xFF9E9E9E};
inline constexpr ui::Color g600{0xFF757575};
inline constexpr ui::Color g700{0xFF616161};
inline constexpr ui::Color g800{0xFF424242};
inline constexpr ui::Color g850{0xFF303030};
inline constexpr ui::Color g900{0xFF212121};
}  // namespace Grey

namespace Translucent {
// The number in a name is the opacity in percent: 0xB3 is 179, and 179 / 255 is about 0.70.
inline constexpr ui::Color white70{0xB3FFFFFF};
inline constexpr ui::Color white60{0x99FFFFFF};
inline constexpr ui::Color white54{0x8AFFFFFF};
inline constexpr ui::Color white38{0x62FFFFFF};
inline constexpr ui::Color white24{0x3DFFFFFF};
inline constexpr ui::Color white12{0x1FFFFFFF};
inline constexpr ui::Color black87{0xDD000000};
}  // namespace Translucent

}  // namespace vellora

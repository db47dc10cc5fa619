#include "toolkit/engine/window_state.h"

#include <array>
#include <cctype>
#include <cmath>
#include <utility>

namespace ui {

namespace {

int toPixels(double logical, double ratio) {
  const double pixels = std::ceil(logical * ratio - 1e-9);
  if (!std::isfinite(pixels) || pixels <= 0) return 0;
  return pixels > 32768 ? 32768 : static_cast<int>(pixels);
}

constexpr std::array<std::pair<AppLifecycleState, std::string_view>, 5> kLifecycleNames{{
    {AppLifecycleState::detached, "detached"},
    {AppLifecycleState::resumed, "resumed"},
    {AppLifecycleState::inactive, "inactive"},
    {AppLifecycleState::hidden, "hidden"},
    {AppLifecycleState::paused, "paused"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kDeprecatedLanguages{{
    {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
}};

bool allOf(std::string_view s, int (*pred)(int)) {
  for (unsigned char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

int WindowMetrics::pixelWidth() const { return toPixels(width, devicePixelRatio); }
int WindowMetrics::pixelHeight() const { return toPixels(height, devicePixelRatio); }

std::string_view lifecycleStateName(AppLifecycleState state) {
  for (const auto& [s, name] : kLifecycleNames) {
    if (s == state) return name;
  }
  return "detached";
}

std::optional<AppLifecycleState> parseLifecycleState(std::string_view name) {
  for (const auto& [s, n] : kLifecycleNames) {
    if (n == name) return s;
  }
  return std::nullopt;
}

std::string Locale::toLanguageTag() const {
  std::string tag = languageCode;
  if (!scriptCode.empty()) tag += "-" + scriptCode;
  if (!countryCode.empty()) tag += "-" + countryCode;
  return tag;
}

std::optional<Locale> Locale::parse(std::string_view text) {
  // POSIX names carry an encoding and a modifier after the territory: drop both.
  text = text.substr(0, text.find_first_of(".@"));
  if (text.empty() || text == "C" || text == "POSIX") return std::nullopt;
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    const auto cut = text.find_first_of("-_");
    parts.push_back(text.substr(0, cut));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  const auto lang = parts[0];
  if (lang.size() < 2 || lang.size() > 3 || !allOf(lang, std::isalpha)) return std::nullopt;
  Locale locale;
  locale.languageCode = lower(lang);
  for (const auto& [old, current] : kDeprecatedLanguages) {
    if (locale.languageCode == old) locale.languageCode = current;
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const auto part = parts[i];
    if (part.size() == 4 && locale.scriptCode.empty() && locale.countryCode.empty() && allOf(part, std::isalpha)) {
      locale.scriptCode = upper(part.substr(0, 1)) + lower(part.substr(1));
    } else if (((part.size() == 2 && allOf(part, std::isalpha)) || (part.size() == 3 && allOf(part, std::isdigit))) &&
               locale.countryCode.empty()) {
      locale.countryCode = upper(part);
    }
    // Variants and extensions are not kept.
  }
  return locale;
}

}  // namespace ui

/*
 * Lists the installed font families through fontconfig and tells whether a given family is
 * installed. Both queries build a pattern, ask for the matching fonts and free the fontconfig
 * objects before returning. The list is also offered as a JSON array.
 */
#include "host/linux/services/fonts.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "host/gui/platform.h"

namespace gui {

std::vector<std::string> FontFamilies() {
  // A pattern without properties matches every font.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  // Families with several styles can turn up more than once; the set keeps one of each.
  std::set<std::string> unique;
  for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // A font may list its family in several languages; the first name is its own.
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr) {
      const auto* text = reinterpret_cast<const char*>(family);
      // The names end up in JSON, which needs UTF-8.
      if (g_utf8_validate(text, -1, nullptr)) unique.insert(text);
    }
  }
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  std::vector<std::string> families(unique.begin(), unique.end());
  // The set sorts by bytes, which puts "Zapf" before "arial"; this ignores ASCII case. Being
  // stable, it keeps the byte order for names that differ only in case.
  std::stable_sort(families.begin(), families.end(), [](const std::string& a, const std::string& b) {
    return g_ascii_strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  return families;
}

bool HasFontFamily(const std::string& family) {
  if (family.empty()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  // Listing returns only fonts that match the family, while fontconfig's usual matching would
  // offer a substitute and make any name seem installed.
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  const bool found = fonts != nullptr && fonts->nfont > 0;
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

json GetAvailableFontFamilies() {
  json list = json::array();
  for (auto& family : FontFamilies()) list.push_back(std::move(family));
  return list;
}

}  // namespace gui

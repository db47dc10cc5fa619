/*
 * Turns fontconfig's view of the installed fonts into Face records for two uses. listFaces goes
 * through the scalable fonts, keeps those of the asked families and puts them in a fixed order;
 * FaceCatalog sets the result behind the standard faces and guards the list with a mutex.
 * findFontWith instead has fontconfig sort the fonts by nearness to a look and takes the first
 * that has the wanted characters. Both searches skip variable fonts and formats other than
 * TrueType and CFF, and copy the strings they need before the fontconfig objects are destroyed.
 */
#include "faces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

namespace orvane {

namespace {

// Copies the n-th value of a property, since the pattern owns the original. An absent value gives
// an empty string, which the loops over family names take as the end of the list.
std::string fcString(FcPattern* pattern, const char* object, int n = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || value == nullptr) return "";
  return reinterpret_cast<const char*>(value);
}

int fcInteger(FcPattern* pattern, const char* object, int fallback) {
  int value = fallback;
  if (FcPatternGetInteger(pattern, object, 0, &value) != FcResultMatch) return fallback;
  return value;
}

// The first of the font's family names (it may list them in several languages) that was asked for.
const std::string* askedFamily(FcPattern* pattern, const std::set<std::string>& asked) {
  for (int n = 0;; ++n) {
    const std::string family = fcString(pattern, FC_FAMILY, n);
    if (family.empty()) return nullptr;
    auto it = asked.find(family);
    if (it != asked.end()) return &*it;
  }
}

struct Listed {
  Face face;
  // How far the cut is from the plain one of its kind (regular or bold weight, normal width).
  int distance = 0;
};

// A name compared loosely: "DejaVu Sans" is the family of "DejaVuSans-Bold".
std::string looseName(const std::string& name) {
  // Drops spaces and underscores, lowers the case and stops at the first hyphen or comma:
  // "DejaVuSans-Bold" and "DejaVu Sans" both become "dejavusans", and "Arial,Bold" becomes
  // "arial". The cast matters for bytes above 127, which would otherwise reach tolower as negative
  // numbers.
  std::string out;
  for (char c : name) {
    if (c == '-' || c == ',') break;
    if (c != ' ' && c != '_') out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// `wanted` must have been through looseName already. The PostScript name is tried first, then the
// family names one by one.
bool ofFamily(FcPattern* font, const std::string& wanted) {
  if (looseName(fcString(font, FC_POSTSCRIPT_NAME)) == wanted) return true;
  for (int n = 0;; ++n) {
    const std::string family = fcString(font, FC_FAMILY, n);
    if (family.empty()) return false;
    if (looseName(family) == wanted) return true;
  }
}

}  // namespace

std::optional<Face> findFontWith(const FaceLook& look, const std::vector<int>& codePoints, bool sameFamily) {
  const std::string wanted = looseName(look.name);
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* chars = FcCharSetCreate();
  if (pattern == nullptr || chars == nullptr) {
    if (pattern != nullptr) FcPatternDestroy(pattern);
    if (chars != nullptr) FcCharSetDestroy(chars);
    return std::nullopt;
  }
  // Cuts off the style: "DejaVuSans-Bold" asks for "DejaVuSans", as the weight and slant are added
  // on their own. A name without a hyphen or comma is taken whole.
  const std::string family = look.name.substr(0, look.name.find_first_of("-,"));
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, look.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, look.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (look.mono) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  // A second, generic family behind the first: fontconfig prefers earlier names, so this one
  // counts when the font's own family is not installed. Monospace goes before serif when a look
  // has both.
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(look.mono ? "monospace" : look.serif ? "serif" : "sans-serif"));
  for (int c : codePoints) FcCharSetAddChar(chars, static_cast<FcChar32>(c));
  FcPatternAddCharSet(pattern, FC_CHARSET, chars);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // fontconfig expects its configured rules and then its defaults to be filled in before a pattern
  // is sorted against the fonts.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // Sorted without trimming: trimming drops fonts that add no characters to those before them, and
  // one of these may be the first to pass the checks on format and family below.
  FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  std::optional<Face> found;
  for (int i = 0; fonts != nullptr && i < fonts->nfont && !found; ++i) {
    FcPattern* font = fonts->fonts[i];
    const std::string format = fcString(font, FC_FONTFORMAT);
    if (format != "TrueType" && format != "CFF") continue;
    FcBool variable = FcFalse;
    if (FcPatternGetBool(font, FC_VARIABLE, 0, &variable) == FcResultMatch && variable) continue;
    FcCharSet* has = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || has == nullptr) continue;
    bool all = true;
    // An empty list of characters leaves `all` true, so the nearest usable font is taken.
    for (int c : codePoints) all = all && FcCharSetHasChar(has, static_cast<FcChar32>(c));
    if (!all || (sameFamily && !ofFamily(font, wanted))) continue;
    Face face;
    face.family = fcString(font, FC_FAMILY);
    face.name = fcString(font, FC_POSTSCRIPT_NAME);
    // Some fonts have no PostScript name; the full name stands in. A font without either, or
    // without a file, is passed over and the search goes on.
    if (face.name.empty()) face.name = fcString(font, FC_FULLNAME);
    face.file = fcString(font, FC_FILE);
    face.index = fcInteger(font, FC_INDEX, 0);
    // Semi-bold and heavier weights count as bold, a medium weight as regular.
    face.bold = fcInteger(font, FC_WEIGHT, FC_WEIGHT_REGULAR) >= FC_WEIGHT_DEMIBOLD;
    face.italic = fcInteger(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
    if (!face.file.empty() && !face.name.empty()) found = std::move(face);
  }
  // The font set owns the patterns read above, and `has` with them. The pattern holds its own
  // reference to `chars`, so both are released here.
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcCharSetDestroy(chars);
  FcPatternDestroy(pattern);
  return found;
}

const std::vector<Face>& standardFaces() {
  static const std::vector<Face> faces = [] {
    std::vector<Face> list;
    auto family = [&](const char* name, const char* regular, const char* bold, const char* italic,
                      const char* boldItalic) {
      list.push_back({name, regular, false, false, "", 0});
      list.push_back({name, bold, true, false, "", 0});
      list.push_back({name, italic, false, true, "", 0});
      list.push_back({name, boldItalic, true, true, "", 0});
    };
    family("Helvetica", "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique");
    family("Times", "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic");
    family("Courier", "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique");
    list.push_back({"Symbol", "Symbol", false, false, "", 0});
    list.push_back({"ZapfDingbats", "ZapfDingbats", false, false, "", 0});
    return list;
  }();
  return faces;
}

std::vector<Face> listFaces(const std::vector<std::string>& families) {
  const std::set<std::string> asked(families.begin(), families.end());
  std::map<std::string, std::vector<Listed>> byFamily;
  FcPattern* pattern = FcPatternBuild(nullptr, FC_SCALABLE, FcTypeBool, FcTrue, nullptr);
  // fontconfig returns just the properties named in this set; one read below but missing here
  // would look absent for each font and fall back to its default.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FILE,
                                          FC_INDEX, FC_FONTFORMAT, FC_VARIABLE, nullptr);
  FcFontSet* fonts = pattern != nullptr && objects != nullptr ? FcFontList(nullptr, pattern, objects) : nullptr;
  for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    const std::string* family = askedFamily(font, asked);
    if (family == nullptr) continue;
    // Only outlines MuPDF embeds; a variable font is listed again as each of its named cuts.
    const std::string format = fcString(font, FC_FONTFORMAT);
    if (format != "TrueType" && format != "CFF") continue;
    FcBool variable = FcFalse;
    if (FcPatternGetBool(font, FC_VARIABLE, 0, &variable) == FcResultMatch && variable) continue;
    Listed listed;
    // The name the caller asked with, not the font's first one, so that the grouping by `families`
    // below finds it.
    listed.face.family = *family;
    listed.face.file = fcString(font, FC_FILE);
    listed.face.index = fcInteger(font, FC_INDEX, 0);
    const int weight = fcInteger(font, FC_WEIGHT, FC_WEIGHT_REGULAR);
    listed.face.bold = weight >= FC_WEIGHT_DEMIBOLD;
    // On fontconfig's scale regular is 80, semi-bold 180 and bold 200. A semi-bold cut is thus
    // bold at distance 20, and a condensed bold one is at 1000, further off than a difference in
    // weight alone can bring it.
    listed.distance = std::abs(weight - (listed.face.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR)) +
                      (fcInteger(font, FC_WIDTH, FC_WIDTH_NORMAL) != FC_WIDTH_NORMAL ? 1000 : 0);
    listed.face.italic = fcInteger(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
    listed.face.name = fcString(font, FC_FULLNAME);
    if (listed.face.name.empty()) {
      const std::string style = fcString(font, FC_STYLE);
      // Builds a full name from its parts: "Noto Sans" with the style "Bold" gives "Noto Sans
      // Bold", with "Regular" just "Noto Sans".
      listed.face.name = style.empty() || style == "Regular" ? *family : *family + " " + style;
    }
    if (listed.face.file.empty()) continue;
    byFamily[*family].push_back(std::move(listed));
  }
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  if (objects != nullptr) FcObjectSetDestroy(objects);
  if (pattern != nullptr) FcPatternDestroy(pattern);

  std::vector<Face> faces;
  std::set<std::string> names;
  // The standard names are taken from the start, so an installed font called "Courier" does not
  // appear beside the standard one.
  for (const Face& face : standardFaces()) names.insert(face.name);
  std::set<std::string> done;
  for (const std::string& family : families) {
    auto it = byFamily.find(family);
    // A family asked for twice is handled once; its cuts have been moved out by then.
    if (it == byFamily.end() || !done.insert(family).second) continue;
    std::vector<Listed>& cuts = it->second;
    // fontconfig's order depends on its cache; this one does not. The module takes the first plain
    // cut as the regular face when none bears the family's name, but the last bold or italic cut
    // for its slot: the cuts nearest the plain ones go first among the plain and last among the others.
    auto key = [](const Listed& c) {
      const bool plain = !c.face.bold && !c.face.italic;
      // False sorts before true, which gives plain, bold, italic and bold italic cuts in turn.
      // Distances are negated outside the plain group: bold cuts at 0 and 20 sort as -20, 0, so
      // the true bold comes last. Name, file and index settle ties.
      return std::tuple(!plain, c.face.italic, c.face.bold, plain ? c.distance : -c.distance, c.face.name,
                        c.face.file, c.face.index);
    };
    std::sort(cuts.begin(), cuts.end(), [&](const Listed& a, const Listed& b) { return key(a) < key(b); });
    for (Listed& cut : cuts) {
      if (names.insert(cut.face.name).second) faces.push_back(std::move(cut.face));
    }
  }
  return faces;
}

bool FaceCatalog::inited() const {
  std::lock_guard lock(_mutex);
  return _inited;
}

void FaceCatalog::init(const std::vector<std::string>& families) {
  // The fonts are listed before the lock is taken, so other threads can go on reading the old list
  // during the slow search.
  std::vector<Face> faces = standardFaces();
  for (Face& face : listFaces(families)) faces.push_back(std::move(face));
  std::lock_guard lock(_mutex);
  _faces = std::move(faces);
  _inited = true;
}

// Returns a copy, so the caller can go through it without the lock while init replaces the list.
std::vector<Face> FaceCatalog::faces() const {
  std::lock_guard lock(_mutex);
  return _faces;
}

}  // namespace orvane

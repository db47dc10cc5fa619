/*
 * Translates PDF annotations between JSON props, measured in page units, and annotation
 * dictionaries, measured in PDF points. On the way in, parseChange checks the props and throws
 * RequestError before the document is touched, and writeChange then stores the entries that suit
 * the annotation's subtype; readProps goes the other way. Appearances are stored separately:
 * installAppearance builds PDF objects from JSON, and installParagraphAppearance first composes a
 * text stream and then uses it. Both take the size from the stored /Rect, so a new rect has to be
 * written before them.
 */
#include "annotation_props.h"

#include "connection.h"
#include "layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <set>

namespace orvane {

namespace {

using PdfObject = Handle<pdf_obj, pdf_drop_obj>;
using Buffer = Handle<fz_buffer, fz_drop_buffer>;

// The point limit covers all strokes of one change together, not each stroke. The text limit is in
// bytes of UTF-8, 1,048,576 of them, not in characters.
constexpr size_t kMaxInkPoints = 1000000;
constexpr size_t kMaxText = 1 << 20;
// Depth 0 is the appearance object itself, so values down to depth 16 pass. objectFromJson
// recurses without a limit of its own and relies on this one.
constexpr int kMaxObjectDepth = 16;
// The private key that marks an ink annotation as a signature; it survives saving.
constexpr const char* kMarkerKey = "VLType";

bool isFiniteNumber(const Json& value) { return value.is_number() && std::isfinite(value.get<double>()); }

// Never returns, which lets the callers use a value right after the check without an else branch.
[[noreturn]] void badProp(const std::string& key, const std::string& what) {
  throw RequestError("the prop \"" + key + "\" " + what);
}

// An array of exactly two finite numbers gives a point, clamped by coordinateOf; anything else
// gives nullopt, which pointProp turns into a RequestError naming the prop.
std::optional<fz_point> pointOf(const Json& value) {
  if (!value.is_array() || value.size() != 2 || !isFiniteNumber(value[0]) || !isFiniteNumber(value[1])) {
    return std::nullopt;
  }
  return fz_make_point(coordinateOf(value[0]), coordinateOf(value[1]));
}

fz_point pointProp(const Json& value, const std::string& key) {
  auto point = pointOf(value);
  if (!point) badProp(key, "is not a point [x, y]");
  return *point;
}

// The key must be present, since the const operator[] does not handle a missing one; the callers
// test with contains first. NUL is refused because the text later goes to MuPDF as a C string,
// which would end there.
std::string textProp(const Json& props, const char* key) {
  const Json& value = props[key];
  if (!value.is_string()) badProp(key, "is not a text");
  std::string text = value.get<std::string>();
  if (text.size() > kMaxText) badProp(key, "is too long");
  if (text.find('\0') != std::string::npos) badProp(key, "holds a NUL character");
  return text;
}

// A value the PDF object builder takes: JSON without NaN, nested a bounded number of times.
void checkPdfValue(const Json& value, const std::string& key, int depth) {
  if (depth > kMaxObjectDepth) badProp(key, "is nested too deeply");
  if (value.is_number() && !isFiniteNumber(value)) badProp(key, "holds a number that is not finite");
  if (value.is_string() && value.get<std::string>().find('\0') != std::string::npos) badProp(key, "holds a NUL");
  if (value.is_array() || value.is_object()) {
    // Iterating over an object yields its values, so this one loop descends into arrays and
    // dictionaries alike.
    for (const Json& item : value) checkPdfValue(item, key, depth + 1);
  }
  // streamFromJson reads "@data" and "@bbox" without checking them again, so their types are
  // settled here, for nested streams too.
  if (value.is_object() && value.value("@type", "") == "stream") {
    auto data = value.find("@data");
    if (data == value.end() || !data->is_string()) badProp(key, "has a stream without \"@data\" text");
    auto box = value.find("@bbox");
    if (box != value.end() &&
        (!box->is_array() || box->size() != 4 || !std::all_of(box->begin(), box->end(), isFiniteNumber))) {
      badProp(key, "has a \"@bbox\" that is not four numbers");
    }
  }
}

// Packs the channels as 0xAARRGGBB, clamped to 0..1 and rounded. Red 1, green 0.5, blue 0 and
// alpha 1 give 0xFFFF8000, since 127.5 rounds up to 128.
uint32_t argbOf(const float* rgb, float alpha) {
  auto channel = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return channel(alpha) << 24 | channel(rgb[0]) << 16 | channel(rgb[1]) << 8 | channel(rgb[2]);
}

// A colour array of any of the three device spaces as RGB; false for none.
bool rgbOf(fz_context* ctx, pdf_obj* array, float rgb[3]) {
  // The number of components decides the colour space: 1 is grey, 3 is RGB and 4 is CMYK. A
  // missing entry has length 0 and gives false, as an empty array does.
  const int n = pdf_array_len(ctx, array);
  float v[4] = {0, 0, 0, 0};
  for (int i = 0; i < n && i < 4; ++i) v[i] = pdf_array_get_real(ctx, array, i);
  if (n == 1) {
    rgb[0] = rgb[1] = rgb[2] = v[0];
  } else if (n == 3) {
    std::memcpy(rgb, v, sizeof(float) * 3);
  } else if (n == 4) {
    // Each ink and the black both take light away: pure cyan (1, 0, 0, 0) gives (0, 1, 1), and
    // black at 0.5 alone gives a middle grey.
    for (int i = 0; i < 3; ++i) rgb[i] = (1 - v[i]) * (1 - v[3]);
  } else {
    return false;
  }
  return true;
}

// Transforming a rect gives the box around its moved corners, so the result stays ordered as left,
// top, right, bottom even if the page is turned or its y axis flipped.
Json unitsRect(const PageGeometry& geometry, fz_rect pdf) {
  const fz_rect r = fz_transform_rect(pdf, geometry.toUnits);
  return Json::array({r.x0, r.y0, r.x1, r.y1});
}

Json unitsPoint(const PageGeometry& geometry, fz_point pdf) {
  const fz_point p = fz_transform_point(pdf, geometry.toUnits);
  return Json::array({p.x, p.y});
}

// A text or name entry; what MuPDF hands back is copied out of `call` before a C++ string is made.
std::optional<std::string> entryOf(fz_context* ctx, pdf_obj* dict, const char* key, bool isName) {
  // The pointer is borrowed from the PDF object and is not freed here. An entry of the wrong type
  // gives null, so callers see it as if it were absent.
  const char* text = call(ctx, [&]() -> const char* {
    pdf_obj* value = pdf_dict_gets(ctx, dict, key);
    if (isName) return pdf_is_name(ctx, value) ? pdf_to_name(ctx, value) : nullptr;
    return pdf_is_string(ctx, value) ? pdf_to_text_string(ctx, value) : nullptr;
  });
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> textEntry(fz_context* ctx, pdf_obj* dict, const char* key) {
  return entryOf(ctx, dict, key, false);
}

std::optional<std::string> nameEntry(fz_context* ctx, pdf_obj* dict, const char* key) {
  return entryOf(ctx, dict, key, true);
}

// A PDF name's characters, with delimiters, blanks and "#" written as "#" and two hex digits.
std::string encodeName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    // `c` is unsigned, so bytes from 0x80 up are escaped as well. The test against the blank comes
    // first and catches NUL, which strchr would otherwise find as the end of its list. "My Font"
    // becomes "My#20Font".
    if (c <= ' ' || c >= 0x7f || std::strchr("#/()<>[]{}%", c) != nullptr) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "#%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Undoes encodeName: "My#20Font" becomes "My Font". A "#" without two hex digits after it is kept
// as it stands, so "A#2" comes back unchanged.
std::string decodeName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '#' && i + 2 < name.size() && std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2]))) {
      out += static_cast<char>(std::stoi(name.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += name[i];
    }
  }
  return out;
}

// The font, size and colour of a default appearance string.
struct TextLook {
  std::string face = "Helv";
  double size = 12;
  float rgb[3] = {0, 0, 0};
};

// Parts that are not found keep the defaults of TextLook: Helv, 12 points, black. "/Helv 10 Tf 0 0
// 1 rg" gives size 10 and blue. A grey "g" operator is looked for when there is no "rg".
TextLook lookOf(const std::string& da) {
  TextLook look;
  std::smatch match;
  if (std::regex_search(da, match, std::regex(R"(/([^ /]+)\s+([\d.]+)\s+Tf)"))) {
    look.face = decodeName(match[1]);
    look.size = std::strtod(match[2].str().c_str(), nullptr);
  }
  if (std::regex_search(da, match, std::regex(R"(([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+rg)"))) {
    for (int i = 0; i < 3; ++i) look.rgb[i] = std::strtof(match[i + 1].str().c_str(), nullptr);
  } else if (std::regex_search(da, match, std::regex(R"(([\d.]+)\s+g)"))) {
    look.rgb[0] = look.rgb[1] = look.rgb[2] = std::strtof(match[1].str().c_str(), nullptr);
  }
  return look;
}

// Writes a complete new string in a form that lookOf can read back, for example "/Helv 10 Tf 1 0 0
// rg" for red text. Other operators that the old string held are not carried over.
std::string daOf(const TextLook& look) {
  char text[128];
  std::snprintf(text, sizeof text, " %g Tf %g %g %g rg", look.size, look.rgb[0], look.rgb[1], look.rgb[2]);
  return "/" + encodeName(look.face) + text;
}

// Sets "A" to a web address (type 2) or a place in this document (type 1), using the link's action
// and, without one, its /Dest. MuPDF first turns either into a URI, which is then tested for being
// external. If there is no target, or its page cannot be found, "A" stays unset.
void readLinkAction(fz_context* ctx, pdf_document* doc, pdf_obj* dict, Json& props) {
  char* uri = call(ctx, [&]() -> char* {
    pdf_obj* action = pdf_dict_get(ctx, dict, PDF_NAME(A));
    if (action != nullptr) return pdf_parse_link_action(ctx, doc, action, -1);
    pdf_obj* dest = pdf_dict_get(ctx, dict, PDF_NAME(Dest));
    return dest != nullptr ? pdf_parse_link_dest(ctx, doc, dest) : nullptr;
  });
  if (uri == nullptr) return;
  const std::string text = uri;
  // The URI was allocated by MuPDF for the caller, so it is released as soon as it has been
  // copied.
  fz_free(ctx, uri);
  const char* target = text.c_str();
  if (call(ctx, [&] { return fz_is_external_link(ctx, target); }) != 0) {
    props["A"] = {{"type", 2}, {"uri", text}};
    return;
  }
  const fz_link_dest dest = call(ctx, [&] { return pdf_resolve_link_dest(ctx, doc, target); });
  fz_document* document = &doc->super;
  const int page = dest.loc.page < 0 ? -1 : call(ctx, [&] { return fz_page_number_from_location(ctx, document, dest.loc); });
  if (page < 0) return;
  // The destination is in the target page's displayed points; the module wants that page's units.
  const fz_rect bounds = call(ctx, [&] {
    pdf_obj* target = pdf_lookup_page_obj(ctx, doc, page);
    fz_rect media;
    fz_matrix ctm;
    pdf_page_obj_transform(ctx, target, &media, &ctm);
    return fz_transform_rect(media, ctm);
  });
  // The distance from the page's displayed corner is scaled to units and shifted by the shadow
  // margin; writeChange does the reverse. A coordinate the destination leaves open is not finite
  // and becomes 0.
  const double x = std::isfinite(dest.x) ? kShadowLeft + (dest.x - bounds.x0) * kUnitsPerPoint : 0;
  const double y = std::isfinite(dest.y) ? kShadowTop + (dest.y - bounds.y0) * kUnitsPerPoint : 0;
  // MuPDF gives the zoom in percent and the module gets a factor, so 150 becomes 1.5. A factor of
  // 0 means that the link sets no zoom.
  props["A"] = {{"type", 1},
                {"dest",
                 {{"page", page},
                  {"fit", dest.type == FZ_LINK_DEST_FIT || dest.type == FZ_LINK_DEST_FIT_B},
                  {"x", x},
                  {"y", y},
                  {"zoom", dest.zoom > 0 && std::isfinite(dest.zoom) ? dest.zoom / 100.0 : 0.0}}}};
}

}  // namespace

// The caller must have checked that the value is a finite number. The clamp to ±10,000,000 keeps
// the conversion to float finite: 1e300 becomes 1e7.
float coordinateOf(const Json& number) {
  constexpr double kFar = 1e7;
  return static_cast<float>(std::clamp(number.get<double>(), -kFar, kFar));
}

std::vector<fz_quad> quadPointsOf(fz_context* ctx, pdf_obj* dict) {
  std::vector<float> values;
  call(ctx, [&] {
    pdf_obj* quads = pdf_dict_get(ctx, dict, PDF_NAME(QuadPoints));
    // Rounds down to whole quads of eight numbers: an array of 19 is read as 16 numbers, two
    // quads. A missing entry has length 0 and gives an empty list.
    const int n = pdf_array_len(ctx, quads) / 8 * 8;
    values.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) values[static_cast<size_t>(i)] = pdf_array_get_real(ctx, quads, i);
  });
  std::vector<fz_quad> out;
  for (size_t i = 0; i + 8 <= values.size(); i += 8) {
    // PDF's order: upper left, upper right, lower left, lower right.
    out.push_back(fz_make_quad(values[i], values[i + 1], values[i + 2], values[i + 3], values[i + 4], values[i + 5],
                               values[i + 6], values[i + 7]));
  }
  return out;
}

// The comparison is exact, so an empty subtype, which readProps reports when the entry is missing,
// does not count as shown.
bool isShownSubtype(const std::string& subtype) {
  static const std::set<std::string> shown = {"Highlight", "Underline", "StrikeOut", "Square", "Circle", "Line",
                                              "Ink",       "FreeText",  "Text",      "Link",   "Stamp"};
  return shown.count(subtype) != 0;
}

// Checks the props without touching the document, so a rejected change leaves nothing half
// written. A field is set if its key is present, and unknown keys are ignored. `appearance`,
// `action` and `paragraph` are pointers into `props`, which therefore has to outlive the returned
// change.
AnnotationChange parseChange(const Json& props) {
  if (!props.is_object()) throw RequestError("the props are not an object");
  AnnotationChange change;
  if (props.contains("rect")) {
    const Json& rect = props["rect"];
    if (!rect.is_array() || rect.size() != 4 || !std::all_of(rect.begin(), rect.end(), isFiniteNumber)) {
      badProp("rect", "is not four numbers");
    }
    fz_rect r = fz_make_rect(coordinateOf(rect[0]), coordinateOf(rect[1]), coordinateOf(rect[2]), coordinateOf(rect[3]));
    // Corners may come in any order: [30, 40, 10, 20] is stored as 10, 20, 30, 40.
    change.rect = fz_make_rect(std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1));
  }
  if (props.contains("C")) {
    const Json& c = props["C"];
    // The range is tested in 64 bits, since an ARGB value with a high alpha does not fit a signed
    // 32-bit integer: half-transparent red, 0x80FF0000, arrives as 2164195328.
    if (!c.is_number_integer() || c.get<int64_t>() < 0 || c.get<int64_t>() > 0xffffffffLL) {
      badProp("C", "is not an ARGB integer");
    }
    change.color = static_cast<uint32_t>(c.get<int64_t>());
  }
  if (props.contains("@thickness")) {
    const Json& t = props["@thickness"];
    if (!isFiniteNumber(t) || t.get<double>() < 0 || t.get<double>() > 1000) badProp("@thickness", "is not a width");
    change.thickness = t.get<double>();
  }
  if (props.contains("@ending")) {
    const Json& e = props["@ending"];
    if (!e.is_array() || e.size() < 2 || !e[0].is_string() || !e[1].is_string()) {
      badProp("@ending", "is not two texts");
    }
    // A text other than "OpenArrow" means a plain end, and elements after the first two are
    // ignored.
    change.openArrows = {e[0] == "OpenArrow", e[1] == "OpenArrow"};
  }
  if (props.contains("Contents")) change.contents = textProp(props, "Contents");
  if (props.contains("T")) change.author = textProp(props, "T");
  if (props.contains("M")) change.modified = textProp(props, "M");
  if (props.contains("Name")) {
    std::string name = textProp(props, "Name");
    // "/Comment" and "Comment" mean the same name. A lone "/" is empty after this and is refused
    // by the next check.
    if (!name.empty() && name.front() == '/') name.erase(0, 1);
    if (name.empty()) badProp("Name", "is empty");
    change.name = name;
  }
  if (props.contains("L")) {
    const Json& l = props["L"];
    if (!l.is_array() || l.size() != 2) badProp("L", "is not two points");
    change.line = {{pointProp(l[0], "L"), pointProp(l[1], "L")}};
  }
  if (props.contains("InkList")) {
    const Json& list = props["InkList"];
    if (!list.is_array()) badProp("InkList", "is not a list of strokes");
    std::vector<std::vector<fz_point>> strokes;
    size_t count = 0;
    for (const Json& stroke : list) {
      if (!stroke.is_array()) badProp("InkList", "holds a stroke that is not a list");
      // The running total is tested before memory is reserved for the stroke, so an oversized list
      // is refused without allocating its points.
      count += stroke.size();
      if (count > kMaxInkPoints) badProp("InkList", "holds too many points");
      std::vector<fz_point> points;
      points.reserve(stroke.size());
      for (const Json& point : stroke) points.push_back(pointProp(point, "InkList"));
      strokes.push_back(std::move(points));
    }
    change.ink = std::move(strokes);
  }
  if (props.contains("AP")) {
    const Json& ap = props["AP"];
    auto normal = ap.find("N");
    if (!ap.is_object() || normal == ap.end() || !normal->is_object() || normal->value("@type", "") != "stream") {
      badProp("AP", "has no normal appearance stream");
    }
    // The whole value is checked, not just "N", because installAppearance builds every entry that
    // does not begin with "@".
    checkPdfValue(ap, "AP", 0);
    change.appearance = &ap;
  }
  if (props.contains("A")) {
    const Json& a = props["A"];
    if (!a.is_object() || !a.contains("type") || !a["type"].is_number_integer()) badProp("A", "is not an action");
    const int64_t type = a["type"].get<int64_t>();
    if (type == 2) {
      if (!a.contains("uri") || !a["uri"].is_string() || a["uri"].get<std::string>().find('\0') != std::string::npos) {
        badProp("A", "has no address");
      }
    } else if (type == 1) {
      // The type of the page number is checked here but its range is not, as the document is
      // unknown at this point; writeChange compares it with the page count.
      const Json* dest = a.contains("dest") ? &a["dest"] : nullptr;
      if (dest == nullptr || !dest->is_object() || !dest->contains("page") || !(*dest)["page"].is_number_integer()) {
        badProp("A", "has no destination page");
      }
      // The three numbers are optional, and writeChange takes a missing one as 0.
      for (const char* key : {"x", "y", "zoom"}) {
        if (dest->contains(key) && !isFiniteNumber((*dest)[key])) badProp("A", "has a destination that is not numbers");
      }
    } else {
      badProp("A", "is of an unknown type");
    }
    change.action = &a;
  }
  if (props.contains("DA")) change.da = textProp(props, "DA");
  if (props.contains("DS")) change.ds = textProp(props, "DS");
  if (props.contains("RC")) change.rc = textProp(props, "RC");
  if (props.contains("Q")) {
    const Json& q = props["Q"];
    // 0 aligns the text left, 1 centres it and 2 aligns it right, as in PDF's /Q entry.
    if (!q.is_number_integer() || q.get<int64_t>() < 0 || q.get<int64_t>() > 2) badProp("Q", "is not 0, 1 or 2");
    change.quadding = static_cast<int>(q.get<int64_t>());
  }
  if (props.contains("@paragraph")) {
    const Json& p = props["@paragraph"];
    auto unicodes = p.find("unicodes");
    auto rects = p.find("rects");
    // The two lists must be equally long because installParagraphAppearance uses the position of a
    // code unit as the index of its rect.
    if (!p.is_object() || unicodes == p.end() || rects == p.end() || !unicodes->is_array() || !rects->is_array() ||
        unicodes->size() != rects->size()) {
      badProp("@paragraph", "does not pair code units with rects");
    }
    for (const Json& unit : *unicodes) {
      if (!unit.is_number_integer() || unit.get<int64_t>() < 0 || unit.get<int64_t>() > 0xffff) {
        badProp("@paragraph", "holds a code unit that is not one");
      }
    }
    for (const Json& rect : *rects) {
      if (!rect.is_array() || rect.size() != 4 || !std::all_of(rect.begin(), rect.end(), isFiniteNumber)) {
        badProp("@paragraph", "holds a rect that is not four numbers");
      }
    }
    if (p.contains("fontSize") && (!isFiniteNumber(p["fontSize"]) || p["fontSize"].get<double>() <= 0 ||
                                   p["fontSize"].get<double>() > 10000)) {
      badProp("@paragraph", "has a font size that is not one");
    }
    if (p.contains("color") && !p["color"].is_number_integer()) badProp("@paragraph", "has a colour that is not one");
    if (p.contains("faceName") && !p["faceName"].is_string()) badProp("@paragraph", "has a face name that is not text");
    change.paragraph = &p;
  }
  if (props.contains("@selection")) {
    const Json& s = props["@selection"];
    // The prop has two forms: a flag that is passed on as it is, or a start and an end point.
    if (s.is_boolean()) {
      change.selection = s.get<bool>();
    } else if (s.is_object() && s.contains("start") && s.contains("end")) {
      change.selectionPoints = {{pointProp(s["start"], "@selection"), pointProp(s["end"], "@selection")}};
    } else {
      badProp("@selection", "is neither a flag nor two points");
    }
  }
  if (props.contains("@textMetrics")) {
    const Json& m = props["@textMetrics"];
    if (!m.is_object()) badProp("@textMetrics", "is not an object");
    AnnotationChange::TextMetrics metrics;
    if (m.contains("face")) {
      if (!m["face"].is_string()) badProp("@textMetrics", "has a face that is not text");
      metrics.face = m["face"].get<std::string>();
      if (metrics.face.find('\0') != std::string::npos || metrics.face.size() > 127) {
        badProp("@textMetrics", "has a face name PDF cannot hold");
      }
    }
    if (m.contains("fontSize")) {
      if (!isFiniteNumber(m["fontSize"]) || m["fontSize"].get<double>() <= 0 || m["fontSize"].get<double>() > 10000) {
        badProp("@textMetrics", "has a font size that is not one");
      }
      metrics.size = m["fontSize"].get<double>();
    }
    // "end" counts as right and an unknown word as left. If the key is missing, `quadding` stays
    // unset and the stored alignment is kept, which differs from asking for left.
    if (m.contains("align") && m["align"].is_string()) {
      const std::string align = m["align"];
      metrics.quadding = align == "center" ? 1 : align == "right" || align == "end" ? 2 : 0;
    }
    change.textMetrics = metrics;
  }
  if (props.contains("@image")) change.image = textProp(props, "@image");
  if (props.contains("@setupEmptyAP")) {
    if (!props["@setupEmptyAP"].is_boolean()) badProp("@setupEmptyAP", "is not a flag");
    change.emptyAppearance = props["@setupEmptyAP"].get<bool>();
  }
  if (props.contains("@type")) change.markerType = textProp(props, "@type");
  return change;
}

// Reads the groups of entries independently through `attempt`. A group that fails is missing from
// the result and adds a line such as "Rect: the rect is missing" to `problems`, separated by "; ",
// while the others are still read. The result has at least the id and the type.
Json readProps(fz_context* ctx, pdf_document* doc, pdf_obj* dict, const PageGeometry& geometry, int64_t id,
               std::string& problems) {
  const std::string subtype = nameEntry(ctx, dict, "Subtype").value_or("");
  Json props = {{"id", id}, {"type", subtype}};
  auto attempt = [&](const char* what, const std::function<void()>& read) {
    try {
      read();
    } catch (const std::exception& e) {
      if (!problems.empty()) problems += "; ";
      problems += std::string(what) + ": " + e.what();
    }
  };
  attempt("Rect", [&] {
    pdf_obj* rect = call(ctx, [&] { return pdf_dict_get(ctx, dict, PDF_NAME(Rect)); });
    if (!call(ctx, [&] { return pdf_is_array(ctx, rect) && pdf_array_len(ctx, rect) == 4; })) {
      throw RequestError("the rect is missing");
    }
    const fz_rect r = call(ctx, [&] { return pdf_to_rect(ctx, rect); });
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1)) {
      throw RequestError("the rect is not finite");
    }
    props["rect"] = unitsRect(geometry, r);
  });
  const bool isLine = subtype == "Line";
  // A free text's colour is the colour of its text.
  if (subtype != "Link" && subtype != "FreeText") {
    attempt("C", [&] {
      float rgb[3] = {0, 0, 0};
      float alpha = 1;
      // The outcome leaves `call` as a number and the error is thrown outside it: -1 is an entry
      // that is not an array, 0 no colour and 1 a colour in `rgb`. A missing or non-numeric /CA
      // counts as opaque.
      const int has = call(ctx, [&] {
        pdf_obj* ca = pdf_dict_get(ctx, dict, PDF_NAME(CA));
        alpha = pdf_is_number(ctx, ca) ? pdf_to_real(ctx, ca) : 1;
        pdf_obj* c = pdf_dict_get(ctx, dict, PDF_NAME(C));
        return c != nullptr && !pdf_is_array(ctx, c) ? -1 : rgbOf(ctx, c, rgb) ? 1 : 0;
      });
      if (has < 0) throw RequestError("the colour is not a list of numbers");
      // A line drawn elsewhere without a colour shows black.
      if (has > 0 || isLine) props["C"] = argbOf(rgb, std::isfinite(alpha) ? alpha : 1);
    });
  }
  if (subtype == "Square" || subtype == "Circle" || isLine || subtype == "Ink" || subtype == "FreeText") {
    attempt("border", [&] {
      const float width = call(ctx, [&] {
        pdf_obj* bs = pdf_dict_get(ctx, dict, PDF_NAME(BS));
        // The width in /BS wins over the third number of the older /Border array, and 1 is used
        // when neither exists. [0 0 3] without a /BS gives 3.
        if (pdf_is_number(ctx, pdf_dict_get(ctx, bs, PDF_NAME(W)))) return pdf_dict_get_real(ctx, bs, PDF_NAME(W));
        pdf_obj* border = pdf_dict_get(ctx, dict, PDF_NAME(Border));
        if (pdf_array_len(ctx, border) >= 3) return pdf_array_get_real(ctx, border, 2);
        return 1.0f;
      });
      if (subtype != "FreeText") props["@thickness"] = std::isfinite(width) && width >= 0 ? width : 1.0;
    });
  }
  if (isLine) {
    attempt("LE", [&] {
      bool open[2] = {false, false};
      call(ctx, [&] {
        pdf_obj* ends = pdf_dict_get(ctx, dict, PDF_NAME(LE));
        // Another ending style, such as a circle, reads as "None", and so does a missing array.
        for (int i = 0; i < 2; ++i) open[i] = pdf_name_eq(ctx, pdf_array_get(ctx, ends, i), PDF_NAME(OpenArrow));
      });
      props["@ending"] = Json::array({open[0] ? "OpenArrow" : "None", open[1] ? "OpenArrow" : "None"});
    });
    attempt("L", [&] {
      float v[4] = {0, 0, 0, 0};
      const int n = call(ctx, [&] {
        pdf_obj* l = pdf_dict_get(ctx, dict, PDF_NAME(L));
        for (int i = 0; i < 4; ++i) v[i] = pdf_array_get_real(ctx, l, i);
        return pdf_array_len(ctx, l);
      });
      // Reading past the end of an array gives 0, so the length has to be compared explicitly: a
      // short array would otherwise look like a line to the origin.
      if (n != 4) throw RequestError("the line has no two points");
      props["L"] = Json::array({unitsPoint(geometry, fz_make_point(v[0], v[1])), unitsPoint(geometry, fz_make_point(v[2], v[3]))});
    });
  }
  if (subtype == "Ink") {
    attempt("InkList", [&] {
      // The points are gathered as plain floats first and turned into page units and JSON after
      // `call` has returned.
      std::vector<std::vector<fz_point>> strokes;
      const bool listed = call(ctx, [&] {
        pdf_obj* list = pdf_dict_get(ctx, dict, PDF_NAME(InkList));
        if (!pdf_is_array(ctx, list)) return false;
        const int n = pdf_array_len(ctx, list);
        strokes.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
          pdf_obj* stroke = pdf_array_get(ctx, list, i);
          // Two numbers make a point and an odd one at the end is dropped: five numbers give two
          // points.
          const int m = pdf_array_len(ctx, stroke) / 2;
          strokes[static_cast<size_t>(i)].resize(static_cast<size_t>(m));
          for (int k = 0; k < m; ++k) {
            strokes[static_cast<size_t>(i)][static_cast<size_t>(k)] =
                fz_make_point(pdf_array_get_real(ctx, stroke, 2 * k), pdf_array_get_real(ctx, stroke, 2 * k + 1));
          }
        }
        return true;
      });
      if (!listed) throw RequestError("the ink list is not a list of strokes");
      Json list = Json::array();
      for (const auto& stroke : strokes) {
        Json points = Json::array();
        for (const fz_point& p : stroke) points.push_back(unitsPoint(geometry, p));
        list.push_back(std::move(points));
      }
      props["InkList"] = std::move(list);
    });
    if (auto marker = textEntry(ctx, dict, kMarkerKey)) props["@type"] = *marker;
  }
  if (subtype == "Highlight" || subtype == "Underline" || subtype == "StrikeOut") {
    attempt("QuadPoints", [&] {
      Json rects = Json::array();
      // The module gets the upright box around each quad, so for slanted text the box is larger
      // than the marked area.
      for (const fz_quad& quad : quadPointsOf(ctx, dict)) rects.push_back(unitsRect(geometry, fz_rect_from_quad(quad)));
      props["@rects"] = std::move(rects);
    });
  }
  if (subtype == "FreeText") {
    attempt("DA", [&] {
      for (const char* key : {"DA", "DS", "RC"}) {
        if (auto text = textEntry(ctx, dict, key)) props[key] = *text;
      }
      const int q = call(ctx, [&] { return pdf_dict_get_int(ctx, dict, PDF_NAME(Q)); });
      props["Q"] = q;
      // Without a /DA entry the search text is empty and the defaults of TextLook are reported:
      // black Helv at 12 points. The colour is given as fully opaque.
      const TextLook look = lookOf(props.value("DA", ""));
      const uint32_t color = argbOf(look.rgb, 1);
      props["C"] = color;
      props["@textState"] = {{"color", color}, {"fontName", look.face}, {"fontSize", look.size}};
      props["@textMetrics"] = {{"face", look.face}, {"fontSize", look.size},
                               {"align", q == 1 ? "center" : q == 2 ? "right" : "left"}};
    });
  }
  if (subtype == "Link") attempt("A", [&] { readLinkAction(ctx, doc, dict, props); });
  attempt("texts", [&] {
    for (const char* key : {"Contents", "T", "M"}) {
      if (auto text = textEntry(ctx, dict, key)) props[key] = *text;
    }
    if (subtype == "Text" || subtype == "Stamp") {
      if (auto name = nameEntry(ctx, dict, "Name")) props["Name"] = *name;
    }
  });
  return props;
}

// Stores the fields that are set, converting coordinates with `fromUnits`; a field that does not
// suit the subtype is passed over silently. Appearance, paragraph, image and selection are not
// handled here.
void writeChange(fz_context* ctx, pdf_document* doc, pdf_obj* dict, const PageGeometry& geometry,
                 const AnnotationChange& change) {
  const std::string subtype = nameEntry(ctx, dict, "Subtype").value_or("");
  if (change.rect) {
    const fz_rect r = fz_transform_rect(*change.rect, geometry.fromUnits);
    call(ctx, [&] { pdf_dict_put_rect(ctx, dict, PDF_NAME(Rect), r); });
  }
  if (change.color && subtype != "Link" && subtype != "FreeText") {
    const uint32_t c = *change.color;
    call(ctx, [&] {
      // The new array replaces the old one, so a grey or CMYK colour becomes RGB. 0x80FF0000 is
      // stored as /C [1 0 0] with /CA 128/255, about 0.502.
      pdf_obj* array = pdf_dict_put_array(ctx, dict, PDF_NAME(C), 3);
      pdf_array_push_real(ctx, array, ((c >> 16) & 0xff) / 255.0);
      pdf_array_push_real(ctx, array, ((c >> 8) & 0xff) / 255.0);
      pdf_array_push_real(ctx, array, (c & 0xff) / 255.0);
      // An alpha of 0 or 255 is an opaque colour: a transparent annotation would not be seen at all.
      const uint32_t alpha = c >> 24;
      if (alpha == 0 || alpha == 255) pdf_dict_del(ctx, dict, PDF_NAME(CA));
      else pdf_dict_put_real(ctx, dict, PDF_NAME(CA), alpha / 255.0);
    });
  }
  if (change.thickness && subtype != "Link") {
    const double width = *change.thickness;
    call(ctx, [&] {
      // A fresh /BS replaces the old one with all its entries, including a dash style. /Border
      // goes away so that the file does not hold two widths that disagree.
      pdf_obj* bs = pdf_dict_put_dict(ctx, dict, PDF_NAME(BS), 1);
      pdf_dict_put_real(ctx, bs, PDF_NAME(W), width);
      pdf_dict_del(ctx, dict, PDF_NAME(Border));
    });
  }
  if (change.openArrows && subtype == "Line") {
    const bool start = change.openArrows->first, end = change.openArrows->second;
    call(ctx, [&] {
      // The first name belongs to the first point of /L and the second to its last point, the
      // order in which readProps returns them.
      pdf_obj* ends = pdf_dict_put_array(ctx, dict, PDF_NAME(LE), 2);
      pdf_array_push(ctx, ends, start ? PDF_NAME(OpenArrow) : PDF_NAME(None));
      pdf_array_push(ctx, ends, end ? PDF_NAME(OpenArrow) : PDF_NAME(None));
    });
  }
  auto putText = [&](const char* key, const std::optional<std::string>& value) {
    if (!value) return;
    const char* text = value->c_str();
    // The dictionary takes over the new string, so nothing has to be released here.
    // pdf_new_text_string converts the UTF-8 into one of PDF's own text encodings.
    call(ctx, [&] { pdf_dict_puts_drop(ctx, dict, key, pdf_new_text_string(ctx, text)); });
  };
  putText("Contents", change.contents);
  putText("T", change.author);
  putText("M", change.modified);
  if (change.name && (subtype == "Text" || subtype == "Stamp")) {
    const char* name = change.name->c_str();
    call(ctx, [&] { pdf_dict_put_name(ctx, dict, PDF_NAME(Name), name); });
  }
  if (change.line && subtype == "Line") {
    const fz_point a = fz_transform_point(change.line->first, geometry.fromUnits);
    const fz_point b = fz_transform_point(change.line->second, geometry.fromUnits);
    call(ctx, [&] {
      pdf_obj* l = pdf_dict_put_array(ctx, dict, PDF_NAME(L), 4);
      pdf_array_push_real(ctx, l, a.x);
      pdf_array_push_real(ctx, l, a.y);
      pdf_array_push_real(ctx, l, b.x);
      pdf_array_push_real(ctx, l, b.y);
    });
  }
  if (change.ink && subtype == "Ink") {
    const auto& strokes = *change.ink;
    const fz_matrix m = geometry.fromUnits;
    call(ctx, [&] {
      pdf_obj* list = pdf_dict_put_array(ctx, dict, PDF_NAME(InkList), static_cast<int>(strokes.size()));
      for (const auto& stroke : strokes) {
        // The size given is a hint for the capacity. It fits an int because parseChange allows at
        // most 1,000,000 points, which is 2,000,000 numbers.
        pdf_obj* points = pdf_array_push_array(ctx, list, static_cast<int>(stroke.size() * 2));
        for (const fz_point& point : stroke) {
          const fz_point p = fz_transform_point(point, m);
          pdf_array_push_real(ctx, points, p.x);
          pdf_array_push_real(ctx, points, p.y);
        }
      }
    });
  }
  if (subtype == "FreeText") {
    // The given /DA is stored first, because the colour and the metrics are then merged into
    // whatever the dictionary holds. With "/Helv 12 Tf 0 g" and the colour 0xFF0000FF the entry
    // ends as "/Helv 12 Tf 0 0 1 rg".
    putText("DA", change.da);
    putText("DS", change.ds);
    putText("RC", change.rc);
    std::optional<int> quadding = change.quadding;
    if (change.color || change.textMetrics) {
      TextLook look = lookOf(textEntry(ctx, dict, "DA").value_or(""));
      if (change.color) {
        // The shifts are 16, 8 and 0 for red, green and blue; the alpha is not used for text.
        for (int i = 0; i < 3; ++i) look.rgb[i] = ((*change.color >> (16 - 8 * i)) & 0xff) / 255.0f;
      }
      if (change.textMetrics) {
        // An empty face or a size of 0 means that the module did not give one, and the current
        // value stays. An alignment given here takes precedence over the change's own "Q".
        if (!change.textMetrics->face.empty()) look.face = change.textMetrics->face;
        if (change.textMetrics->size > 0) look.size = change.textMetrics->size;
        if (change.textMetrics->quadding) quadding = change.textMetrics->quadding;
      }
      putText("DA", daOf(look));
    }
    if (quadding) {
      const int q = *quadding;
      call(ctx, [&] { pdf_dict_put_int(ctx, dict, PDF_NAME(Q), q); });
    }
  }
  if (change.markerType && subtype == "Ink") {
    const char* marker = change.markerType->c_str();
    call(ctx, [&] { pdf_dict_puts_drop(ctx, dict, kMarkerKey, pdf_new_text_string(ctx, marker)); });
  }
  if (change.action && subtype == "Link") {
    const Json& a = *change.action;
    if (a["type"] == 2) {
      const std::string uri = a["uri"].get<std::string>();
      const char* text = uri.c_str();
      call(ctx, [&] {
        // A link may have an action or a /Dest but not both, so the old destination goes when the
        // action is written.
        pdf_dict_del(ctx, dict, PDF_NAME(Dest));
        pdf_obj* action = pdf_dict_put_dict(ctx, dict, PDF_NAME(A), 2);
        pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(URI));
        // Stored as plain bytes rather than as a text string, because a PDF address is not in a
        // text encoding.
        pdf_dict_put_string(ctx, action, PDF_NAME(URI), text, std::strlen(text));
      });
    } else {
      const Json& dest = a["dest"];
      const int64_t target = dest["page"].get<int64_t>();
      const int pages = call(ctx, [&] { return pdf_count_pages(ctx, doc); });
      // Compared in 64 bits before the cast to int, so a huge number cannot wrap round to a valid
      // page.
      if (target < 0 || target >= pages) throw RequestError("the link's page is not in the document");
      const int page = static_cast<int>(target);
      const bool fit = dest.value("fit", false);
      auto numberAt = [&](const char* key) { return dest.contains(key) ? coordinateOf(dest[key]) : 0.0f; };
      const float ux = numberAt("x"), uy = numberAt("y"), zoom = numberAt("zoom");
      call(ctx, [&] {
        pdf_obj* pageObject = pdf_lookup_page_obj(ctx, doc, page);
        fz_rect media;
        fz_matrix ctm;
        pdf_page_obj_transform(ctx, pageObject, &media, &ctm);
        const fz_rect bounds = fz_transform_rect(media, ctm);
        // Reverses the steps of readLinkAction: the margin comes off, units become points and the
        // page's displayed corner is added. A `ux` equal to kShadowLeft is thus the left edge of
        // the page. The inverted matrix then leads from displayed points to the page's own PDF
        // coordinates.
        const fz_point shown = fz_make_point(bounds.x0 + (ux - kShadowLeft) / kUnitsPerPoint,
                                             bounds.y0 + (uy - kShadowTop) / kUnitsPerPoint);
        const fz_point p = fz_transform_point(shown, fz_invert_matrix(ctm));
        pdf_dict_del(ctx, dict, PDF_NAME(Dest));
        pdf_obj* action = pdf_dict_put_dict(ctx, dict, PDF_NAME(A), 2);
        pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(GoTo));
        pdf_obj* d = pdf_dict_put_array(ctx, action, PDF_NAME(D), 5);
        // A destination within the document names its page by the page object, not by a number, so
        // it still holds when pages are put in front of it.
        pdf_array_push(ctx, d, pageObject);
        if (fit) {
          pdf_array_push(ctx, d, PDF_NAME(Fit));
        } else {
          pdf_array_push(ctx, d, PDF_NAME(XYZ));
          pdf_array_push_real(ctx, d, p.x);
          pdf_array_push_real(ctx, d, p.y);
          // In an /XYZ destination a zoom of 0 means that the reader keeps its current zoom.
          pdf_array_push_real(ctx, d, zoom > 0 ? zoom : 0);
        }
      });
    }
  }
}

namespace {

// Declared ahead because the dictionary and stream builders call it for nested values, while it
// calls them in turn.
PdfObject objectFromJson(fz_context* ctx, pdf_document* doc, const Json& value, const fz_rect& box);

// A dictionary of the object's keys; those beginning with "@" direct how it is built instead.
PdfObject dictFromJson(fz_context* ctx, pdf_document* doc, const Json& value, const fz_rect& box) {
  PdfObject dict(ctx, call(ctx, [&] { return pdf_new_dict(ctx, doc, static_cast<int>(value.size())); }));
  pdf_obj* d = dict.get();
  for (auto it = value.begin(); it != value.end(); ++it) {
    // Directives such as "@type", "@data" and "@usingFormSpace" are left out and do not reach the
    // PDF file.
    if (!it.key().empty() && it.key().front() == '@') continue;
    PdfObject item = objectFromJson(ctx, doc, it.value(), box);
    pdf_obj* v = item.get();
    const char* key = it.key().c_str();
    // The dictionary takes its own reference to the value, and `item` gives up its reference at
    // the end of the pass.
    call(ctx, [&] { pdf_dict_puts(ctx, d, key, v); });
  }
  return dict;
}

// A stream object; its box is "@bbox", or else `box` (the annotation's size in points).
PdfObject streamFromJson(fz_context* ctx, pdf_document* doc, const Json& value, const fz_rect& box) {
  PdfObject dict = dictFromJson(ctx, doc, value, box);
  pdf_obj* d = dict.get();
  fz_rect bbox = box;
  if (auto b = value.find("@bbox"); b != value.end()) {
    // Indexed without a check, because checkPdfValue has already made sure of four finite numbers.
    bbox = fz_make_rect(coordinateOf((*b)[0]), coordinateOf((*b)[1]), coordinateOf((*b)[2]), coordinateOf((*b)[3]));
  }
  const std::string data = value["@data"].get<std::string>();
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const size_t size = data.size();
  Buffer buffer(ctx, call(ctx, [&] { return fz_new_buffer_from_copied_data(ctx, bytes, size); }));
  fz_buffer* contents = buffer.get();
  return PdfObject(ctx, call(ctx, [&] {
    // /Type and /Subtype are filled in when the module gave none, while /BBox is set in any case
    // and replaces a "BBox" key among the sent ones.
    if (!pdf_dict_get(ctx, d, PDF_NAME(Type))) pdf_dict_put(ctx, d, PDF_NAME(Type), PDF_NAME(XObject));
    if (!pdf_dict_get(ctx, d, PDF_NAME(Subtype))) pdf_dict_put(ctx, d, PDF_NAME(Subtype), PDF_NAME(Form));
    pdf_dict_put_rect(ctx, d, PDF_NAME(BBox), bbox);
    // Stored as sent, so that the stream stays byte for byte what the module drew.
    return pdf_add_stream(ctx, doc, contents, d, 0);
  }));
}

// Maps JSON to PDF types one by one: 1 becomes an integer, 1.0 a real, null the null object, and
// an object a dictionary or, with "@type" set to "stream", a stream. Nesting must have been
// bounded by checkPdfValue.
PdfObject objectFromJson(fz_context* ctx, pdf_document* doc, const Json& value, const fz_rect& box) {
  if (value.is_object()) {
    if (value.value("@type", "") == "stream") return streamFromJson(ctx, doc, value, box);
    return dictFromJson(ctx, doc, value, box);
  }
  if (value.is_array()) {
    PdfObject array(ctx, call(ctx, [&] { return pdf_new_array(ctx, doc, static_cast<int>(value.size())); }));
    pdf_obj* a = array.get();
    for (const Json& element : value) {
      PdfObject item = objectFromJson(ctx, doc, element, box);
      pdf_obj* v = item.get();
      call(ctx, [&] { pdf_array_push(ctx, a, v); });
    }
    return array;
  }
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    const char* s = text.c_str();
    const size_t n = text.size();
    // JSON has no names, so a leading "/" marks one: "/Form" becomes the name Form, while "Form"
    // stays a string.
    if (!text.empty() && text.front() == '/') return PdfObject(ctx, call(ctx, [&] { return pdf_new_name(ctx, s + 1); }));
    return PdfObject(ctx, call(ctx, [&] { return pdf_new_string(ctx, s, n); }));
  }
  // MuPDF's true, false and null are constants that are not counted, so it does no harm when the
  // handle drops them.
  if (value.is_boolean()) return PdfObject(ctx, value.get<bool>() ? PDF_TRUE : PDF_FALSE);
  if (value.is_number_integer()) {
    const int64_t n = value.get<int64_t>();
    return PdfObject(ctx, call(ctx, [&] { return pdf_new_int(ctx, n); }));
  }
  if (value.is_number()) {
    const double n = value.get<double>();
    return PdfObject(ctx, call(ctx, [&] { return pdf_new_real(ctx, static_cast<float>(n)); }));
  }
  return PdfObject(ctx, PDF_NULL);
}

}  // namespace

// Replaces the whole /AP entry. The default box has its origin at 0, 0 and the size of the stored
// rect: [100 200 160 230] gives [0 0 60 30]. /AS goes because it picks one of several named
// appearances, and the normal one is now a single stream.
void installAppearance(fz_context* ctx, pdf_document* doc, pdf_obj* dict, const Json& appearance) {
  const fz_rect rect = call(ctx, [&] { return pdf_dict_get_rect(ctx, dict, PDF_NAME(Rect)); });
  const fz_rect box = fz_make_rect(0, 0, rect.x1 - rect.x0, rect.y1 - rect.y0);
  PdfObject ap = objectFromJson(ctx, doc, appearance, box);
  pdf_obj* made = ap.get();
  call(ctx, [&] {
    pdf_dict_put(ctx, dict, PDF_NAME(AP), made);
    pdf_dict_del(ctx, dict, PDF_NAME(AS));
  });
}

// Moves an annotation by a distance in PDF points, not in page units. The appearance needs no
// change, because a reader fits its box into /Rect and so draws it at the new place.
void translateAnnotation(fz_context* ctx, pdf_obj* dict, float dx, float dy) {
  call(ctx, [&] {
    const fz_rect r = pdf_dict_get_rect(ctx, dict, PDF_NAME(Rect));
    pdf_dict_put_rect(ctx, dict, PDF_NAME(Rect), fz_translate_rect(r, dx, dy));
    // Shifts x and y numbers in turn. An entry that the annotation lacks has length 0 and is
    // skipped, which is why the subtype need not be known here.
    auto shiftPairs = [&](pdf_obj* array) {
      const int n = pdf_array_len(ctx, array);
      for (int i = 0; i + 1 < n; i += 2) {
        pdf_array_put_drop(ctx, array, i, pdf_new_real(ctx, pdf_array_get_real(ctx, array, i) + dx));
        pdf_array_put_drop(ctx, array, i + 1, pdf_new_real(ctx, pdf_array_get_real(ctx, array, i + 1) + dy));
      }
    };
    shiftPairs(pdf_dict_get(ctx, dict, PDF_NAME(L)));
    shiftPairs(pdf_dict_get(ctx, dict, PDF_NAME(QuadPoints)));
    shiftPairs(pdf_dict_get(ctx, dict, PDF_NAME(Vertices)));
    pdf_obj* ink = pdf_dict_get(ctx, dict, PDF_NAME(InkList));
    for (int i = 0, n = pdf_array_len(ctx, ink); i < n; ++i) shiftPairs(pdf_array_get(ctx, ink, i));
  });
}

namespace {

using Font = Handle<fz_font, fz_drop_font>;

// The standard faces a reader has without embedding, by the names the module and DA strings use.
const char* standardFace(const std::string& face) {
  // The left name is the one looked up, the right one the PDF base font: "Cour" gives Courier.
  // Null for an unknown name makes installParagraphAppearance turn to a font file, or else to
  // Helvetica.
  static const std::pair<const char*, const char*> faces[] = {
      {"Helvetica", "Helvetica"}, {"Helv", "Helvetica"}, {"Helvetica-Bold", "Helvetica-Bold"},
      {"Helvetica-Oblique", "Helvetica-Oblique"}, {"Helvetica-BoldOblique", "Helvetica-BoldOblique"},
      {"Times-Roman", "Times-Roman"}, {"Times", "Times-Roman"}, {"TiRo", "Times-Roman"},
      {"Times-Bold", "Times-Bold"}, {"Times-Italic", "Times-Italic"}, {"Times-BoldItalic", "Times-BoldItalic"},
      {"Courier", "Courier"}, {"Cour", "Courier"}, {"Courier-Bold", "Courier-Bold"},
      {"Courier-Oblique", "Courier-Oblique"}, {"Courier-BoldOblique", "Courier-BoldOblique"},
      {"Symbol", "Symbol"}, {"ZapfDingbats", "ZapfDingbats"}};
  for (const auto& [name, base] : faces) {
    if (face == name) return base;
  }
  return nullptr;
}

// Characters WinAnsi places at their own code, which the standard faces draw without embedding.
bool isLatin1Printable(int unit) { return (unit >= 0x20 && unit < 0x7f) || (unit >= 0xa0 && unit <= 0xff); }

// Uses fixed notation because PDF numbers may not have an exponent, which "%g" would produce for
// small values. One third becomes 0.333.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

}  // namespace

// Draws a paragraph one code unit at a time at the positions the module laid out, so no line
// breaking happens here. The content stream refers to its fonts by name, and those that have to be
// embedded are added to the resources once the appearance is in place. `paragraph` must have
// passed parseChange.
void installParagraphAppearance(fz_context* ctx, pdf_document* doc, pdf_obj* dict, const Json& paragraph,
                                const std::optional<std::pair<std::string, int>>& faceFile) {
  const std::string faceName = paragraph.value("faceName", std::string("Helvetica"));
  const char* standard = standardFace(faceName);
  const char* base = standard != nullptr ? standard : "Helvetica";
  const double size = paragraph.value("fontSize", 12.0);
  const uint32_t color = static_cast<uint32_t>(paragraph.value("color", int64_t{0xff000000}));
  const Json& unicodes = paragraph["unicodes"];
  const Json& rects = paragraph["rects"];

  Font face;
  // The font file is used when the face is not a standard one.
  if (standard == nullptr && faceFile) {
    const char* path = faceFile->first.c_str();
    const int index = faceFile->second;
    try {
      face = Font(ctx, call(ctx, [&] { return fz_new_font_from_file(ctx, nullptr, path, index, 0); }));
    } catch (const MuError&) {
      // A font file that cannot be read leaves the text in Helvetica.
    }
  }
  // Without a face of its own, the text is in a standard face that readers have without embedding.
  const bool embedsAll = static_cast<bool>(face);
  if (!face) face = Font(ctx, call(ctx, [&] { return fz_new_base14_font(ctx, base); }));
  // Fonts embedded for characters the standard face cannot show, by the resource name they get.
  std::vector<std::pair<fz_font*, std::string>> embedded;
  std::string content = "q BT " + number(((color >> 16) & 0xff) / 255.0) + " " + number(((color >> 8) & 0xff) / 255.0) +
                        " " + number((color & 0xff) / 255.0) + " rg\n";
  std::string current;
  // Characters of the standard face get a one-byte WinAnsi code, others a two-byte glyph number of
  // an embedded font. "A" becomes <41> in F0, while glyph 36 of an embedded face becomes <0024>.
  for (size_t i = 0; i < unicodes.size(); ++i) {
    const int unit = unicodes[i].get<int>();
    const Json& r = rects[i];
    std::string resource = "F0";
    char code[8];
    if (!embedsAll && isLatin1Printable(unit)) {
      std::snprintf(code, sizeof code, "%02x", unit);
    } else {
      fz_font* fallback = nullptr;
      fz_font* primary = face.get();
      // Tries the chosen face first and then MuPDF's fallback fonts, and sets `fallback` to the
      // one that has the glyph. With a face loaded from a file this is often that face itself,
      // which gets embedded in the same way.
      const int glyph = call(ctx, [&] { return fz_encode_character_with_fallback(ctx, primary, unit, 0, 0, &fallback); });
      if (glyph == 0 || fallback == nullptr) continue;  // no face draws it
      auto known = std::find_if(embedded.begin(), embedded.end(), [&](const auto& e) { return e.first == fallback; });
      // A font gets its name at first use and keeps it for later characters. Numbering starts at
      // F1 because F0 is the standard face.
      if (known == embedded.end()) {
        embedded.emplace_back(fallback, "F" + std::to_string(embedded.size() + 1));
        known = embedded.end() - 1;
      }
      resource = known->second;
      std::snprintf(code, sizeof code, "%04x", glyph);
    }
    // The font is selected again just when it changes. `current` starts empty, so the first
    // character drawn sets one, as PDF requires before text is shown.
    if (resource != current) {
      content += "/" + resource + " " + number(size) + " Tf\n";
      current = resource;
    }
    // Every character gets a full text matrix, so the widths in the font do not move the next one.
    // "A" at 10, 20 is written as "1 0 0 1 10.000 20.000 Tm <41> Tj".
    content += "1 0 0 1 " + number(r[0].get<double>()) + " " + number(r[1].get<double>()) + " Tm <" + code + "> Tj\n";
  }
  content += "ET Q\n";

  Json fonts = {{"F0", {{"Type", "/Font"}, {"Subtype", "/Type1"}, {"BaseFont", std::string("/") + base},
                        {"Encoding", "/WinAnsiEncoding"}}}};
  Json appearance = {{"N", {{"@type", "stream"}, {"@data", content}, {"@usingFormSpace", true},
                            {"Resources", {{"Font", fonts}}}}}};
  installAppearance(ctx, doc, dict, appearance);
  if (embedded.empty()) return;
  // The fallback faces go in as embedded CID fonts, which JSON cannot describe.
  for (const auto& [font, name] : embedded) {
    fz_font* f = font;
    const char* key = name.c_str();
    call(ctx, [&] {
      // This path exists because installAppearance has just built it from the JSON above, so the
      // loop cannot come earlier. The keys added here are the names the content stream already
      // uses.
      pdf_obj* resources = pdf_dict_getp(ctx, dict, "AP/N/Resources/Font");
      pdf_dict_puts_drop(ctx, resources, key, pdf_add_cid_font(ctx, doc, f));
    });
  }
}

}  // namespace orvane

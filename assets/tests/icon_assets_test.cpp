// The icon folder against its map and against the names the views draw.
#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <librsvg/rsvg.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kIconsDir = VELLORA_ICONS_DIR;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

nlohmann::json loadMap() {
  return nlohmann::json::parse(readText(kIconsDir / "icon-map.json"));
}

fs::path iconPath(const std::string& name) {
  return kIconsDir / "bold" / (name + ".svg");
}

// Icon names become file names, so they are lower-case words joined by hyphens and nothing else.
bool isPlainName(const std::string& name) {
  if (name.empty() || name.front() == '-' || name.back() == '-' || name.find("--") != std::string::npos) {
    return false;
  }
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
      return false;
    }
  }
  return true;
}

struct RootElement {
  std::string name;
  std::string xmlns;
};

void onStartElement(GMarkupParseContext*, const gchar* element, const gchar** names, const gchar** values,
                    gpointer data, GError**) {
  auto* root = static_cast<std::optional<RootElement>*>(data);
  if (root->has_value()) {
    return;
  }
  RootElement found{element, ""};
  for (int i = 0; names[i] != nullptr; ++i) {
    if (std::string(names[i]) == "xmlns") {
      found.xmlns = values[i];
    }
  }
  *root = found;
}

// Well-formed XML whose root is an SVG element; returns the problem, or nothing when the text is fine.
std::optional<std::string> svgProblem(const std::string& text) {
  GMarkupParser parser{};
  parser.start_element = onStartElement;
  std::optional<RootElement> root;
  GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_PREFIX_ERROR_POSITION, &root, nullptr);
  GError* error = nullptr;
  bool ok = g_markup_parse_context_parse(context, text.data(), static_cast<gssize>(text.size()), &error) &&
            g_markup_parse_context_end_parse(context, &error);
  g_markup_parse_context_free(context);
  if (!ok) {
    std::string message = error != nullptr ? error->message : "parse error";
    g_clear_error(&error);
    return message;
  }
  if (!root) {
    return "no element";
  }
  if (root->name != "svg") {
    return "root element is <" + root->name + ">";
  }
  if (root->xmlns != "http://www.w3.org/2000/svg") {
    return "root element is not in the SVG namespace";
  }
  return std::nullopt;
}

// Draws the file at size x size with the given CSS colour as currentColor; nothing when it cannot be drawn.
struct Drawn {
  int painted = 0;
  int offColour = 0;
};

std::optional<Drawn> drawInRed(const fs::path& path, int size) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
  if (handle == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  const std::string css = "svg { color: #ff0000; }";
  rsvg_handle_set_stylesheet(handle, reinterpret_cast<const guint8*>(css.data()), css.size(), nullptr);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, static_cast<double>(size), static_cast<double>(size)};
  bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
  g_clear_error(&error);
  cairo_destroy(cr);
  std::optional<Drawn> result;
  if (ok) {
    cairo_surface_flush(surface);
    Drawn drawn;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < size; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
      for (int x = 0; x < size; ++x) {
        uint32_t pixel = row[x];
        uint32_t alpha = pixel >> 24;
        if (alpha == 0) {
          continue;
        }
        ++drawn.painted;
        // Premultiplied: pure red is red == alpha, green == blue == 0.
        if (((pixel >> 16) & 0xFF) != alpha || (pixel & 0xFFFF) != 0) {
          ++drawn.offColour;
        }
      }
    }
    result = drawn;
  }
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return result;
}

std::vector<std::string> svgFilesOnDisk() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kIconsDir / "bold")) {
    if (entry.path().extension() == ".svg") {
      names.push_back(entry.path().stem().string());
    }
  }
  return names;
}

// Every icon name a view of the app draws, by where it is drawn.
const std::vector<std::string> kUsedNames = {
    // preferences dialog
    "single-neutral", "network-user", "app-window-two", "sd-card-check", "app-window",
    // colour swatch check mark, alert, menus and shared buttons
    "check-1", "alert-triangle", "close", "add", "subtract",
    // attribute inspector and font controls; paragraph alignment is "paragraph-" + side + "-align"
    "navigation-menu-horizontal-1-alternate", "paragraph-left-align", "paragraph-center-align",
    "paragraph-right-align", "text-bold", "text-italic", "arrow-down-1", "arrow-up-1",
    // annotation and content kinds
    "highlight", "underline", "strikeout", "sign-badge-rectangular-alternate", "sign-badge-circle-alternate",
    "line", "content-ink-pen", "text-format-1", "messages-bubble-square-text", "hyperlink-3",
    "design-tool-quill-2", "design-tool-stamp", "text-1", "image",
    // floating bars, link editor and drag overlay
    "fill-color", "ic-line-weight-24px", "arrow-1", "duplicate", "bin-1", "rotate-back", "rotate-forward",
    "common-file-rotate", "artboard-expand", "expand-7", "cursor-target-1", "expand-6", "arrow-thick-down",
    // signatures
    "ic-format-color-fill-24px", "synchronize-arrow",
    // sidebar: tabs, outline, annotation list, find pad
    "list-bullets-1", "camera-1", "annotate", "pencil-write-3", "pencil-write-3-alternate", "upload-bottom",
    "keyboard-arrow-down", "diagram-increase", "arrow-left-1", "arrow-right-1",
    // page organizer
    "common-file-add", "office-file-pdf-1", "common-file-double-1-alternate", "copy-paste",
    "common-file-horizontal-image",
    // tools menu, home, batch tools, compress and password views
    "common-file-module-alternate", "zip-file-compress", "lock-1", "diagram-merge-down", "layers", "bird-house",
    "folder-open", "common-file-text-add", "keyboard-arrow-right", "remove-badge",
    // view options theme tiles
    "light-mode-brightness-alternate", "light-mode-bright-dark-1", "light-mode-brightness",
    // symbols the title bar and search field draw without naming one in their layout
    "sidebar", "text-size", "search", "clear-circle",
};

TEST(IconMap, NamesTheSetAndItsBoldWeight) {
  nlohmann::json map = loadMap();
  EXPECT_EQ(map.at("weight"), "bold");
  EXPECT_FALSE(map.at("set").get<std::string>().empty());
  EXPECT_FALSE(map.at("version").get<std::string>().empty());
  ASSERT_TRUE(map.at("icons").is_object());
  EXPECT_FALSE(map.at("icons").empty());
}

TEST(IconMap, NamesAreFileNames) {
  nlohmann::json icons = loadMap().at("icons");
  for (const auto& [ours, theirs] : icons.items()) {
    EXPECT_TRUE(isPlainName(ours)) << ours;
    ASSERT_TRUE(theirs.is_string()) << ours;
    EXPECT_TRUE(isPlainName(theirs.get<std::string>())) << ours << " -> " << theirs;
  }
  EXPECT_FALSE(isPlainName("../close"));
  EXPECT_FALSE(isPlainName("Close"));
  EXPECT_FALSE(isPlainName("close-"));
}

TEST(IconMap, EveryNameHasItsDrawingAndNoFileIsUnmapped) {
  nlohmann::json icons = loadMap().at("icons");
  for (const auto& [ours, theirs] : icons.items()) {
    EXPECT_TRUE(fs::is_regular_file(iconPath(ours))) << "missing " << iconPath(ours);
  }
  for (const std::string& name : svgFilesOnDisk()) {
    EXPECT_TRUE(icons.contains(name)) << name << ".svg is not in the map";
  }
}

TEST(IconMap, EveryIconTheAppDrawsIsMapped) {
  nlohmann::json icons = loadMap().at("icons");
  std::set<std::string> seen;
  for (const std::string& name : kUsedNames) {
    EXPECT_TRUE(seen.insert(name).second) << name << " is listed twice";
    EXPECT_TRUE(icons.contains(name)) << name;
  }
  EXPECT_EQ(seen.size(), icons.size()) << "the map holds names no view draws";
}

TEST(IconFiles, SvgCheckRejectsBrokenFiles) {
  struct Case {
    const char* text;
    bool good;
  };
  const Case cases[] = {
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8"><path d="M0,0H8V8Z"/></svg>)", true},
      {R"(<svg xmlns="http://www.w3.org/2000/svg"><path d="M0,0H8V8Z"/>)", false},
      {R"(<html xmlns="http://www.w3.org/2000/svg"/>)", false},
      {R"(<svg viewBox="0 0 8 8"/>)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!svgProblem(c.text).has_value(), c.good) << c.text;
  }
}

TEST(IconFiles, AreSvgDocuments) {
  for (const std::string& name : svgFilesOnDisk()) {
    std::optional<std::string> problem = svgProblem(readText(iconPath(name)));
    EXPECT_FALSE(problem.has_value()) << name << ": " << problem.value_or("");
  }
}

// The view tints an icon at draw time, so a drawing must paint in the colour it is given and no other.
TEST(IconFiles, DrawInTheColourGivenAtDrawTime) {
  for (const std::string& name : svgFilesOnDisk()) {
    std::optional<Drawn> drawn = drawInRed(iconPath(name), 32);
    ASSERT_TRUE(drawn.has_value()) << name << " cannot be drawn";
    EXPECT_GT(drawn->painted, 0) << name << " draws nothing";
    EXPECT_EQ(drawn->offColour, 0) << name << " paints in a colour of its own";
  }
}

TEST(IconLicence, SitsBesideTheIcons) {
  fs::path licence = kIconsDir / loadMap().at("licence").get<std::string>();
  ASSERT_TRUE(fs::is_regular_file(licence)) << licence;
  EXPECT_NE(readText(licence).find("Permission is hereby granted"), std::string::npos);
}

}  // namespace

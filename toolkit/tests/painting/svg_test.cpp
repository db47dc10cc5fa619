/*
 * Rasterises SVG drawings and checks icons that are looked up by name, tinted, cached or refused.
 * The expected pixels follow from one small drawing, a black square with an empty margin. The
 * asset root and the icon cache are shared by the whole process, so icon tests first create an
 * IconFolder, which points the root at a temporary folder and undoes that when it goes out of
 * scope. Tests that leave it out work on bytes directly or on the default root.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "toolkit/painting/assets.h"
#include "toolkit/painting/svg.h"

namespace ui {
namespace {

namespace fs = std::filesystem;

// A 100 x 100 document: a black square from (20, 20) to (80, 80), nothing elsewhere.
constexpr std::string_view kSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" fill="currentColor">)"
    R"(<rect x="20" y="20" width="60" height="60"/></svg>)";

// The span only borrows the characters, so the text must outlive it; the literals used here do.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A private asset folder with icons/bold/square.svg, used as the asset root while it lives.
class IconFolder {
public:
  // The process id keeps test processes that run at the same time out of each other's folder.
  IconFolder() : _root(fs::temp_directory_path() / ("svg_test_" + std::to_string(::getpid()))) {
    fs::create_directories(_root / "icons" / "bold");
    write("square", kSquare);
    setAssetRoot(_root);
    // The cache answers without reading the file, so a mask left by an earlier test could hide
    // this folder's icons.
    svg_icons::clearCache();
  }
  // The root is reset and the cache emptied before the files go, so later tests do not look into a
  // deleted folder.
  ~IconFolder() {
    setAssetRoot({});
    svg_icons::clearCache();
    fs::remove_all(_root);
  }
  void write(const std::string& name, std::string_view text) {
    // The temporary stream is closed at the end of the statement, so the text is in the file when
    // write returns. An existing file is replaced.
    std::ofstream(_root / "icons" / "bold" / (name + ".svg")) << text;
  }
  void remove(const std::string& name) { fs::remove(_root / "icons" / "bold" / (name + ".svg")); }
  const fs::path& root() const { return _root; }

private:
  fs::path _root;
};

Image svgTarget(double dpr) {
  Image img = Image::blank(int(100 * dpr), int(100 * dpr), Colors::white);
  // With this scale, drawing uses 100 x 100 units at either density, while pixel() is addressed in
  // device pixels.
  cairo_surface_set_device_scale(img.surface(), dpr, dpr);
  return img;
}

TEST(SvgPicture, RasterizesFittedAndCentred) {
  SvgPicture picture = SvgPicture::fromBytes(bytesOf(kSquare));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture.intrinsicSize(), (Size{100, 100}));

  // The scale is the smaller of 200 / 100 and 100 / 100, so the drawing keeps its size with a
  // margin of 50 on the left. Its square then covers x from 70 to 130.
  Image img = picture.rasterize(200, 100);  // wider than the drawing: it is centred horizontally
  ASSERT_TRUE(img);
  EXPECT_EQ(img.pixel(100, 50), Colors::black);
  EXPECT_EQ(img.pixel(55, 50), Colors::transparent);  // left of the centred 100 x 100 drawing's square
  EXPECT_EQ(img.pixel(75, 50), Colors::black);
  EXPECT_EQ(img.pixel(100, 10), Colors::transparent);
}

TEST(SvgPicture, UnreadableInputGivesNull) {
  EXPECT_FALSE(SvgPicture::fromBytes(bytesOf("not an svg")));
  EXPECT_FALSE(SvgPicture::fromBytes({}));
  EXPECT_FALSE(SvgPicture::fromFile("/nonexistent/icon.svg"));
  EXPECT_FALSE(SvgPicture::fromBytes(bytesOf(kSquare)).rasterize(0, 10));
}

TEST(SvgIcon, DrawsTintedWithOpacityAtTheCanvasDensity) {
  IconFolder folder;
  for (double dpr : {1.0, 2.0}) {
    Image img = svgTarget(dpr);
    {
      Canvas canvas(img);
      EXPECT_TRUE(drawSvgIcon(canvas, "square", Rect::fromLTWH(0, 0, 100, 100), Colors::red, 0.5));
    }
    // Inside the square: red at half opacity over white.
    Color inside = img.pixel(int(50 * dpr), int(50 * dpr));
    EXPECT_EQ(inside.red(), 255) << dpr;
    // Half of 255 is 127.5, which may round either way, hence the tolerance of 1.
    EXPECT_NEAR(inside.green(), 128, 1) << dpr;
    EXPECT_NEAR(inside.blue(), 128, 1) << dpr;
    EXPECT_EQ(img.pixel(int(10 * dpr), int(50 * dpr)), Colors::white) << dpr;
    // The edge is sharp at the device's pixels: one device pixel on either side of x = 20.
    EXPECT_EQ(img.pixel(int(20 * dpr) - 1, int(50 * dpr)), Colors::white) << dpr;
    // At a density of 2 the edge falls at pixel 40, so 39 is white and 40 is tinted. A mask made
    // for density 1 and stretched would blur here.
    EXPECT_EQ(img.pixel(int(20 * dpr), int(50 * dpr)), inside) << dpr;
  }
}

TEST(SvgIcon, KeepsItsProportionsInANonSquareBox) {
  IconFolder folder;
  Image img = svgTarget(1);
  {
    Canvas canvas(img);
    canvas.translate(0, 25);
    drawSvgIcon(canvas, "square", Rect::fromLTWH(0, 0, 100, 50), Colors::blue);
  }
  // A 50 x 50 icon centred in the box at (25, 25): its square covers (35..65, 35..65).
  EXPECT_EQ(img.pixel(50, 50), Colors::blue);
  // Stretching the icon to 100 x 50 would put its square over x = 30, and scaling it to the full
  // width would put it over y = 32. White at both points rules out either mistake.
  EXPECT_EQ(img.pixel(30, 50), Colors::white);
  EXPECT_EQ(img.pixel(50, 32), Colors::white);
}

TEST(SvgIcon, RefusesNamesThatLeaveTheIconFolder) {
  IconFolder folder;
  std::ofstream(folder.root() / "outside.svg") << kSquare;
  for (std::string name : {"../outside", "bold/../square", "", "a/b", "sq uare", "/etc/passwd"}) {
    // The name check and the lookup are tested separately, so a lookup that skipped the check
    // would show up.
    EXPECT_FALSE(svg_icons::isValidName(name)) << name;
    EXPECT_FALSE(svg_icons::mask(name, 16)) << name;
  }
  EXPECT_TRUE(svg_icons::isValidName("arrow-down_1"));
  EXPECT_FALSE(assetPath("../outside.svg"));
  EXPECT_FALSE(assetPath("/etc/passwd"));
  EXPECT_EQ(*assetPath("icons/bold/square.svg"), folder.root() / "icons/bold/square.svg");
}

TEST(SvgIcon, CachesEachNameAndSize) {
  IconFolder folder;
  ASSERT_TRUE(svg_icons::mask("square", 16));
  // With the file gone, only a stored mask can still answer for size 16.
  folder.remove("square");
  EXPECT_TRUE(svg_icons::mask("square", 16));   // from the cache
  EXPECT_FALSE(svg_icons::mask("square", 32));  // another size reads the (now missing) file
  svg_icons::clearCache();
  EXPECT_FALSE(svg_icons::mask("square", 16));

  Image img = svgTarget(1);
  Canvas canvas(img);
  EXPECT_FALSE(drawSvgIcon(canvas, "missing", Rect::fromLTWH(0, 0, 10, 10), Colors::red));
}

TEST(SvgIcon, SaysWhyAnIconCannotBeShown) {
  IconFolder folder;
  folder.write("broken", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect");
  // An empty error means success; otherwise the text tells a bad name, an unreadable file and a
  // broken drawing apart.
  EXPECT_EQ(svg_icons::load("square", 16).error, "");
  EXPECT_EQ(svg_icons::load("../square", 16).error, "invalid icon name");
  EXPECT_EQ(svg_icons::load("missing", 16).error, "cannot read " + (folder.root() / "icons/bold/missing.svg").string());
  svg_icons::IconLoad broken = svg_icons::load("broken", 16);
  EXPECT_FALSE(broken.mask);
  EXPECT_FALSE(broken.error.empty());
  EXPECT_EQ(svg_icons::load("broken", 16).error, broken.error);  // remembered, not read again
}

TEST(AssetRoot, DefaultsToTheAssetsOfTheTreeTheProgramRunsFrom) {
  // An empty path drops any root set before and brings the default back.
  setAssetRoot({});
  const char* source = std::getenv("VELLORA_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "run through CTest to know the source tree";
  // Both sides are made canonical so that symbolic links or ".." in either path do not matter.
  EXPECT_EQ(fs::weakly_canonical(assetRoot() / "icons"), fs::weakly_canonical(fs::path(source) / "assets/icons"));
  EXPECT_TRUE(svg_icons::mask("add", 24));
}

}  // namespace
}  // namespace ui

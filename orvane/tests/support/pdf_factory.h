// PDF files made for tests with MuPDF: pages of given sizes, each with a red square and a line of
// text, optionally protected by a password; and damaged copies of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::testing {

struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// A link annotation: a web address, or a place on a page of the same file.
struct LinkSpec {
  double left = 0, top = 0, right = 0, bottom = 0;  // points from the page's top-left corner
  std::string uri;       // when not empty
  int targetPage = -1;   // otherwise; -1 names a destination that the file lacks
  double targetX = 0, targetY = 0;  // points from that page's top-left corner
};

// A form field of one widget.
struct FieldSpec {
  enum Kind { Text, CheckBox, Radio, Choice } kind = Text;
  std::string name;
  double left = 0, top = 0, right = 0, bottom = 0;  // points from the page's top-left corner
  std::string value;
  int maxLength = 0;  // text fields; 0 for none
  bool multiline = false;
  std::vector<std::string> options;  // choice fields
  bool list = false;  // a choice field shown as a list box rather than a combo box
  bool readOnly = false;
};

struct PageSpec {
  double width = 612, height = 792;  // points
  int rotate = 0;
  std::string text = "Hello";
  int extraLines = 0;  // lines of body text below it, for pages that take some work to draw
  std::vector<LinkSpec> links;
  std::vector<FieldSpec> fields;
};

// The line of text of every page: Helvetica 24 points, its baseline kTextBaseline points below the
// top of the page, starting kTextLeft points from the left.
inline constexpr double kTextLeft = 72, kTextBaseline = 300, kTextSize = 24;

// The red square of every page: 100 points wide, its top-left corner 100 points from the page's
// top-left corner (unrotated pages).
inline constexpr double kSquareLeft = 100, kSquareTop = 100, kSquareSize = 100;

void writePdf(const std::string& path, const std::vector<PageSpec>& pages, const std::string& password = "");
std::vector<PageSpec> letterPages(int count);

// Pages of 612 × 792 points whose content streams are given, with two fonts in their resources:
// /F1 Helvetica (a standard face, not embedded) and /F2 DejaVu Sans embedded as TrueType; /F3,
// "ABCDEF+DejaVuSans", a subset of DejaVu Sans with only the glyphs of kSubsetText; and two
// images: /Im1, 4 × 2 opaque pixels (red, green, blue, white over four greys), and /Im2, 2 × 2
// red pixels whose alpha is a soft mask (opaque on the left, clear on the right). `rotations`
// gives pages their /Rotate.
inline constexpr const char* kEmbeddedFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kSubsetText = "Subset font words";
void writeContentPdf(const std::string& path, const std::vector<std::string>& contents,
                     const std::vector<int>& rotations = {});

// A page of a file as MuPDF reads it: its characters with their boxes (points, y down, as the page
// is shown), and its RGB pixels at 72 dpi.
struct ReadPage {
  std::u32string text;  // lines end in a line feed
  std::vector<Box> boxes;  // one per character
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  // The pixel at (x, y) as 0xRRGGBB.
  uint32_t pixel(int x, int y) const;
  // How many pixels of the box (pixels) are near the colour (0xRRGGBB): their three channels
  // differ from its by less than 48 together.
  int pixelsNear(const Box& box, uint32_t rgb) const;
};
ReadPage readPage(const std::string& path, int number);

// What another reader of the file extracts: `mutool draw`'s text of one page (index `number`).
std::string mutoolText(const std::string& path, int number);
// What another reader of the file shows: `mutool draw`'s RGB pixels of one page at 72 dpi (no text);
// width 0 when mutool fails.
ReadPage mutoolDraw(const std::string& path, int number);

// A PNG file of `width` × `height` pixels of one colour (0xRRGGBB).
void writePng(const std::string& path, int width, int height, uint32_t rgb);

// A PDF file written by hand from its objects (numbered from 1, the catalog first), for files
// that MuPDF would not make: odd encryption, implausible page trees.
std::string handWrittenPdf(const std::vector<std::string>& objects, const std::string& trailerExtra = "");

// Documents like those people read, written by hand with their fonts embedded and compressed.
enum class RealWorld {
  // Body text in an embedded serif face under a running head in Helvetica, 46 lines a page.
  Book,
  // One greyscale image of a printed page at 150 dpi a page, nothing else.
  Scans,
  // Hundreds of stroked and filled lines and curves a page in many colours and widths.
  Drawings,
  // Text in twelve embedded faces (six files, each embedded twice) and two standard ones, eight of
  // them a page, pages turned by 0, 90, 180 and 270 degrees in turn, with comments: notes and
  // squares whose appearances every page shares, and free texts whose appearances MuPDF makes.
  Fonts,
};
std::string realWorldPdf(RealWorld kind, int pages);

// A page of `side` × `side` points filled by an image of `pixels` × `pixels` smooth colour with a
// little noise, stored losslessly, as scans and photos are.
void writeImagePdf(const std::string& path, int pixels, double side = 600);

// What a PDF file shows, read back with MuPDF: whether it needs a password, and (opened with
// `password`) the text of each page. `opened` is false when the file cannot be read or unlocked.
struct PdfReadBack {
  bool opened = false;
  bool needsPassword = false;
  std::vector<std::string> texts;
};
PdfReadBack readBack(const std::string& path, const std::string& password = "");
// Page `index` drawn at `scale` pixels per point, in gray or RGB (`rgb`), rows packed; empty when it
// cannot be drawn.
std::vector<unsigned char> renderPage(const std::string& path, const std::string& password, int index, double scale,
                                      bool rgb, int& width, int& height);

// Adds to page 0 of the PDF at `path` one annotation of each kind the module shows, made by MuPDF
// with its own appearances (the highlight over the page's line of text, a note with a popup), and
// saves it. With `damaged`, a square whose rect is a text and an ink whose strokes are a name follow.
// `sets` adds that many of each kind.
void addMuPdfAnnotations(const std::string& path, bool damaged = false, int sets = 1);

// Adds to page `index` of the PDF at `path` one square annotation filled and outlined in `rgb`
// (0xRRGGBB) over `rect` (points from the page's top-left corner, as MuPDF's setters take it),
// with MuPDF's own appearance, and saves it.
void addMuPdfSquare(const std::string& path, int index, Box rect, uint32_t rgb);

// Adds to page `index` of the PDF at `path` a note without a comment over `rect` (points from the
// page's top-left corner), with MuPDF's own appearance, and saves it.
void addMuPdfNote(const std::string& path, int index, Box rect);

// Adds to page `index` of the PDF at `path` a highlight in `rgb` (0xRRGGBB) over `over` (points
// from the page's top-left corner), with MuPDF's own appearance and `contents` as its comment, and
// saves it.
void addMuPdfHighlight(const std::string& path, int index, Box over, uint32_t rgb, const std::string& contents = "");

// A bookmark that opens page `page` (index) at its top.
struct OutlineSpec {
  std::string title;
  int page = 0;
};
// Replaces the outline of the PDF at `path` by these bookmarks, in order, made by MuPDF, and saves it.
void addMuPdfOutline(const std::string& path, const std::vector<OutlineSpec>& bookmarks);

// An annotation of a saved file as MuPDF reads it.
struct AnnotationReadBack {
  std::string subtype, contents, author;
  std::string marker;     // the signature marker, when there is one
  std::string appearance; // the normal appearance stream's bytes
  float rect[4] = {0, 0, 0, 0};  // PDF space
  float color[3] = {0, 0, 0};
};
std::vector<AnnotationReadBack> readAnnotations(const std::string& path, int page);
// What `mutool show -g` prints of an object path ("pages/1/Annots/*/A"), one line per object.
std::string mutoolShow(const std::string& path, const std::string& object);

// A PNG of one mid-grey colour.
void writePng(const std::string& path, int width, int height);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// A folder of its own under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return _path + "/" + name; }
  const std::string& root() const { return _path; }

 private:
  std::string _path;
};

}  // namespace orvane::testing

// The annotations of a document as the module sees them: each one a map of props under a positive
// id that stays the same while the document is open, read, created, changed, deleted and brought
// back. Popups and form widgets are not among them.
#pragma once

#include "mupdf.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvane {

using Json = nlohmann::ordered_json;

// Where a page's annotations live in page units: 4/3 per point, y down from the page rect's corner
// (its shadow included).
struct PageGeometry {
  fz_matrix toUnits = fz_identity;    // PDF space to page units
  fz_matrix fromUnits = fz_identity;  // and back
  fz_matrix toDisplay = fz_identity;  // PDF space to displayed points (the text's space)
};

// The text a markup covers: quads in displayed points, either between two points or, without them,
// of the current text selection on that page.
using MarkupQuads = std::function<std::vector<fz_quad>(int page, const fz_point* start, const fz_point* end)>;

// The font file (path and index) of a face that is not a standard one; none when unknown.
using FaceFile = std::function<std::optional<std::pair<std::string, int>>(const std::string& face)>;

class Annotations {
 public:
  explicit Annotations(fz_context* ctx) : _ctx(ctx) {}
  ~Annotations() { setDocument(nullptr, 0); }
  Annotations(const Annotations&) = delete;
  Annotations& operator=(const Annotations&) = delete;

  // The same document again (its pages rearranged) keeps every id, on the page it is now on.
  void setDocument(pdf_document* document, int pageCount);
  // Before the page tree changes: no loaded page may outlive the old order.
  void dropPages() { _pages.clear(); }
  void setMarkupQuads(MarkupQuads quads) { _markupQuads = std::move(quads); }
  void setFaceFile(FaceFile faceFile) { _faceFile = std::move(faceFile); }

  // The page's items; an annotation that cannot be read fully carries "_error".
  Json load(int page);
  // One item, or none when the page has no such annotation.
  std::optional<Json> loadOne(int page, int64_t id);
  // Each returns the annotation's props; a bad request throws and changes nothing.
  Json insert(int page, const Json& props);
  Json update(int page, int64_t id, const Json& props);
  void remove(int page, int64_t id);
  void undelete(int page, int64_t id);
  // A copy of an annotation of `source` (possibly this document) placed with its top-left corner at
  // `topLeft` (page units) on `page`; returns the new id.
  int64_t paste(int page, const fz_point& topLeft, Annotations& source, int sourcePage, int64_t sourceId);
  // The annotation's dictionary, when there is a live one with that id on that page.
  pdf_obj* find(int page, int64_t id);

  // Indexes of the pages holding at least one annotation the module shows.
  std::vector<int> pagesWithAnnotations();
  // The markup's text quads in displayed points (empty for other kinds).
  std::vector<fz_quad> markedQuads(int page, int64_t id);
  // The areas of link annotations on a page, in displayed points.
  std::vector<fz_rect> linkAreas(int page);
  PageGeometry geometry(int page);

  // Pages whose look changed since the last call.
  std::vector<int> takeChangedPages();

 private:
  struct Entry {
    int page = -1;
    pdf_obj* dict = nullptr;  // kept
    bool deleted = false;
  };

  pdf_page* page(int index);
  void relocate();
  int64_t idOf(int page, pdf_obj* dict);
  Entry& entry(int page, int64_t id);
  pdf_annot* annotOf(int page, pdf_obj* dict);
  Json propsOf(int page, pdf_obj* dict, int64_t id, const PageGeometry* known = nullptr);
  void apply(int page, pdf_obj* dict, const Json& props, bool inserting);
  void refresh(int page, pdf_obj* dict);
  void changed(int page);
  // A new annotation on the page holding the entries of `entries`; returns its dictionary.
  pdf_obj* addCopy(int page, pdf_obj* entries);

  fz_context* _ctx;
  pdf_document* _document = nullptr;
  int _pageCount = 0;
  std::map<int, Page> _pages;
  std::map<int64_t, Entry> _entries;
  std::unordered_map<pdf_obj*, int64_t> _ids;
  int64_t _nextId = 1;
  std::vector<int> _changed;
  MarkupQuads _markupQuads;
  FaceFile _faceFile;
};

}  // namespace orvane

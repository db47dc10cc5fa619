// The text and links of a document's pages, for pointer input: what lies under the pointer, and
// the text selection that a drag, a double click (a word) or a triple click (a line) makes.
#pragma once

#include "mupdf.h"

#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace orvane {

using StextPage = Handle<fz_stext_page, fz_drop_stext_page>;
using LinkList = Handle<fz_link, fz_drop_link>;

// A point on one page, in the page's displayed PDF space (points, y down, rotation applied).
struct PagePoint {
  int page = -1;
  fz_point point{};
};

// Structured text and links per page, built when first asked for and kept for a few pages.
class PageText {
 public:
  explicit PageText(fz_context* ctx) : _ctx(ctx) {}

  void setDocument(pdf_document* document, int pageCount);
  void dropCaches();
  int pageCount() const { return _pageCount; }
  fz_context* context() const { return _ctx; }

  // Null for a page whose text cannot be read.
  fz_stext_page* text(int page);
  // The link under a point, or null; a broken link list counts as none.
  const fz_link* linkAt(const PagePoint& at);
  bool textAt(const PagePoint& at);

 private:
  struct Cached {
    StextPage text;
    LinkList links;
    bool textLoaded = false;
    bool linksLoaded = false;
    std::list<int>::iterator use;
  };
  Cached& entry(int page);

  fz_context* _ctx;
  pdf_document* _document = nullptr;
  int _pageCount = 0;
  std::map<int, Cached> _pages;
  std::list<int> _uses;  // most recent first
};

// The selected text, from an anchor to where the pointer went, across pages.
class TextSelection {
 public:
  bool active() const { return _anchor.page >= 0; }
  void clear() { *this = TextSelection(); }
  // A press: clickCount 2 snaps to a word, 3 to a line; later extensions keep that unit.
  void start(PageText& text, const PagePoint& at, int clickCount);
  void extend(PageText& text, const PagePoint& at);
  void selectAll(PageText& text);

  // One page's part of the selection.
  struct Span {
    int page;
    fz_point a, b;
  };
  std::vector<Span> spans(PageText& text) const;
  std::string copy(PageText& text) const;
  // The quads of the selected lines, of the pages that `wanted` takes (all without it).
  std::map<int, std::vector<fz_quad>> quads(PageText& text, const std::function<bool(int)>& wanted = {}) const;

 private:
  // Puts the focus at a point, widened to the word or line around it when that is the unit.
  void snap(PageText& text, const PagePoint& at);

  int _mode = FZ_SELECT_CHARS;
  // The snapped extent of the press, and where the pointer is now.
  PagePoint _anchor, _anchorEnd, _focusStart, _focusEnd;
};

}  // namespace orvane

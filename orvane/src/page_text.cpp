/*
 * Answers pointer queries from MuPDF structured text and link lists, and turns a press and drag
 * into page spans, copied text and highlight quads. PageText loads a page's text and its links
 * separately on first request and keeps both in a least-recently-used cache behind entry().
 * TextSelection holds only points and a unit, so its methods are handed the PageText to read from;
 * copy() and quads() both walk what spans() yields. Until setDocument() supplies a document,
 * lookups find nothing.
 */
#include "page_text.h"

#include <cmath>

namespace orvane {

namespace {

// Structured text and links kept beyond the ones in use.
constexpr size_t kCachedTexts = 32;
constexpr int kMaxQuadsPerPage = 4096;

// Reading order of two points on one page: by line first, then along it.
bool beforeOnPage(fz_point a, fz_point b) {
  // Points at most 2 units apart vertically count as one line: y 100 and 101.5 are ordered by x,
  // 100 and 103 by y.
  if (std::fabs(a.y - b.y) > 2) return a.y < b.y;
  return a.x < b.x;
}

bool before(const PagePoint& a, const PagePoint& b) {
  if (a.page != b.page) return a.page < b.page;
  return beforeOnPage(a.point, b.point);
}

}  // namespace

// Entries are keyed by page number alone, so they must go before another document takes over;
// otherwise page 0 would answer with the old document's text.
void PageText::setDocument(pdf_document* document, int pageCount) {
  dropCaches();
  _document = document;
  _pageCount = pageCount;
}

void PageText::dropCaches() {
  _pages.clear();
  _uses.clear();
}

// Finds or creates the page's slot and marks it most recently used. The reference holds only until
// a later call evicts that page, so finish with one slot before asking for another.
PageText::Cached& PageText::entry(int page) {
  auto it = _pages.find(page);
  if (it != _pages.end()) {
    // Splicing moves the list node without invalidating the iterator stored in the entry.
    _uses.splice(_uses.begin(), _uses, it->second.use);
    return it->second;
  }
  // Room is made before the insertion, so the new page cannot be its own victim.
  while (_uses.size() >= kCachedTexts) {
    _pages.erase(_uses.back());
    _uses.pop_back();
  }
  _uses.push_front(page);
  Cached& cached = _pages[page];
  cached.use = _uses.begin();
  return cached;
}

fz_stext_page* PageText::text(int page) {
  if (_document == nullptr || page < 0 || page >= _pageCount) return nullptr;
  Cached& cached = entry(page);
  if (!cached.textLoaded) {
    // Set before loading, so a page that fails is not loaded again on every request while its
    // entry stays cached.
    cached.textLoaded = true;
    fz_context* c = _ctx;
    fz_document* document = &_document->super;
    try {
      Page loaded(c, call(c, [&] { return fz_load_page(c, document, page); }));
      fz_page* p = loaded.get();
      fz_stext_options options{};
      cached.text = StextPage(c, call(c, [&] { return fz_new_stext_page_from_page(c, p, &options); }));
    } catch (const MuError&) {
      // A page whose text cannot be read has none to select.
    }
  }
  return cached.text.get();
}

// The first match in list order wins, and links without a URI are passed over. The result belongs
// to the cache entry, so use it before the page can be evicted or dropCaches() runs.
const fz_link* PageText::linkAt(const PagePoint& at) {
  if (_document == nullptr || at.page < 0 || at.page >= _pageCount) return nullptr;
  Cached& cached = entry(at.page);
  if (!cached.linksLoaded) {
    cached.linksLoaded = true;
    fz_context* c = _ctx;
    fz_document* document = &_document->super;
    const int index = at.page;
    try {
      Page loaded(c, call(c, [&] { return fz_load_page(c, document, index); }));
      fz_page* p = loaded.get();
      cached.links = LinkList(c, call(c, [&] { return fz_load_links(c, p); }));
    } catch (const MuError&) {
      // Broken link annotations make a page without links.
    }
  }
  for (const fz_link* link = cached.links.get(); link != nullptr; link = link->next) {
    if (link->uri != nullptr && fz_is_point_inside_rect(at.point, link->rect)) return link;
  }
  return nullptr;
}

bool PageText::textAt(const PagePoint& at) {
  fz_stext_page* page = text(at.page);
  if (page == nullptr) return false;
  for (fz_stext_block* block = page->first_block; block != nullptr; block = block->next) {
    // The block's box rules out its lines cheaply; the line boxes then decide, so a gap between
    // two lines is not text.
    if (block->type != FZ_STEXT_BLOCK_TEXT || !fz_is_point_inside_rect(at.point, block->bbox)) continue;
    for (fz_stext_line* line = block->u.t.first_line; line != nullptr; line = line->next) {
      if (fz_is_point_inside_rect(at.point, line->bbox)) return true;
    }
  }
  return false;
}

void TextSelection::start(PageText& text, const PagePoint& at, int clickCount) {
  clear();
  _mode = clickCount >= 3 ? FZ_SELECT_LINES : clickCount == 2 ? FZ_SELECT_WORDS : FZ_SELECT_CHARS;
  _anchor = at;
  snap(text, at);
  // snap() writes only the focus, so the snapped extent is copied to both anchor ends here, before
  // any drag moves the focus away.
  _anchor = _focusStart;
  _anchorEnd = _focusEnd;
}

void TextSelection::extend(PageText& text, const PagePoint& at) {
  if (active() && at.page >= 0) snap(text, at);
}

void TextSelection::snap(PageText& text, const PagePoint& at) {
  // Set first so that the early returns, for character mode or a page without text, leave the bare
  // point as the focus.
  _focusStart = _focusEnd = at;
  if (_mode == FZ_SELECT_CHARS) return;
  fz_stext_page* page = text.text(at.page);
  if (page == nullptr) return;
  fz_point a = at.point, b = at.point;
  const int mode = _mode;
  fz_context* ctx = text.context();
  call(ctx, [&] { fz_snap_selection(ctx, page, &a, &b, mode); });
  _focusStart.point = a;
  _focusEnd.point = b;
}

void TextSelection::selectAll(PageText& text) {
  clear();
  if (text.pageCount() == 0) return;
  _mode = FZ_SELECT_CHARS;
  // Corners far outside the first and last page cover everything between them without loading any
  // text.
  _anchor = _anchorEnd = {0, fz_make_point(-1e6f, -1e6f)};
  _focusStart = _focusEnd = {text.pageCount() - 1, fz_make_point(1e6f, 1e6f)};
}

std::vector<TextSelection::Span> TextSelection::spans(PageText& text) const {
  std::vector<Span> out;
  if (!active()) return out;
  // Keeps the pressed unit selected in both directions. With a pressed word spanning x 50 to 80
  // and a drag back to one spanning 10 to 30, the range runs from focus start 10 to anchor end 80,
  // not to 50.
  const bool backwards = before(_focusStart, _anchor);
  const PagePoint& first = backwards ? _focusStart : _anchor;
  const PagePoint& last = backwards ? _anchorEnd : _focusEnd;
  // A click that went nowhere selects nothing.
  if (_mode == FZ_SELECT_CHARS && first.page == last.page && first.point.x == last.point.x &&
      first.point.y == last.point.y) {
    return out;
  }
  for (int page = std::max(first.page, 0); page <= last.page && page < text.pageCount(); ++page) {
    // Pages inside the selection are taken whole: from far before their first character to far
    // after their last.
    Span span{page, fz_make_point(-1e6f, -1e6f), fz_make_point(1e6f, 1e6f)};
    // For a selection from page 2 to page 4, page 2 gets only its start point, page 4 only its end
    // point, and page 3 keeps both far corners.
    if (page == first.page) span.a = first.point;
    if (page == last.page) span.b = last.point;
    out.push_back(span);
  }
  return out;
}

std::string TextSelection::copy(PageText& text) const {
  std::string out;
  fz_context* ctx = text.context();
  for (const Span& span : spans(text)) {
    fz_stext_page* page = text.text(span.page);
    if (page == nullptr) continue;
    char* copied = call(ctx, [&] { return fz_copy_selection(ctx, page, span.a, span.b, 0); });
    std::string part = copied != nullptr ? copied : "";
    fz_free(ctx, copied);
    if (part.empty()) continue;
    // Puts pages on separate lines without doubling a break the previous page already ended with.
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += part;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::map<int, std::vector<fz_quad>> TextSelection::quads(PageText& text,
                                                        const std::function<bool(int)>& wanted) const {
  std::map<int, std::vector<fz_quad>> out;
  fz_context* ctx = text.context();
  std::vector<fz_quad> buffer(kMaxQuadsPerPage);
  fz_quad* quads = buffer.data();
  for (const Span& span : spans(text)) {
    // Asked before text(), so unwanted pages are neither loaded nor push others out of the cache.
    if (wanted && !wanted(span.page)) continue;
    fz_stext_page* page = text.text(span.page);
    if (page == nullptr) continue;
    const int count = call(ctx, [&] { return fz_highlight_selection(ctx, page, span.a, span.b, quads, kMaxQuadsPerPage); });
    // The buffer is reused for the next page, so the quads are copied out; a page with none gets
    // no key in the map.
    if (count > 0) out[span.page].assign(quads, quads + count);
  }
  return out;
}

}  // namespace orvane

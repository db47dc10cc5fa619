// The editable text blocks of a document's pages ("CONTENT" text items): a page's text is cut into
// paragraphs on first use, each with a positive id that stays while the document is open; the
// paragraph requests edit them, and frames show a changed block drawn anew with the page's own
// glyphs of it hidden. A page's changed blocks are written into its content on request.
#pragma once

#include "connection.h"
#include "content_fonts.h"
#include "mupdf.h"
#include "paragraph.h"
#include "style_table.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvane {

// Display-space points as keys, a sixteenth of a point apart.
uint64_t glyphKey(fz_point p);

// Glyph keys, with the box around them: most glyphs of a page lie far from an edited block's
// and are turned away without a look-up.
class GlyphKeys {
 public:
  void insert(uint64_t key);
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }
  bool empty() const { return _keys.empty(); }
  size_t size() const { return _keys.size(); }
  // The key at or next to a display-space point.
  std::optional<uint64_t> near(fz_point at) const;

 private:
  std::unordered_set<uint64_t> _keys;
  int64_t _x0 = 0, _y0 = 0, _x1 = -1, _y1 = -1;
};

class ContentBlocks {
 public:
  ContentBlocks(fz_context* ctx, StyleTable& styles);
  ~ContentBlocks();
  ContentBlocks(const ContentBlocks&) = delete;
  ContentBlocks& operator=(const ContentBlocks&) = delete;

  FontBook& fonts() { return *_fonts; }
  // A new item id of the pages' content, shared with their images.
  int64_t newId() { return _nextId++; }
  // The pages by index, known by stable ids, with their displayed boxes. Blocks of pages that stay
  // keep their ids and edits.
  void setDocument(pdf_document* document, const std::vector<int64_t>& pageIds, std::vector<fz_rect> bounds);

  // "/Load": the page's text items; with an id, that one.
  Json load(int page);
  Json loadOne(int page, int64_t id);
  // A new block from "codes" in "beginningStyle", flowing into "rect" (or from "topLeft").
  Json insert(int page, const Json& props);
  // Moves or resizes ("rect"); the paragraph reply. Text is restyled through "/Edit" UPDATE.
  Json update(int page, int64_t id, const Json& props);
  void remove(int page, int64_t id);
  void undelete(int page, int64_t id);
  // A copy of block `id` of `source`'s page `sourcePage` (this document's or another's, read under
  // its lock) as a new block on `page`, its top-left corner at `topLeft` (page units) and as wide
  // as the original. Answers the new block's id.
  int64_t paste(int page, fz_point topLeft, const ContentBlocks& source, int sourcePage, int64_t id);

  // The paragraph requests; each answers its reply's payload.
  Json loadData(int page, int64_t id);
  Json edit(int page, int64_t id, const Json& command);
  Json endEdit(int page, int64_t id);
  void startResize(int page, int64_t id);
  Json endResize(int page, int64_t id);
  Json undo(int page, int64_t id, bool redo);

  // Writes the page's changed blocks into its content ("/ShallowSave"); throws RequestError, with
  // the page as it was, when some text cannot be written. False when nothing needed writing.
  bool writePage(int page);
  // The pages whose content does not show their blocks as they are.
  std::vector<int> unwrittenPages() const;

  // Draws a page with its changed blocks in place of their page glyphs; false when it has none.
  bool draw(int page, fz_display_list* original, fz_device* device, fz_matrix ctm, fz_rect scissor, fz_cookie* cookie);
  // The pages drawn differently since the last call, and those changed for the first time.
  std::vector<int> takeRedrawnPages();
  std::vector<int> takeNewlyChangedPages();

  // The page units of a display-space point and back.
  double unitsX(int page, double x) const;
  double unitsY(int page, double y) const;
  double pointsX(int page, double x) const;
  double pointsY(int page, double y) const;

  struct Block {
    int64_t id = 0;
    std::unique_ptr<Paragraph> para;
    // Where the page draws this block's own glyphs (display space, quantized).
    std::vector<uint64_t> pageGlyphs;
    bool inserted = false;
    bool deleted = false;
    DisplayList drawn;  // its glyphs as they are now, display space
    bool drawnValid = false;
  };

 private:
  struct PageBlocks {
    bool loaded = false;
    std::vector<Block> blocks;
    DisplayList filtered;  // the page's list without the glyphs of changed blocks
    bool filteredValid = false;
    fz_display_list* filteredFrom = nullptr;  // the page's list it was made from
  };
  PageBlocks& blocksOf(int page);
  Block& blockOf(int page, int64_t id);
  // A block that is not deleted on a page whose blocks were read; null otherwise.
  const Block* shownBlock(int page, int64_t id) const;
  // A new block of `para` on the page.
  Block& addBlock(int page, std::unique_ptr<Paragraph> para);
  void extract(int page, PageBlocks& into);
  Json item(int page, const Block& block) const;
  Json paragraphReply(const Block& block, int deleteStart, int deleteEnd, int insertStart, int insertEnd, bool full) const;
  Json rectOf(const Block& block) const;
  ParaBox boxOf(const Json& rect) const;
  // After a block changed: its drawing, its page's filter and the changed pages are brought up to date.
  void changed(int page, Block& block, bool wasHidden);
  // Whether the page's content differs from the block: the page's glyphs of it are hidden.
  bool hidden(const Block& block) const {
    return block.deleted ? !block.pageGlyphs.empty() : !block.para->original();
  }
  // Whether it is drawn from its layout over the page.
  bool drawnAnew(const Block& block) const { return !block.deleted && !block.para->original(); }
  DisplayList drawBlock(int page, const Block& block);
  // Each glyph of a block where its layout puts it: its origin in display space (points).
  struct PlacedGlyph {
    const ParaGlyph* glyph;
    const TextStyle* style;
    fz_point origin;
    int line;
  };
  void placeGlyphs(int page, const Block& block, const std::function<void(const PlacedGlyph&)>& place) const;
  DisplayList filterPage(fz_display_list* original, const GlyphKeys& hide);

  fz_context* _ctx;
  StyleTable& _styles;
  std::unique_ptr<FontBook> _fonts;
  pdf_document* _document = nullptr;
  std::vector<int64_t> _pageIds;
  std::vector<fz_rect> _bounds;
  std::map<int64_t, PageBlocks> _pages;  // by page id
  int64_t _nextId = 1;
  std::set<int> _redrawn;
  std::set<int64_t> _changedPages;  // page ids that differ from their content
  std::vector<int> _newlyChanged;
};

// A glyph the page draws, by where its origin lies in display space.
struct PageGlyph {
  fz_font* font = nullptr;  // alive while the page is loaded
  int gid = -1;
  // Drawn for one character; a ligature's glyph stands for several.
  bool single = true;
};
using PageGlyphs = std::unordered_map<uint64_t, PageGlyph>;
// A device that passes everything on to `target` and records into `into` where each glyph is
// drawn, so that one run of a page's content both reads its text and finds its glyphs. MuPDF's
// errors are thrown as its own.
fz_device* newGlyphTracer(fz_context* ctx, fz_device* target, PageGlyphs* into);

}  // namespace orvane

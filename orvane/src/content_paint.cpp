// How changed text blocks reach the frames: the page's glyphs are found by where they are drawn,
// a page's display list is copied without the glyphs of its changed blocks, and each changed block
// is drawn anew from its layout.
#include "content_blocks.h"

#include "layout.h"
#include "page_text.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace orvane {

namespace {

// Records where each glyph of `text` is drawn.
void traceGlyphs(fz_context* ctx, PageGlyphs& glyphs, const fz_text* text, fz_matrix ctm) {
  // A C++ exception must not unwind through MuPDF's C frames, from which the device callbacks are
  // called, so a failed allocation in the map is only noted here and raised as a MuPDF error after
  // the handler.
  bool failed = false;
  try {
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
      for (int i = 0; i < span->len; ++i) {
        const fz_text_item& item = span->items[i];
        // A negative glyph id marks a further character of the glyph before it, such as the "i" of
        // an "fi" ligature. Nothing is drawn for it, so it gets no entry.
        if (item.gid < 0) continue;
        // False when the next item continues this glyph, that is when one glyph stands for several
        // characters. The look-ahead ends with the span.
        const bool single = !(i + 1 < span->len && span->items[i + 1].gid < 0);
        const fz_point at = fz_transform_point(fz_make_point(item.x, item.y), ctm);
        // Keyed by the origin after `ctm`. Of two glyphs drawn at the same key, as when text is
        // painted twice to look bold, the later one stays.
        glyphs.insert_or_assign(glyphKey(at), PageGlyph{span->font, item.gid, single});
      }
    }
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  // Thrown outside the handler, so that no C++ object is alive across MuPDF's longjmp.
  if (failed) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory tracing glyphs");
}

// Copies everything to `target` except the glyphs whose origins are in `hide`, when given, and
// records the glyphs it passes on in `traced`, when given.
struct GlyphHider {
  // Must stay the first member: MuPDF hands the callbacks a `fz_device*`, and hiderOf() casts that
  // same address back to the whole struct.
  fz_device super;
  // Borrowed, like the two pointers below: nothing here keeps or drops them, so all three must
  // outlive the device.
  fz_device* target;
  const GlyphKeys* hide;
  PageGlyphs* traced;
};

GlyphHider* hiderOf(fz_device* dev) { return reinterpret_cast<GlyphHider*>(dev); }
fz_device* targetOf(fz_device* dev) { return hiderOf(dev)->target; }

void traceText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  if (PageGlyphs* traced = hiderOf(dev)->traced) traceGlyphs(ctx, *traced, text, ctm);
}

// A match may be one key step off in x or y, since near() also looks at the neighbouring keys.
bool isHidden(const GlyphKeys& hide, fz_point at) { return hide.near(at).has_value(); }

// The text without its hidden glyphs, or null when none of them is hidden.
fz_text* withoutHidden(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  // Works in two passes: the first only looks for a hit, so that text with nothing to hide costs
  // no allocation and the caller can pass the original on. Only after a hit does the second build
  // a copy, which the caller then owns and must drop. When all glyphs are hidden the result is an
  // empty text object, not null.
  const GlyphKeys* hidden = hiderOf(dev)->hide;
  if (hidden == nullptr || hidden->empty()) return nullptr;
  const auto& hide = *hidden;
  bool any = false;
  for (const fz_text_span* span = text->head; span != nullptr && !any; span = span->next) {
    for (int i = 0; i < span->len && !any; ++i) {
      any = isHidden(hide, fz_transform_point(fz_make_point(span->items[i].x, span->items[i].y), ctm));
    }
  }
  if (!any) return nullptr;
  // Made before the try block: if this throws, there is nothing to drop yet.
  fz_text* kept = fz_new_text(ctx);
  fz_try(ctx) {
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
      // Holds from one glyph to the items that continue it, and starts afresh with each span.
      bool dropping = false;
      for (int i = 0; i < span->len; ++i) {
        const fz_text_item& item = span->items[i];
        // The characters after a ligature's glyph go with it.
        if (item.gid >= 0) dropping = isHidden(hide, fz_transform_point(fz_make_point(item.x, item.y), ctm));
        if (dropping) continue;
        // The span's matrix carries the size and slant shared by its items, while each item has
        // its own position. fz_show_glyph takes both in one matrix, so the position goes into e
        // and f.
        fz_matrix trm = span->trm;
        trm.e = item.x;
        trm.f = item.y;
        fz_show_glyph(ctx, kept, span->font, trm, item.gid, item.ucs, span->wmode, span->bidi_level,
                      static_cast<fz_bidi_direction>(span->markup_dir), static_cast<fz_text_language>(span->language));
      }
    }
  }
  fz_catch(ctx) {
    fz_drop_text(ctx, kept);
    fz_rethrow(ctx);
  }
  return kept;
}

// Tracing comes before drawing and sees the text as it is passed on, so hidden glyphs are not
// recorded. With no hidden glyph the original object goes to the target untouched.
void hideFillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                  const float* color, float alpha, fz_color_params params) {
  fz_text* kept = withoutHidden(ctx, dev, text, ctm);
  if (kept == nullptr) {
    traceText(ctx, dev, text, ctm);
    return fz_fill_text(ctx, targetOf(dev), text, ctm, cs, color, alpha, params);
  }
  fz_try(ctx) {
    traceText(ctx, dev, kept, ctm);
    fz_fill_text(ctx, targetOf(dev), kept, ctm, cs, color, alpha, params);
  }
  // Runs on success and on failure alike, so the copy is dropped before an error travels on.
  fz_always(ctx) { fz_drop_text(ctx, kept); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void hideStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                    fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
  fz_text* kept = withoutHidden(ctx, dev, text, ctm);
  if (kept == nullptr) {
    traceText(ctx, dev, text, ctm);
    return fz_stroke_text(ctx, targetOf(dev), text, stroke, ctm, cs, color, alpha, params);
  }
  fz_try(ctx) {
    traceText(ctx, dev, kept, ctm);
    fz_stroke_text(ctx, targetOf(dev), kept, stroke, ctm, cs, color, alpha, params);
  }
  fz_always(ctx) { fz_drop_text(ctx, kept); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// MuPDF skips an operation whose callback is null without an error, so one left out here would
// vanish from the copy. Clips, masks, groups and tiles are forwarded with both their begin and end
// calls, which keeps the target's nesting balanced.
void hideDevice(GlyphHider* d) {
  // The target's wishes, such as leaving images undecoded, hold for what runs through it.
  d->super.hints = d->target->hints;
  d->super.fill_path = [](fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                          fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
    fz_fill_path(ctx, targetOf(dev), path, evenOdd, ctm, cs, color, alpha, params);
  };
  d->super.stroke_path = [](fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                            fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
    fz_stroke_path(ctx, targetOf(dev), path, stroke, ctm, cs, color, alpha, params);
  };
  d->super.clip_path = [](fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                          fz_rect scissor) { fz_clip_path(ctx, targetOf(dev), path, evenOdd, ctm, scissor); };
  d->super.clip_stroke_path = [](fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                                 fz_matrix ctm, fz_rect scissor) {
    fz_clip_stroke_path(ctx, targetOf(dev), path, stroke, ctm, scissor);
  };
  d->super.fill_text = hideFillText;
  d->super.stroke_text = hideStrokeText;
  // Text used as a clip is traced but passed on whole; `hide` is consulted for filled and stroked
  // text only.
  d->super.clip_text = [](fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
    traceText(ctx, dev, text, ctm);
    fz_clip_text(ctx, targetOf(dev), text, ctm, scissor);
  };
  d->super.clip_stroke_text = [](fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                                 fz_matrix ctm, fz_rect scissor) {
    traceText(ctx, dev, text, ctm);
    fz_clip_stroke_text(ctx, targetOf(dev), text, stroke, ctm, scissor);
  };
  d->super.ignore_text = [](fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    traceText(ctx, dev, text, ctm);
    fz_ignore_text(ctx, targetOf(dev), text, ctm);
  };
  d->super.fill_shade = [](fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                           fz_color_params params) { fz_fill_shade(ctx, targetOf(dev), shade, ctm, alpha, params); };
  d->super.fill_image = [](fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                           fz_color_params params) { fz_fill_image(ctx, targetOf(dev), image, ctm, alpha, params); };
  d->super.fill_image_mask = [](fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                                const float* color, float alpha, fz_color_params params) {
    fz_fill_image_mask(ctx, targetOf(dev), image, ctm, cs, color, alpha, params);
  };
  d->super.clip_image_mask = [](fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
    fz_clip_image_mask(ctx, targetOf(dev), image, ctm, scissor);
  };
  d->super.pop_clip = [](fz_context* ctx, fz_device* dev) { fz_pop_clip(ctx, targetOf(dev)); };
  d->super.begin_mask = [](fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
                           const float* bc, fz_color_params params) {
    fz_begin_mask(ctx, targetOf(dev), area, luminosity, cs, bc, params);
  };
  d->super.end_mask = [](fz_context* ctx, fz_device* dev) { fz_end_mask(ctx, targetOf(dev)); };
  d->super.begin_group = [](fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated,
                            int knockout, int blendmode, float alpha) {
    fz_begin_group(ctx, targetOf(dev), area, cs, isolated, knockout, blendmode, alpha);
  };
  d->super.end_group = [](fz_context* ctx, fz_device* dev) { fz_end_group(ctx, targetOf(dev)); };
  d->super.begin_tile = [](fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep,
                           fz_matrix ctm, int id) {
    // The target's answer has to go back to the caller: a nonzero value says that it already holds
    // this tile, and the tile's content is then not sent again.
    return fz_begin_tile_id(ctx, targetOf(dev), area, view, xstep, ystep, ctm, id);
  };
  d->super.end_tile = [](fz_context* ctx, fz_device* dev) { fz_end_tile(ctx, targetOf(dev)); };
  d->super.render_flags = [](fz_context* ctx, fz_device* dev, int set, int clear) {
    fz_render_flags(ctx, targetOf(dev), set, clear);
  };
  d->super.set_default_colorspaces = [](fz_context* ctx, fz_device* dev, fz_default_colorspaces* spaces) {
    fz_set_default_colorspaces(ctx, targetOf(dev), spaces);
  };
  d->super.begin_layer = [](fz_context* ctx, fz_device* dev, const char* name) {
    fz_begin_layer(ctx, targetOf(dev), name);
  };
  d->super.end_layer = [](fz_context* ctx, fz_device* dev) { fz_end_layer(ctx, targetOf(dev)); };
}

fz_device* newHider(fz_context* ctx, fz_device* target, const GlyphKeys* hide, PageGlyphs* traced) {
  auto* d = fz_new_derived_device(ctx, GlyphHider);
  // Set before hideDevice() is called, which reads the target's hints.
  d->target = target;
  d->hide = hide;
  d->traced = traced;
  hideDevice(d);
  return &d->super;
}

void dropTextObject(fz_context* ctx, fz_text* text) { fz_drop_text(ctx, text); }
using TextObject = Handle<fz_text, dropTextObject>;

}  // namespace

// Rounds to sixteenths of a unit and packs x into the upper and y into the lower 32 bits. For
// (10.03, 20.5) the rounded values are 160 and 328. A negative y is masked to its low half, so
// that its sign bits do not disturb x: -0.5 becomes -8, stored as 0xfffffff8.
uint64_t glyphKey(fz_point p) {
  const auto x = static_cast<int64_t>(std::lround(p.x * 16.0)), y = static_cast<int64_t>(std::lround(p.y * 16.0));
  return (static_cast<uint64_t>(x) << 32) ^ (static_cast<uint64_t>(y) & 0xffffffffu);
}

void GlyphKeys::insert(uint64_t key) {
  // Going through int32_t brings the sign back, so 0xfffffff8 reads as -8 again.
  const int64_t x = static_cast<int32_t>(key >> 32), y = static_cast<int32_t>(key & 0xffffffffu);
  // The bounds mean nothing while the set is empty, so the first key sets both ends. They are kept
  // in sixteenths, like the keys, and near() relies on them covering each key.
  if (_keys.empty()) {
    _x0 = _x1 = x;
    _y0 = _y1 = y;
  } else {
    _x0 = std::min(_x0, x), _x1 = std::max(_x1, x);
    _y0 = std::min(_y0, y), _y1 = std::max(_y1, y);
  }
  _keys.insert(key);
}

// Looks up the nine keys around `at`, after a cheap test against the bounds that spares most
// glyphs of a page the lookups. With a key at x = 160, a glyph at 10.09 (161.44 sixteenths) is
// found through dx = -1, which rounds to 160, while one at 10.15 (162.4) already fails the bounds.
// When several keys are in reach, the one with the smallest x, then the smallest y, is returned.
std::optional<uint64_t> GlyphKeys::near(fz_point at) const {
  if (_keys.empty()) return std::nullopt;
  // Two sixteenths of margin: the neighbours below are a sixteenth away, give or take a rounding.
  const double x = at.x * 16.0, y = at.y * 16.0;
  // Written as a negated "inside" test so that a NaN coordinate, for which every comparison is
  // false, is turned away here and never reaches the rounding.
  if (!(x >= _x0 - 2.0 && x <= _x1 + 2.0 && y >= _y0 - 2.0 && y <= _y1 + 2.0)) return std::nullopt;
  // Both sides compute the origin the same way, but a neighbouring key catches a rounding apart.
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      const uint64_t key = glyphKey(fz_make_point(at.x + dx / 16.0f, at.y + dy / 16.0f));
      if (_keys.count(key) != 0) return key;
    }
  }
  return std::nullopt;
}

fz_device* newGlyphTracer(fz_context* ctx, fz_device* target, PageGlyphs* into) {
  // Without a `hide` set withoutHidden() returns null each time, so all text reaches `target`
  // unchanged and is recorded in `into`.
  return newHider(ctx, target, nullptr, into);
}

DisplayList ContentBlocks::filterPage(fz_display_list* original, const GlyphKeys& hide) {
  fz_context* c = _ctx;
  const GlyphKeys* hidden = &hide;
  // Takes over the original's bounds, so the copy can stand in for it.
  DisplayList list(c, call(c, [&] { return fz_new_display_list(c, fz_bound_display_list(c, original)); }));
  fz_display_list* into = list.get();
  Device writer(c, call(c, [&] { return fz_new_list_device(c, into); }));
  fz_device* target = writer.get();
  Device hider(c, call(c, [&] { return newHider(c, target, hidden, nullptr); }));
  fz_device* dev = hider.get();
  // Identity and an infinite area keep the copy in the original's coordinates and leave nothing
  // out. The hidden keys are compared in those same coordinates. There is no cookie, so the run
  // cannot be aborted into a partial list that would then be cached.
  call(c, [&] { fz_run_display_list(c, original, dev, fz_identity, fz_infinite_rect, nullptr); });
  // The hider forwards to the writer, so it is closed first; the list is complete once the writer
  // is closed too.
  hider.close();
  writer.close();
  return list;
}

// Walks the lines from the top of the paragraph and hands each glyph to `place` with its style,
// its origin on the page and its line number, counted from 0. Spaces and glyphs without a shape
// are passed too; the callback decides what to skip.
void ContentBlocks::placeGlyphs(int page, const Block& block, const std::function<void(const PlacedGlyph&)>& place) const {
  const Paragraph& para = *block.para;
  const std::vector<ParaGlyph>& glyphs = para.glyphs();
  double top = para.rect().top;
  int index = 0;
  for (const ParaLine& line : para.lines()) {
    // With a top of 100, an ascent of 10, a height of 12 and a leading of 2, the first baseline is
    // at 110 and the next, with the same ascent, at 124, before conversion to page points.
    const float baseline = static_cast<float>(pointsY(page, top + line.ascent));
    double x = para.rect().left + line.left;
    // `end` is exclusive, and the second test keeps a line that reaches past the glyphs from
    // reading beyond them.
    for (int j = line.start; j < line.end && j < static_cast<int>(glyphs.size()); ++j) {
      place({&glyphs[j], _styles.at(glyphs[j].style), fz_make_point(static_cast<float>(pointsX(page, x)), baseline), index});
      // Summed in layout units and in double precision; only the origin handed out is converted
      // and narrowed to float.
      x += glyphs[j].advance;
    }
    top += line.height + line.leading;
    ++index;
  }
}

// The list is in page points and knows nothing of the frame's zoom, so draw() can run the same one
// under any `ctm`.
DisplayList ContentBlocks::drawBlock(int page, const Block& block) {
  fz_context* c = _ctx;
  const Paragraph& para = *block.para;
  const fz_rect area = fz_make_rect(static_cast<float>(pointsX(page, para.rect().left)),
                                    static_cast<float>(pointsY(page, para.rect().top)),
                                    static_cast<float>(pointsX(page, para.rect().right)),
                                    static_cast<float>(pointsY(page, para.rect().bottom)));
  DisplayList list(c, call(c, [&] { return fz_new_display_list(c, area); }));
  fz_display_list* into = list.get();
  Device writer(c, call(c, [&] { return fz_new_list_device(c, into); }));
  fz_device* dev = writer.get();

  // Glyphs of one line and colour go out as one text object: a band of the frame that misses the
  // line skips it whole.
  TextObject run;
  uint32_t runColour = 0;
  int runLine = -1;
  auto flush = [&] {
    if (!run) return;
    // The colour is packed as alpha, red, green, blue from the top byte down: 0x80ff0000 gives red
    // 1, green and blue 0, and an alpha of 128/255, about 0.5.
    const float rgb[3] = {((runColour >> 16) & 0xff) / 255.0f, ((runColour >> 8) & 0xff) / 255.0f,
                          (runColour & 0xff) / 255.0f};
    const float alpha = (runColour >> 24) / 255.0f;
    fz_text* text = run.get();
    call(c, [&] { fz_fill_text(c, dev, text, fz_identity, fz_device_rgb(c), rgb, alpha, fz_default_color_params); });
    // Leaves `run` empty, which makes the next glyph start a new text object and a second flush do
    // nothing.
    run.reset();
  };

  placeGlyphs(page, block, [&](const PlacedGlyph& placed) {
    const ParaGlyph& g = *placed.glyph;
    fz_font* font = _fonts->font(g.font);
    const TextStyle* look = placed.style;
    // Skipped glyphs leave their gap, since placeGlyphs() has already counted their advance, and
    // they do not end the current run.
    if (font == nullptr || g.gid <= 0 || look == nullptr || g.code == u' ') return;
    if (run && (look->fillColor != runColour || placed.line != runLine)) flush();
    if (!run) {
      run = TextObject(c, call(c, [&] { return fz_new_text(c); }));
      runColour = look->fillColor;
      runLine = placed.line;
    }
    const float size = static_cast<float>(look->fontSize);
    // Glyph outlines have y going up while the page's y goes down, hence the negative vertical
    // scale; without it the letters would stand on their heads.
    const fz_matrix trm = fz_make_matrix(size, 0, 0, -size, placed.origin.x, placed.origin.y);
    fz_text* text = run.get();
    const int gid = g.gid, code = g.code;
    call(c, [&] { fz_show_glyph(c, text, font, trm, gid, code, 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET); });
  });
  // The loop flushes only when a later glyph differs, so the last run is still pending here. It
  // must go out before the writer is closed.
  flush();
  writer.close();
  return list;
}

// Returns false, with nothing sent to `device`, when no block of the page is hidden; the original
// list then still holds good as it is. Otherwise the filtered page is drawn first and the changed
// blocks over it, in the order of the list, so new text lies above the rest of the page's content.
bool ContentBlocks::draw(int page, fz_display_list* original, fz_device* device, fz_matrix ctm, fz_rect scissor,
                         fz_cookie* cookie) {
  if (original == nullptr || page < 0 || static_cast<size_t>(page) >= _pageIds.size()) return false;
  auto it = _pages.find(_pageIds[page]);
  if (it == _pages.end()) return false;
  PageBlocks& blocks = it->second;
  bool any = false;
  for (const Block& block : blocks.blocks) any = any || hidden(block);
  if (!any) return false;
  fz_context* c = _ctx;
  try {
    // The filtered list is kept between frames. It is built again for another original list or
    // once `filteredValid` is cleared, so a change in which blocks are hidden shows only after
    // that flag is reset.
    if (!blocks.filteredValid || blocks.filteredFrom != original) {
      GlyphKeys hide;
      for (const Block& block : blocks.blocks) {
        if (hidden(block)) hide.insert(block.pageGlyphs.begin(), block.pageGlyphs.end());
      }
      blocks.filtered = filterPage(original, hide);
      // Set only after filterPage() has succeeded: if it throws, the flag and the source pointer
      // stay as they were, and the next frame tries again.
      blocks.filteredValid = true;
      blocks.filteredFrom = original;
    }
    fz_display_list* filtered = blocks.filtered.get();
    call(c, [&] { fz_run_display_list(c, filtered, device, ctm, scissor, cookie); });
    for (Block& block : blocks.blocks) {
      // A hidden block that is not drawn anew leaves just its gap in the filtered page.
      if (!drawnAnew(block)) continue;
      // Laid out into a list once and replayed for each later frame or band, until `drawnValid` is
      // cleared.
      if (!block.drawnValid) {
        block.drawn = drawBlock(page, block);
        block.drawnValid = true;
      }
      fz_display_list* drawn = block.drawn.get();
      call(c, [&] { fz_run_display_list(c, drawn, device, ctm, scissor, cookie); });
    }
  } catch (const MuError&) {
    // Passed on as it is, so MuPDF's own error code and message are not replaced by the generic
    // ones below.
    throw;
  } catch (const std::exception& e) {
    // What cannot be drawn anew is left out of this frame rather than failing it.
    throw MuError(FZ_ERROR_GENERIC, e.what());
  }
  return true;
}

}  // namespace orvane

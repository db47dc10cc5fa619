/*
 * Finds the images a page draws and lets them be moved, turned, cropped, replaced, inserted,
 * deleted and exported. A walk sends the page's content through MuPDF's output processor with some
 * operators swapped, which lists the draws in order and can write the content back with a draw
 * replaced. An image's first change turns its draw into a form of its own; later changes rewrite
 * that form and leave the page's content alone. The form's private keys hold matrix, crop and
 * deletion, so a new scan gets the same state back. Items are loaded page by page on first use and
 * kept by page id.
 */
#include "content_images.h"

#include "layout.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>

namespace orvane {

namespace {

using Object = Handle<pdf_obj, pdf_drop_obj>;
using Buffer = Handle<fz_buffer, fz_drop_buffer>;
using Image = Handle<fz_image, fz_drop_image>;
void dropProcessor(fz_context* ctx, pdf_processor* proc) { pdf_drop_processor(ctx, proc); }
using Processor = Handle<pdf_processor, dropProcessor>;

// Bounds coordinates from requests in either direction, before they are narrowed to float.
constexpr double kMaxImageCoordinate = 1e6;
// The number of nested q levels whose matrix and leading are remembered.
constexpr size_t kMaxDepth = 256;

// One image the page's content draws: an image resource, an inline image, or the form of an
// image changed before.
struct ImageDraw {
  // An OwnForm is recognised by its VLImage key, and its object is the form, not the image inside
  // it.
  enum Kind { Resource, Inline, OwnForm } kind = Resource;
  fz_matrix ctm = fz_identity;
  pdf_obj* object = nullptr;  // the image's or the form's object
  fz_image* image = nullptr;  // an inline image, kept
};

// A pass over the page's content through MuPDF's output processor, which writes every operator
// back: the image draws are counted, and those listed are drawn through their forms instead.
struct Walk {
  fz_context* ctx = nullptr;
  pdf_obj* resources = nullptr;
  // Receives the draws in content order; an entry's index is its slot.
  std::vector<ImageDraw>* draws = nullptr;
  // Maps a slot to the resource name and form drawn in its place; null when nothing is replaced.
  const std::map<int, std::pair<std::string, pdf_obj*>>* replace = nullptr;
  std::array<fz_matrix, kMaxDepth> stack{};
  std::array<float, kMaxDepth> leadings{};
  size_t depth = 0;
  fz_matrix ctm = fz_identity;
  // The text line matrix and leading, for writing text positions as absolute ones.
  fz_matrix tlm = fz_identity;
  float leading = 0;
  bool failed = false;
  // The output processor's own operators, which the replacements below call to get the operator
  // written. Those for text are set only when text positions are made absolute.
  decltype(pdf_processor::op_q) q = nullptr;
  decltype(pdf_processor::op_Q) Q = nullptr;
  decltype(pdf_processor::op_cm) cm = nullptr;
  decltype(pdf_processor::op_Do_image) doImage = nullptr;
  decltype(pdf_processor::op_BI) inlineImage = nullptr;
  decltype(pdf_processor::op_Do_form) doForm = nullptr;
  decltype(pdf_processor::op_Tm) Tm = nullptr;
  decltype(pdf_processor::op_Tj) Tj = nullptr;
  decltype(pdf_processor::op_TL) TL = nullptr;
  decltype(pdf_processor::op_Tw) Tw = nullptr;
  decltype(pdf_processor::op_Tc) Tc = nullptr;
  decltype(pdf_processor::op_BT) BT = nullptr;
};
// The replaced operators are plain C callbacks that receive only MuPDF's context and processor, so
// they find their walk here. walkPage sets it for the length of one pass.
thread_local Walk* walking = nullptr;

// Records a draw; true when it is drawn through a form instead.
bool recordDraw(fz_context* ctx, pdf_processor* proc, ImageDraw draw) {
  // Takes over the reference in draw.image: it ends up in the list or is dropped before the error
  // is thrown.
  Walk& w = *walking;
  const int slot = static_cast<int>(w.draws->size());
  try {
    w.draws->push_back(draw);
  } catch (const std::bad_alloc&) {
    // A C++ exception must not pass through MuPDF's C code, so the failure is noted here and
    // raised with fz_throw once the catch block has been left, as fz_throw leaves by a long jump.
    w.failed = true;
  }
  if (w.failed) {
    if (draw.image != nullptr) fz_drop_image(ctx, draw.image);
    fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory reading the page's images");
  }
  if (w.replace == nullptr) return false;
  auto it = w.replace->find(slot);
  if (it == w.replace->end()) return false;
  // Calls the saved operator directly, so the replacement is written without being recorded as a
  // further draw.
  w.doForm(ctx, proc, it->second.first.c_str(), it->second.second, nullptr);
  return true;
}

void walkq(fz_context* ctx, pdf_processor* proc) {
  Walk& w = *walking;
  if (w.depth < kMaxDepth) {
    w.stack[w.depth] = w.ctm;
    w.leadings[w.depth] = w.leading;
  }
  // Levels beyond the array are still counted, so that each Q pairs with its own q and not with an
  // outer one.
  ++w.depth;
  w.q(ctx, proc);
}

void walkQ(fz_context* ctx, pdf_processor* proc) {
  Walk& w = *walking;
  // A Q without a matching q leaves the tracked state alone but is still written out.
  if (w.depth > 0) {
    --w.depth;
    if (w.depth < kMaxDepth) {
      w.ctm = w.stack[w.depth];
      w.leading = w.leadings[w.depth];
    }
  }
  w.Q(ctx, proc);
}

// BT resets the text line matrix, so positions from the previous text object do not carry over.
void walkBT(fz_context* ctx, pdf_processor* proc) {
  walking->tlm = fz_identity;
  walking->BT(ctx, proc);
}

// Adds the offset to the line matrix and writes the result as a full Tm. After BT, "10 700 Td"
// becomes "1 0 0 1 10 700 Tm", and a following "0 -14 Td" becomes "1 0 0 1 10 686 Tm".
void moveLine(fz_context* ctx, pdf_processor* proc, float tx, float ty) {
  Walk& w = *walking;
  w.tlm = fz_pre_translate(w.tlm, tx, ty);
  w.Tm(ctx, proc, w.tlm.a, w.tlm.b, w.tlm.c, w.tlm.d, w.tlm.e, w.tlm.f);
}

// The leading is tracked as well as written, because T* and the quote operators move by it.
void walkTL(fz_context* ctx, pdf_processor* proc, float leading) {
  walking->leading = leading;
  walking->TL(ctx, proc, leading);
}
void walkTd(fz_context* ctx, pdf_processor* proc, float tx, float ty) { moveLine(ctx, proc, tx, ty); }
// TD also sets the leading to -ty: "0 -14 TD" makes it 14, so a later T* moves down by 14. The TL
// has to be written too, since the Tm that replaces the move sets no leading.
void walkTD(fz_context* ctx, pdf_processor* proc, float tx, float ty) {
  walkTL(ctx, proc, -ty);
  moveLine(ctx, proc, tx, ty);
}
void walkTstar(fz_context* ctx, pdf_processor* proc) { moveLine(ctx, proc, 0, -walking->leading); }
void walkTm(fz_context* ctx, pdf_processor* proc, float a, float b, float c, float d, float e, float f) {
  walking->tlm = fz_make_matrix(a, b, c, d, e, f);
  walking->Tm(ctx, proc, a, b, c, d, e, f);
}
// The quote operator is a move to the next line followed by showing the string; it is written as
// those two steps, Tm and Tj.
void walkSquote(fz_context* ctx, pdf_processor* proc, char* str, size_t len) {
  walkTstar(ctx, proc);
  walking->Tj(ctx, proc, str, len);
}
// Word and character spacing must be set before the string is shown, and both stay in force
// afterwards, so they are written as Tw and Tc.
void walkDquote(fz_context* ctx, pdf_processor* proc, float aw, float ac, char* str, size_t len) {
  walking->Tw(ctx, proc, aw);
  walking->Tc(ctx, proc, ac);
  walkSquote(ctx, proc, str, len);
}

void walkcm(fz_context* ctx, pdf_processor* proc, float a, float b, float c, float d, float e, float f) {
  Walk& w = *walking;
  // The new matrix goes on the left: it applies first, then the transformation that was in force.
  w.ctm = fz_concat(fz_make_matrix(a, b, c, d, e, f), w.ctm);
  w.cm(ctx, proc, a, b, c, d, e, f);
}

void walkDoImage(fz_context* ctx, pdf_processor* proc, const char* name, fz_image* image) {
  Walk& w = *walking;
  // The callback receives a name and a loaded image, but changing the image later needs its PDF
  // object, so that is looked up in the page's resources. The pointer is borrowed; scan takes a
  // reference.
  pdf_obj* object = pdf_dict_gets(ctx, pdf_dict_get(ctx, w.resources, PDF_NAME(XObject)), name);
  if (!recordDraw(ctx, proc, {ImageDraw::Resource, w.ctm, object, nullptr})) w.doImage(ctx, proc, name, image);
}

void walkInlineImage(fz_context* ctx, pdf_processor* proc, fz_image* image, const char* colorspace) {
  Walk& w = *walking;
  // An inline image has no object in the document to come back to, so the draw keeps a reference
  // to the loaded image beyond this callback.
  if (!recordDraw(ctx, proc, {ImageDraw::Inline, w.ctm, nullptr, fz_keep_image(ctx, image)})) {
    w.inlineImage(ctx, proc, image, colorspace);
  }
}

void walkDoForm(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form, pdf_obj* resources) {
  Walk& w = *walking;
  // Forms without the key belong to the page: they are written through and take no slot, as do
  // images drawn inside them.
  if (pdf_dict_gets(ctx, form, "VLImage") != nullptr) {
    if (recordDraw(ctx, proc, {ImageDraw::OwnForm, w.ctm, form, nullptr})) return;
  }
  w.doForm(ctx, proc, name, form, resources);
}

// Runs the page's content through the walk; answers the content written back.
Buffer walkPage(fz_context* ctx, pdf_document* doc, pdf_obj* page, std::vector<ImageDraw>& draws,
                const std::map<int, std::pair<std::string, pdf_obj*>>* replace, bool absoluteText = false) {
  // The content is written into this buffer while it is read; the page itself is not touched, so a
  // failure in the middle leaves it as it was.
  Buffer buffer(ctx, call(ctx, [&] { return fz_new_buffer(ctx, 1024); }));
  fz_buffer* bytes = buffer.get();
  Processor processor(ctx, call(ctx, [&] { return pdf_new_buffer_processor(ctx, bytes, 0); }));
  pdf_processor* out = processor.get();
  Walk walk;
  walk.ctx = ctx;
  walk.draws = &draws;
  walk.replace = replace;
  // The originals must be saved before the replacements go in, or each replacement would end up
  // calling itself.
  walk.q = out->op_q;
  walk.Q = out->op_Q;
  walk.cm = out->op_cm;
  walk.doImage = out->op_Do_image;
  walk.inlineImage = out->op_BI;
  walk.doForm = out->op_Do_form;
  out->op_q = walkq;
  out->op_Q = walkQ;
  out->op_cm = walkcm;
  out->op_Do_image = walkDoImage;
  out->op_BI = walkInlineImage;
  out->op_Do_form = walkDoForm;
  // Passes that deal with images only leave the text operators as the processor has them.
  if (absoluteText) {
    walk.Tm = out->op_Tm;
    walk.Tj = out->op_Tj;
    walk.TL = out->op_TL;
    walk.Tw = out->op_Tw;
    walk.Tc = out->op_Tc;
    walk.BT = out->op_BT;
    out->op_BT = walkBT;
    out->op_TL = walkTL;
    out->op_Td = walkTd;
    out->op_TD = walkTD;
    out->op_Tstar = walkTstar;
    out->op_Tm = walkTm;
    out->op_squote = walkSquote;
    out->op_dquote = walkDquote;
  }
  // Puts back the previous walk on every way out, exceptions included, so that the pointer does
  // not outlive the local Walk.
  struct Guard {
    Walk* before;
    ~Guard() { walking = before; }
  } guard{walking};
  walking = &walk;
  call(ctx, [&] {
    walk.resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
    pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    // A page without contents gives no draws and an empty result.
    if (contents != nullptr) pdf_process_contents(ctx, out, doc, walk.resources, contents, nullptr);
    pdf_close_processor(ctx, out);
  });
  return buffer;
}

// Clears each pointer after dropping it, so a second call does nothing; images that scan has moved
// into items are null already and are skipped.
void dropDraws(fz_context* ctx, std::vector<ImageDraw>& draws) {
  for (ImageDraw& d : draws) {
    if (d.image != nullptr) fz_drop_image(ctx, d.image);
    d.image = nullptr;
  }
}

// PDF draws every image into this square, so a matrix alone tells its place, size and turn.
fz_rect unitSquare() { return fz_make_rect(0, 0, 1, 1); }

// Gives nothing for a value that is not a number, not finite or beyond the limit. The caller
// checks the array's length first.
std::optional<double> numberAt(const Json& array, size_t i) {
  if (!array[i].is_number()) return std::nullopt;
  const double v = array[i].get<double>();
  if (!std::isfinite(v) || std::abs(v) > kMaxImageCoordinate) return std::nullopt;
  return v;
}

std::string matrixText(fz_matrix m) {
  char text[200];
  // PDF numbers have no exponent notation, so the fixed format is needed for very small and large
  // values.
  std::snprintf(text, sizeof text, "%.6f %.6f %.6f %.6f %.6f %.6f", m.a, m.b, m.c, m.d, m.e, m.f);
  return text;
}

// A new form of an image of its own, empty until it is written.
pdf_obj* newImageForm(fz_context* c, pdf_document* doc) {
  pdf_obj* dict = pdf_new_dict(c, doc, 8);
  fz_buffer* empty = nullptr;
  pdf_obj* stream = nullptr;
  // The variable is set inside fz_try and read in fz_always, so it must survive the long jump of
  // an error.
  fz_var(empty);
  fz_try(c) {
    pdf_dict_put(c, dict, PDF_NAME(Type), PDF_NAME(XObject));
    pdf_dict_put(c, dict, PDF_NAME(Subtype), PDF_NAME(Form));
    // The mark by which the walk tells these forms from the page's own.
    pdf_dict_puts(c, dict, "VLImage", PDF_TRUE);
    empty = fz_new_buffer(c, 1);
    stream = pdf_add_stream(c, doc, empty, dict, 0);
  }
  fz_always(c) {
    fz_drop_buffer(c, empty);
    // The new stream object holds the dictionary by itself; the caller gets one reference to the
    // stream and has to drop it.
    pdf_drop_obj(c, dict);
  }
  fz_catch(c) { fz_rethrow(c); }
  return stream;
}

// A name for a new resource, none of `names` taken.
std::string freeName(fz_context* c, pdf_obj* names, const char* prefix) {
  // Counts up from 1: with VLImg1 and VLImg2 taken, the answer is VLImg3.
  for (int n = 1;; ++n) {
    const std::string name = prefix + std::to_string(n);
    if (!call(c, [&] { return pdf_dict_gets(c, names, name.c_str()) != nullptr; })) return name;
  }
}

}  // namespace

namespace {

// The page's content written back by the walk, with the draws it found dropped.
Buffer rewrittenPage(fz_context* ctx, pdf_document* doc, pdf_obj* page,
                     const std::map<int, std::pair<std::string, pdf_obj*>>* replace, bool absoluteText) {
  std::vector<ImageDraw> draws;
  Buffer content;
  try {
    content = walkPage(ctx, doc, page, draws, replace, absoluteText);
  } catch (...) {
    // The draws may hold references to inline images, which must be dropped on failure as well as
    // on success.
    dropDraws(ctx, draws);
    throw;
  }
  dropDraws(ctx, draws);
  return content;
}

}  // namespace

// Replaces the page's contents with one stream in which each text position stands on its own,
// independent of the moves before it. The stream is complete before the page is pointed at it.
void absoluteTextPositions(fz_context* ctx, pdf_document* doc, int page) {
  pdf_obj* object = call(ctx, [&] { return pdf_lookup_page_obj(ctx, doc, page); });
  Buffer content = rewrittenPage(ctx, doc, object, nullptr, true);
  fz_buffer* bytes = content.get();
  call(ctx, [&] { pdf_dict_put_drop(ctx, object, PDF_NAME(Contents), pdf_add_stream(ctx, doc, bytes, nullptr, 0)); });
}

struct ContentImages::Item {
  // Names the image to callers; contentRewritten carries it over when the items are read again.
  int64_t id = 0;
  // The index of its draw in the content. Deleted images keep theirs, because their empty form is
  // still drawn.
  int slot = 0;
  fz_matrix drawn = fz_identity;   // the CTM where the page draws it
  fz_matrix matrix = fz_identity;  // the image's unit square in the page's user space
  std::optional<fz_rect> crop;     // the visible part, user space
  Object xobject;                  // the image; none for an inline image not changed yet
  Image inlineImage;
  Object form;                     // its own form, once changed
  bool deleted = false;
};

struct ContentImages::PageItems {
  // Kept apart from the list, since a page that was read may have no images.
  bool loaded = false;
  std::vector<Item> items;
};

ContentImages::ContentImages(fz_context* ctx, std::function<int64_t()> newId) : _ctx(ctx), _newId(std::move(newId)) {}

// The item types are defined only in this file, so the code that destroys them has to be here as
// well.
ContentImages::~ContentImages() { _pages.clear(); }

// Another document discards all items, as they hold objects of the old one. With the same
// document, items stay with their page's id, so moving pages about does not lose them; only those
// of pages that are gone are erased.
void ContentImages::setDocument(pdf_document* document, const std::vector<int64_t>& pageIds, std::vector<fz_rect> bounds) {
  if (document != _document) _pages.clear();
  _document = document;
  _pageIds = pageIds;
  _bounds = std::move(bounds);
  for (auto it = _pages.begin(); it != _pages.end();) {
    if (std::find(_pageIds.begin(), _pageIds.end(), it->first) == _pageIds.end()) it = _pages.erase(it);
    else ++it;
  }
}

// Builds the items from a pass that replaces nothing. Their ids stay 0 until the caller gives
// them.
std::vector<ContentImages::Item> ContentImages::scan(int page) {
  fz_context* c = _ctx;
  pdf_document* doc = _document;
  pdf_obj* object = call(c, [&] { return pdf_lookup_page_obj(c, doc, page); });
  std::vector<ImageDraw> draws;
  try {
    walkPage(c, doc, object, draws, nullptr);
  } catch (...) {
    dropDraws(c, draws);
    throw;
  }
  std::vector<Item> items;
  for (size_t i = 0; i < draws.size(); ++i) {
    ImageDraw& d = draws[i];
    Item item;
    item.slot = static_cast<int>(i);
    item.drawn = d.ctm;
    item.matrix = d.ctm;
    if (d.kind == ImageDraw::Inline) {
      item.inlineImage = Image(c, d.image);
      // The item owns the reference now; clearing the pointer keeps dropDraws from dropping it
      // again.
      d.image = nullptr;
    } else if (d.kind == ImageDraw::Resource) {
      if (d.object != nullptr) item.xobject = Object(c, pdf_keep_obj(c, d.object));
    } else {
      pdf_obj* form = d.object;
      item.form = Object(c, pdf_keep_obj(c, form));
      call(c, [&] {
        // writeForm stores the image's real matrix here, as the CTM at the draw only tells where
        // the form is placed. Without six numbers the CTM stands in.
        pdf_obj* m = pdf_dict_gets(c, form, "VLMatrix");
        if (pdf_array_len(c, m) == 6) {
          item.matrix = fz_make_matrix(pdf_array_get_real(c, m, 0), pdf_array_get_real(c, m, 1),
                                       pdf_array_get_real(c, m, 2), pdf_array_get_real(c, m, 3),
                                       pdf_array_get_real(c, m, 4), pdf_array_get_real(c, m, 5));
        }
        item.deleted = pdf_to_bool(c, pdf_dict_gets(c, form, "VLDeleted")) != 0;
      });
      const bool cropped = call(c, [&] { return pdf_to_bool(c, pdf_dict_gets(c, form, "VLCropped")); });
      // writeForm sets a BBox on uncropped images too, so the box counts as a crop only when the
      // flag says so.
      if (cropped) item.crop = call(c, [&] { return pdf_dict_get_rect(c, form, PDF_NAME(BBox)); });
      pdf_obj* image = call(c, [&] {
        return pdf_dict_gets(c, pdf_dict_get(c, pdf_dict_get(c, form, PDF_NAME(Resources)), PDF_NAME(XObject)), "VLIm");
      });
      if (image != nullptr) item.xobject = Object(c, pdf_keep_obj(c, image));
    }
    items.push_back(std::move(item));
  }
  dropDraws(c, draws);
  return items;
}

// Reads the page on first use. If that fails, the entry stays marked as not loaded and the next
// call tries again.
ContentImages::PageItems& ContentImages::itemsOf(int page) {
  if (_document == nullptr || page < 0 || static_cast<size_t>(page) >= _pageIds.size()) throw RequestError("no such page");
  std::unique_ptr<PageItems>& items = _pages[_pageIds[page]];
  if (!items) items = std::make_unique<PageItems>();
  if (!items->loaded) {
    try {
      items->items = scan(page);
    } catch (const MuError& e) {
      throw RequestError(std::string("the page's images cannot be read: ") + e.what());
    }
    for (Item& item : items->items) item.id = _newId();
    items->loaded = true;
  }
  return *items;
}

// Reads the items anew after the page's content was replaced and hands the old ids over by
// position, so ids held by callers go on working. A page not loaded yet needs nothing, and if the
// scan throws, the old list stays.
void ContentImages::contentRewritten(int page) {
  if (page < 0 || static_cast<size_t>(page) >= _pageIds.size()) return;
  auto it = _pages.find(_pageIds[page]);
  if (it == _pages.end() || !it->second->loaded) return;
  std::vector<Item> fresh = scan(page);
  std::vector<Item>& old = it->second->items;
  // The rewrite keeps the draws and their order.
  for (size_t i = 0; i < fresh.size(); ++i) fresh[i].id = i < old.size() ? old[i].id : _newId();
  old = std::move(fresh);
}

// Deleted images count as present, since they can be brought back.
bool ContentImages::has(int page, int64_t id) {
  for (const Item& item : itemsOf(page).items) {
    if (item.id == id) return true;
  }
  return false;
}

// The reference points into the page's list, so it holds only until insert adds to that list or
// contentRewritten replaces it. Deleted images are returned too; callers that mind check the flag.
ContentImages::Item& ContentImages::itemOf(int page, int64_t id) {
  for (Item& item : itemsOf(page).items) {
    if (item.id == id) return item;
  }
  throw RequestError("no image " + std::to_string(id) + " on that page");
}

Json ContentImages::props(int page, const Item& item) const {
  fz_context* c = _ctx;
  pdf_document* doc = _document;
  // Leads from PDF user space to MuPDF's page space, where y grows downwards, with the page's own
  // rotation applied.
  const fz_matrix pageCtm = call(c, [&] {
    fz_rect media;
    fz_matrix ctm;
    pdf_page_obj_transform(c, pdf_lookup_page_obj(c, doc, page), &media, &ctm);
    return ctm;
  });
  const fz_rect bounds = _bounds.at(static_cast<size_t>(page));
  auto units = [&](fz_rect r) {
    return Json::array({kShadowLeft + (r.x0 - bounds.x0) * kUnitsPerPoint, kShadowTop + (r.y0 - bounds.y0) * kUnitsPerPoint,
                        kShadowLeft + (r.x1 - bounds.x0) * kUnitsPerPoint, kShadowTop + (r.y1 - bounds.y0) * kUnitsPerPoint});
  };
  const fz_matrix shown = fz_concat(item.matrix, pageCtm);
  // The angle of the image's x axis as shown, brought into 0 to 359: with a = 0 and b = -5 it is
  // -90, which becomes 270.
  int degrees = static_cast<int>(std::lround(std::atan2(shown.b, shown.a) * 180 / M_PI));
  degrees = ((degrees % 360) + 360) % 360;
  // The rectangle bounds the whole image, even when a crop hides part of it; the visible part is
  // reported separately.
  Json props = {{"id", item.id}, {"type", "Image"}, {"rect", units(fz_transform_rect(unitSquare(), shown))},
                {"degrees", degrees}};
  if (item.crop) props["cropRegion"] = units(fz_transform_rect(*item.crop, pageCtm));
  return props;
}

Json ContentImages::load(int page) {
  Json items = Json::array();
  for (const Item& item : itemsOf(page).items) {
    if (!item.deleted) items.push_back(props(page, item));
  }
  return items;
}

Json ContentImages::loadOne(int page, int64_t id) {
  const Item& item = itemOf(page, id);
  if (item.deleted) throw RequestError("the image was deleted");
  return props(page, item);
}

// Gives the page's dictionary of one kind of resource, creating what is lacking, ready for new
// names. The page owns the result, so the caller must not drop it.
pdf_obj* ContentImages::pageResources(int page, const char* kind) {
  fz_context* c = _ctx;
  pdf_document* doc = _document;
  return call(c, [&] {
    pdf_obj* object = pdf_lookup_page_obj(c, doc, page);
    pdf_obj* res = pdf_dict_get(c, object, PDF_NAME(Resources));
    if (res == nullptr) {
      // Inherited resources are copied, so that other pages keep theirs.
      pdf_obj* inherited = pdf_dict_get_inheritable(c, object, PDF_NAME(Resources));
      res = inherited != nullptr ? pdf_copy_dict(c, inherited) : pdf_new_dict(c, doc, 2);
      pdf_dict_put_drop(c, object, PDF_NAME(Resources), res);
    }
    pdf_obj* key = pdf_new_name(c, kind);
    pdf_obj* sub = pdf_dict_get(c, res, key);
    // An entry that is missing or is no dictionary is replaced by an empty one.
    if (sub == nullptr || !pdf_is_dict(c, sub)) {
      sub = pdf_new_dict(c, doc, 4);
      pdf_dict_put_drop(c, res, key, sub);
    } else if (pdf_is_indirect(c, sub)) {
      // A shared dictionary of names stays as other pages see it.
      sub = pdf_copy_dict(c, sub);
      pdf_dict_put_drop(c, res, key, sub);
    }
    pdf_drop_obj(c, key);
    return sub;
  });
}

void ContentImages::writeForm(Item& item) {
  fz_context* c = _ctx;
  pdf_document* doc = _document;
  // A deleted image's form draws nothing, but it keeps its image, matrix and crop, so undelete
  // only has to write it again.
  const std::string text = item.deleted ? std::string() : "q " + matrixText(item.matrix) + " cm /VLIm Do Q\n";
  Buffer buffer(c, call(c, [&] {
    return fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }));
  fz_buffer* bytes = buffer.get();
  pdf_obj* form = item.form.get();
  pdf_obj* image = item.xobject.get();
  // The BBox clips the form: to the crop if there is one, else to the bounds of the whole image,
  // which cuts nothing off.
  const fz_rect box = item.crop ? *item.crop : fz_transform_rect(unitSquare(), item.matrix);
  // The form's Matrix undoes the CTM at the draw, so its content works in the page's user space.
  // Drawn under "200 0 0 100 50 60", the two cancel out, and the image's own "200 0 0 100 50 60
  // cm" inside puts it where it was.
  const fz_matrix inverse = fz_invert_matrix(item.drawn);
  const fz_matrix m = item.matrix;
  const bool cropped = item.crop.has_value(), deleted = item.deleted;
  call(c, [&] {
    pdf_dict_put_rect(c, form, PDF_NAME(BBox), box);
    pdf_dict_put_matrix(c, form, PDF_NAME(Matrix), inverse);
    pdf_obj* array = pdf_new_array(c, doc, 6);
    // The dictionary takes the array over before it is filled, so an error while adding numbers
    // leaks nothing.
    pdf_dict_puts_drop(c, form, "VLMatrix", array);
    for (float v : {m.a, m.b, m.c, m.d, m.e, m.f}) pdf_array_push_real(c, array, v);
    pdf_dict_puts(c, form, "VLCropped", cropped ? PDF_TRUE : PDF_FALSE);
    pdf_dict_puts(c, form, "VLDeleted", deleted ? PDF_TRUE : PDF_FALSE);
    pdf_obj* res = pdf_dict_put_dict(c, form, PDF_NAME(Resources), 1);
    pdf_obj* xobjects = pdf_dict_put_dict(c, res, PDF_NAME(XObject), 1);
    pdf_dict_puts(c, xobjects, "VLIm", image);
    pdf_update_stream(c, doc, form, bytes, 0);
  });
}

void ContentImages::convert(int page, Item& item) {
  // An image that has its form already keeps it, so the page's content is rewritten once per image
  // at most.
  if (item.form) return;
  fz_context* c = _ctx;
  pdf_document* doc = _document;
  // A matrix with determinant near zero has no inverse, and writeForm needs one to cancel the CTM.
  if (std::abs(item.drawn.a * item.drawn.d - item.drawn.b * item.drawn.c) < 1e-9) {
    throw RequestError("the image is drawn without an area and cannot be changed");
  }
  if (!item.xobject) {
    fz_image* pixels = item.inlineImage.get();
    if (pixels == nullptr) throw RequestError("the image cannot be read");
    // An inline image lives inside the content stream, so its pixels become an image object that
    // the form can refer to.
    item.xobject = Object(c, call(c, [&] { return pdf_add_image(c, doc, pixels); }));
  }
  Object form(c, call(c, [&] { return newImageForm(c, doc); }));
  // The form is prepared in a draft, and the item gets it only after the page has changed. A
  // failure before that leaves the item without a form, so the next change starts the conversion
  // again.
  Item draft;
  draft.drawn = item.drawn;
  draft.matrix = item.matrix;
  draft.xobject = Object(c, pdf_keep_obj(c, item.xobject.get()));
  draft.form = std::move(form);
  writeForm(draft);

  // The page draws the form where it drew the image.
  pdf_obj* xobjects = pageResources(page, "XObject");
  const std::string name = freeName(c, xobjects, "VLImg");
  pdf_obj* object = call(c, [&] { return pdf_lookup_page_obj(c, doc, page); });
  // The slot from the scan finds the draw again because this pass counts the same draws in the
  // same order.
  std::map<int, std::pair<std::string, pdf_obj*>> replace = {{item.slot, {name, draft.form.get()}}};
  Buffer content = rewrittenPage(c, doc, object, &replace, false);
  fz_buffer* bytes = content.get();
  pdf_obj* formObject = draft.form.get();
  call(c, [&] {
    // The name goes into the resources before the content that uses it is put in place.
    pdf_dict_puts(c, xobjects, name.c_str(), formObject);
    pdf_obj* stream = pdf_add_stream(c, doc, bytes, nullptr, 0);
    pdf_dict_put_drop(c, object, PDF_NAME(Contents), stream);
  });
  item.form = std::move(draft.form);
  // The pixels are in the document now, so the loaded copy is no longer needed.
  item.inlineImage.reset();
}

// Applies the given properties in a fixed order, degrees, rect, cropRegion, filePath, whatever
// their order in the request, each starting from the result of the one before. The work is done in
// shown coordinates and taken back to user space at the end.
Json ContentImages::update(int page, int64_t id, const Json& props) {
  if (!props.is_object()) throw RequestError("\"props\" is not an object");
  Item& item = itemOf(page, id);
  if (item.deleted) throw RequestError("the image was deleted");
  fz_context* c = _ctx;
  pdf_document* doc = _document;
  const fz_matrix pageCtm = call(c, [&] {
    fz_rect media;
    fz_matrix ctm;
    pdf_page_obj_transform(c, pdf_lookup_page_obj(c, doc, page), &media, &ctm);
    return ctm;
  });
  const fz_matrix toUser = fz_invert_matrix(pageCtm);
  const fz_rect bounds = _bounds.at(static_cast<size_t>(page));
  // The reverse of the conversion in props: takes off the shadow margin, turns units into points
  // and adds the page's origin.
  auto shownRect = [&](const Json& rect, const char* key) {
    if (!rect.is_array() || rect.size() != 4) throw RequestError(std::string("\"") + key + "\" is not [left, top, right, bottom]");
    double v[4];
    for (size_t i = 0; i < 4; ++i) {
      auto n = numberAt(rect, i);
      if (!n) throw RequestError(std::string("\"") + key + "\" holds something other than a coordinate");
      v[i] = *n;
    }
    // The differences are signed, so a rectangle with swapped edges is refused along with an empty
    // one.
    if (v[2] - v[0] < 0.01 || v[3] - v[1] < 0.01) throw RequestError(std::string("\"") + key + "\" has no area");
    return fz_make_rect(static_cast<float>(bounds.x0 + (v[0] - kShadowLeft) / kUnitsPerPoint),
                        static_cast<float>(bounds.y0 + (v[1] - kShadowTop) / kUnitsPerPoint),
                        static_cast<float>(bounds.x0 + (v[2] - kShadowLeft) / kUnitsPerPoint),
                        static_cast<float>(bounds.y0 + (v[3] - kShadowTop) / kUnitsPerPoint));
  };

  // Everything is worked out before the page changes.
  fz_matrix shown = fz_concat(item.matrix, pageCtm);
  std::optional<fz_rect> crop;
  if (item.crop) crop = fz_transform_rect(*item.crop, pageCtm);
  if (auto it = props.find("degrees"); it != props.end()) {
    if (!it->is_number_integer() || it->get<int64_t>() % 90 != 0 || std::abs(it->get<int64_t>()) > 3600) {
      throw RequestError("\"degrees\" is not a quarter turn");
    }
    int now = static_cast<int>(std::lround(std::atan2(shown.b, shown.a) * 180 / M_PI));
    // The request is an absolute angle, so only the difference is turned: from 90 to 0 gives (0 -
    // 90 + 360) % 360 = 270.
    const int turn = static_cast<int>(((it->get<int64_t>() - now) % 360 + 360) % 360);
    if (turn != 0) {
      const fz_rect box = fz_transform_rect(unitSquare(), shown);
      const float cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
      // Moves the centre to the origin, turns and moves back, so the image stays centred where it
      // was; a quarter turn swaps the width and height of its bounds.
      const fz_matrix about = fz_concat(fz_concat(fz_translate(-cx, -cy), fz_rotate(static_cast<float>(turn))), fz_translate(cx, cy));
      shown = fz_concat(shown, about);
      if (crop) crop = fz_transform_rect(*crop, about);
    }
  }
  if (auto it = props.find("rect"); it != props.end()) {
    const fz_rect target = shownRect(*it, "rect");
    const fz_rect box = fz_transform_rect(unitSquare(), shown);
    // Scales the image's bounds onto the target: 100 by 50 onto 200 by 50 gives factors 2 and 1,
    // so proportions may change. The lower limit keeps a flat image from causing a division by
    // zero.
    const float sx = (target.x1 - target.x0) / std::max(box.x1 - box.x0, 0.001f);
    const float sy = (target.y1 - target.y0) / std::max(box.y1 - box.y0, 0.001f);
    const fz_matrix fit = fz_concat(fz_concat(fz_translate(-box.x0, -box.y0), fz_scale(sx, sy)), fz_translate(target.x0, target.y0));
    shown = fz_concat(shown, fit);
    // The crop goes through the same matrix and keeps showing the same part of the image.
    if (crop) crop = fz_transform_rect(*crop, fit);
  }
  if (auto it = props.find("cropRegion"); it != props.end()) {
    // An explicit null takes the crop away, while a missing key leaves it as it is.
    if (it->is_null()) {
      crop.reset();
    } else {
      const fz_rect asked = shownRect(*it, "cropRegion");
      // The crop is cut to the image's bounds after turning and fitting, so it refers to the new
      // place, not the old one.
      const fz_rect whole = fz_transform_rect(unitSquare(), shown);
      const fz_rect visible = fz_intersect_rect(asked, whole);
      if (fz_is_empty_rect(visible) || visible.x1 - visible.x0 < 0.01f || visible.y1 - visible.y0 < 0.01f) {
        throw RequestError("the crop region lies outside the image");
      }
      crop = visible;
    }
  }
  Object replacement;
  if (auto it = props.find("filePath"); it != props.end()) {
    if (!it->is_string() || it->get<std::string>().empty()) throw RequestError("\"filePath\" is not a file path");
    const std::string path = it->get<std::string>();
    if (path.find('\0') != std::string::npos) throw RequestError("\"filePath\" holds a NUL character");
    Image image;
    try {
      image = Image(c, call(c, [&] { return fz_new_image_from_file(c, path.c_str()); }));
    } catch (const MuError& e) {
      throw RequestError(std::string("the file is not an image that can be placed: ") + e.what());
    }
    fz_image* pixels = image.get();
    // Only the pixels are exchanged: the matrix stays, so the new image is stretched into the old
    // one's place whatever its proportions.
    replacement = Object(c, call(c, [&] { return pdf_add_image(c, doc, pixels); }));
  }

  // Comes after the checks of the request, so a bad value is refused before the page's content is
  // rewritten.
  convert(page, item);
  const fz_matrix before = item.matrix;
  const std::optional<fz_rect> cropBefore = item.crop;
  // A reference of its own, as the item's is let go when a replacement moves in and may be needed
  // again below.
  Object imageBefore(c, pdf_keep_obj(c, item.xobject.get()));
  item.matrix = fz_concat(shown, toUser);
  item.crop.reset();
  if (crop) item.crop = fz_transform_rect(*crop, toUser);
  if (replacement) item.xobject = std::move(replacement);
  try {
    writeForm(item);
  } catch (...) {
    // The item must agree with what the form holds, so a failed write puts the old values back.
    item.matrix = before;
    item.crop = cropBefore;
    item.xobject = std::move(imageBefore);
    throw;
  }
  _changed.insert(page);
  return {{"props", this->props(page, item)}};
}

Json ContentImages::insert(int page, const Json& props) {
  // The file and the place are checked before anything is added to the document. A "rect" wins
  // over a "topLeft" when both are given.
  if (!props.is_object()) throw RequestError("\"props\" is not an object");
  PageItems& items = itemsOf(page);
  auto path = props.find("filePath");
  if (path == props.end() || !path->is_string() || path->get<std::string>().empty()) throw RequestError("no \"filePath\" given");
  const std::string file = path->get<std::string>();
  if (file.find('\0') != std::string::npos) throw RequestError("\"filePath\" holds a NUL character");
  fz_context* c = _ctx;
  pdf_document* doc = _document;
  Image image;
  try {
    image = Image(c, call(c, [&] { return fz_new_image_from_file(c, file.c_str()); }));
  } catch (const MuError& e) {
    throw RequestError(std::string("the file is not an image that can be placed: ") + e.what());
  }
  fz_image* pixels = image.get();
  const fz_rect bounds = _bounds.at(static_cast<size_t>(page));
  fz_rect place;
  if (auto rect = props.find("rect"); rect != props.end()) {
    if (!rect->is_array() || rect->size() != 4) throw RequestError("\"rect\" is not [left, top, right, bottom]");
    double v[4];
    for (size_t i = 0; i < 4; ++i) {
      auto n = numberAt(*rect, i);
      if (!n) throw RequestError("\"rect\" holds something other than a coordinate");
      v[i] = *n;
    }
    if (v[2] - v[0] < 0.01 || v[3] - v[1] < 0.01) throw RequestError("\"rect\" has no area");
    place = fz_make_rect(static_cast<float>(bounds.x0 + (v[0] - kShadowLeft) / kUnitsPerPoint),
                         static_cast<float>(bounds.y0 + (v[1] - kShadowTop) / kUnitsPerPoint),
                         static_cast<float>(bounds.x0 + (v[2] - kShadowLeft) / kUnitsPerPoint),
                         static_cast<float>(bounds.y0 + (v[3] - kShadowTop) / kUnitsPerPoint));
  } else if (auto topLeft = props.find("topLeft"); topLeft != props.end()) {
    if (!topLeft->is_array() || topLeft->size() != 2) throw RequestError("\"topLeft\" is not [x, y]");
    auto x = numberAt(*topLeft, 0), y = numberAt(*topLeft, 1);
    if (!x || !y) throw RequestError("\"topLeft\" holds something other than a coordinate");
    // Its own size at its resolution, made smaller to fit the page.
    int xres = 96, yres = 96;
    fz_image_resolution(pixels, &xres, &yres);
    // Pixels become points at 72 to the inch: 300 pixels at 150 per inch are 144 points.
    float w = pixels->w * 72.0f / std::max(1, xres), h = pixels->h * 72.0f / std::max(1, yres);
    // One factor for both sides keeps the proportions, and the limit of 1 means a small image is
    // not enlarged.
    const float fit = std::min({1.0f, (bounds.x1 - bounds.x0) / std::max(w, 0.01f), (bounds.y1 - bounds.y0) / std::max(h, 0.01f)});
    w *= fit;
    h *= fit;
    const float left = static_cast<float>(bounds.x0 + (*x - kShadowLeft) / kUnitsPerPoint);
    const float top = static_cast<float>(bounds.y0 + (*y - kShadowTop) / kUnitsPerPoint);
    place = fz_make_rect(left, top, left + w, top + h);
  } else {
    throw RequestError("no \"rect\" or \"topLeft\" given");
  }
  const fz_matrix pageCtm = call(c, [&] {
    fz_rect media;
    fz_matrix ctm;
    pdf_page_obj_transform(c, pdf_lookup_page_obj(c, doc, page), &media, &ctm);
    return ctm;
  });
  Item item;
  // The new form is drawn last, so its slot is the number of draws before it; the list includes
  // deleted images and so gives that count.
  item.slot = static_cast<int>(items.items.size());
  // The content before it is closed off by q and Q, so no leftover transformation applies and the
  // form's Matrix becomes the identity.
  item.drawn = fz_identity;
  // The image's square has its origin at the bottom left, while shown y grows downwards, hence the
  // negative height. For a place of 10, 20 to 110, 70 the matrix is 100 0 0 -50 10 70, which puts
  // the image's bottom at 70 and its top at 20.
  const fz_matrix shown = fz_make_matrix(place.x1 - place.x0, 0, 0, -(place.y1 - place.y0), place.x0, place.y1);
  item.matrix = fz_concat(shown, fz_invert_matrix(pageCtm));
  item.xobject = Object(c, call(c, [&] { return pdf_add_image(c, doc, pixels); }));
  item.form = Object(c, call(c, [&] { return newImageForm(c, doc); }));
  writeForm(item);

  // Drawn after everything else, from the page's own coordinates: the content before it is
  // closed in a saved state of its own.
  pdf_obj* xobjects = pageResources(page, "XObject");
  const std::string name = freeName(c, xobjects, "VLImg");
  // The first Q closes the q of the stream put in front. The line breaks keep operators of
  // neighbouring streams apart, as a page's streams are read as one.
  const std::string after = "Q\nq /" + name + " Do Q\n";
  const std::string beforeText = "q\n";
  pdf_obj* form = item.form.get();
  call(c, [&] {
    pdf_obj* object = pdf_lookup_page_obj(c, doc, page);
    pdf_obj* contents = pdf_dict_get(c, object, PDF_NAME(Contents));
    // Made before fz_try, so if it fails there is nothing to release yet.
    fz_buffer* open = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(beforeText.data()), beforeText.size());
    fz_buffer* close = nullptr;
    pdf_obj* list = nullptr;
    fz_var(close);
    fz_var(list);
    fz_try(c) {
      close = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(after.data()), after.size());
      list = pdf_new_array(c, doc, 4);
      pdf_array_push_drop(c, list, pdf_add_stream(c, doc, open, nullptr, 0));
      // Contents may be one stream or an array of them; the existing streams are referred to as
      // they are, between the two new ones.
      if (pdf_is_array(c, contents)) {
        for (int i = 0; i < pdf_array_len(c, contents); ++i) pdf_array_push(c, list, pdf_array_get(c, contents, i));
      } else if (contents != nullptr) {
        pdf_array_push(c, list, contents);
      }
      pdf_array_push_drop(c, list, pdf_add_stream(c, doc, close, nullptr, 0));
      pdf_dict_puts(c, xobjects, name.c_str(), form);
      pdf_dict_put(c, object, PDF_NAME(Contents), list);
    }
    fz_always(c) {
      fz_drop_buffer(c, open);
      fz_drop_buffer(c, close);
      // The page holds its own reference to the list by now, so this one is dropped on success
      // too.
      pdf_drop_obj(c, list);
    }
    fz_catch(c) { fz_rethrow(c); }
  });
  item.id = _newId();
  // Adding to the list may move its items, so references from itemOf must not be used across this
  // call.
  items.items.push_back(std::move(item));
  _changed.insert(page);
  return this->props(page, items.items.back());
}

void ContentImages::remove(int page, int64_t id) {
  Item& item = itemOf(page, id);
  if (item.deleted) throw RequestError("the image was deleted already");
  // The image needs a form first: deleting means emptying that form, while its draw stays in the
  // content and the slots of the other images do not shift.
  convert(page, item);
  item.deleted = true;
  try {
    writeForm(item);
  } catch (...) {
    item.deleted = false;
    throw;
  }
  _changed.insert(page);
}

void ContentImages::undelete(int page, int64_t id) {
  Item& item = itemOf(page, id);
  if (!item.deleted) throw RequestError("the image is not deleted");
  // No conversion is needed, because an item marked as deleted has a form already.
  item.deleted = false;
  try {
    writeForm(item);
  } catch (...) {
    item.deleted = true;
    throw;
  }
  _changed.insert(page);
}

// Writes the image's own pixels; crop, turn and size on the page play no part, and a deleted image
// can be exported as well.
void ContentImages::exportImage(int page, int64_t id, const std::string& path, bool bmp) {
  if (bmp) throw RequestError("images are exported as PNG only");
  if (path.empty() || path.find('\0') != std::string::npos) throw RequestError("no file path to export to");
  Item& item = itemOf(page, id);
  fz_context* c = _ctx;
  pdf_document* doc = _document;
  Image loaded;
  fz_image* image = item.inlineImage.get();
  if (image == nullptr) {
    pdf_obj* object = item.xobject.get();
    if (object == nullptr) throw RequestError("the image cannot be read");
    // loaded owns the image while the plain pointer is used; an inline image stays owned by its
    // item.
    loaded = Image(c, call(c, [&] { return pdf_load_image(c, doc, object); }));
    image = loaded.get();
  }
  Pixmap colour(c, call(c, [&] { return fz_get_pixmap_from_image(c, image, nullptr, nullptr, nullptr, nullptr); }));
  fz_pixmap* pixels = colour.get();
  // PNG holds grey and RGB; other colours become RGB.
  if (fz_colorspace_type(c, fz_pixmap_colorspace(c, pixels)) != FZ_COLORSPACE_RGB &&
      fz_colorspace_type(c, fz_pixmap_colorspace(c, pixels)) != FZ_COLORSPACE_GRAY) {
    colour = Pixmap(c, call(c, [&] {
      return fz_convert_pixmap(c, pixels, fz_device_rgb(c), nullptr, nullptr, fz_default_color_params, 1);
    }));
    // The assignment has released the pixmap that the old pointer named, so the pointer must be
    // taken again.
    pixels = colour.get();
  }
  Pixmap withAlpha;
  if (image->mask != nullptr && !fz_pixmap_alpha(c, pixels)) {
    fz_image* mask = image->mask;
    Pixmap alpha(c, call(c, [&] { return fz_get_pixmap_from_image(c, mask, nullptr, nullptr, nullptr, nullptr); }));
    fz_pixmap* a = alpha.get();
    // The mask can serve as alpha only when it matches pixel for pixel and has a single component;
    // otherwise the image is written without it.
    if (a->w == pixels->w && a->h == pixels->h && a->n == 1) {
      withAlpha = Pixmap(c, call(c, [&] { return fz_new_pixmap_from_color_and_mask(c, pixels, a); }));
      pixels = withAlpha.get();
    }
  }
  const std::string file = path;
  try {
    call(c, [&] { fz_save_pixmap_as_png(c, pixels, file.c_str()); });
  } catch (const MuError& e) {
    throw RequestError(std::string("the image cannot be written: ") + e.what());
  }
}

// Answers from the mask entries, without decoding any pixels. SMaskInData stands for alpha stored
// inside JPEG 2000 data, where no separate mask object exists.
bool ContentImages::hasAlpha(int page, int64_t id) {
  Item& item = itemOf(page, id);
  fz_context* c = _ctx;
  if (item.inlineImage) return item.inlineImage.get()->mask != nullptr;
  pdf_obj* object = item.xobject.get();
  return call(c, [&] {
    return pdf_dict_get(c, object, PDF_NAME(SMask)) != nullptr || pdf_dict_get(c, object, PDF_NAME(Mask)) != nullptr ||
           pdf_dict_get_int(c, object, PDF_NAME(SMaskInData)) != 0;
  });
}

// Hands over the changed pages and forgets them, so the next call gives only pages changed since
// this one.
std::vector<int> ContentImages::takeChangedPages() {
  std::vector<int> pages(_changed.begin(), _changed.end());
  _changed.clear();
  return pages;
}

}  // namespace orvane

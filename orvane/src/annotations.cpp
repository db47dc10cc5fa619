/*
 * Gives each annotation dictionary an id on first sight and edits it in place through MuPDF.
 * Reading goes from a page's Annots array through `idOf` and `propsOf` to JSON; writing goes
 * through `apply`, which fills the dictionary and settles its appearance, and then `refresh`,
 * which updates the loaded page and notes it as changed. `_entries` (id to dictionary) and `_ids`
 * (dictionary to id) mirror each other and must change together. A removed annotation keeps its
 * entry and its reference, which is what `undelete` works from. `setDocument` has to come before
 * any call that takes a page.
 */
#include "annotations.h"

#include "annotation_props.h"
#include "connection.h"
#include "layout.h"

#include <algorithm>

namespace orvane {

namespace {

using Image = Handle<fz_image, fz_drop_image>;
using PdfHandle = Handle<pdf_obj, pdf_drop_obj>;

// `apply` fills the QuadPoints of these from the page's text, and `markedQuads` reads them back.
// Squiggly, PDF's fourth text markup, is not listed, so neither does anything for it.
constexpr const char* kKindsOfMarkup[] = {"Highlight", "Underline", "StrikeOut"};

bool isMarkup(const std::string& subtype) {
  return std::find(std::begin(kKindsOfMarkup), std::end(kKindsOfMarkup), subtype) != std::end(kKindsOfMarkup);
}

// Kinds whose appearance the module draws itself: once they have one, MuPDF never redraws it.
bool keepsItsAppearance(const std::string& subtype) { return subtype == "Line" || subtype == "Stamp"; }

// Returns a copy, so the result does not depend on the dictionary staying alive. A missing
// Subtype, or one that is not a name, gives an empty string, which matches none of the kinds
// compared here.
std::string subtypeOf(fz_context* ctx, pdf_obj* dict) {
  const char* name = call(ctx, [&] { return pdf_to_name(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype))); });
  return name;
}

// The path lookup yields null when either AP or its N is missing, so an AP holding only other
// states counts as no appearance.
bool hasAppearance(fz_context* ctx, pdf_obj* dict) {
  return call(ctx, [&] { return pdf_dict_getp(ctx, dict, "AP/N") != nullptr; });
}

// The dictionaries in a page's annotation array, resolved, in order.
std::vector<pdf_obj*> dictionariesOf(fz_context* ctx, pdf_obj* pageObject) {
  std::vector<pdf_obj*> out;
  call(ctx, [&] {
    // A page without an Annots array has length 0 and gives an empty list. The entries are
    // resolved because annotations are compared by dictionary pointer throughout, and an indirect
    // reference would never equal the key stored in `_ids`. The pointers returned are borrowed
    // from the document.
    pdf_obj* annots = pdf_dict_get(ctx, pageObject, PDF_NAME(Annots));
    const int n = pdf_array_len(ctx, annots);
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      pdf_obj* item = pdf_resolve_indirect(ctx, pdf_array_get(ctx, annots, i));
      if (pdf_is_dict(ctx, item)) out.push_back(item);
    }
  });
  return out;
}

}  // namespace

// Tells two cases apart by the document pointer: the same one again keeps the ids, while another
// one, or null, forgets everything. The destructor takes the null path to release the kept
// dictionaries, so the context must still be alive then. `_nextId` is not reset, so an id from an
// earlier document cannot come to name an annotation of the next.
void Annotations::setDocument(pdf_document* document, int pageCount) {
  if (document != nullptr && document == _document) {
    // The same document with its pages rearranged: annotations keep their ids on their new pages.
    _pages.clear();
    _pageCount = pageCount;
    return relocate();
  }
  for (auto& [id, entry] : _entries) pdf_drop_obj(_ctx, entry.dict);
  _entries.clear();
  _ids.clear();
  _pages.clear();
  _changed.clear();
  _document = document;
  _pageCount = pageCount;
}

// Loads a page on first use and returns a borrowed pointer, valid until `_pages` is cleared. It
// also serves as the range check for the public methods that call it first.
pdf_page* Annotations::page(int index) {
  if (_document == nullptr || index < 0 || index >= _pageCount) throw RequestError("no such page");
  auto it = _pages.find(index);
  if (it == _pages.end()) {
    pdf_document* doc = _document;
    // Kept while the document is open, so that every user of the page sees the same annotations.
    Page loaded(_ctx, call(_ctx, [&] { return &pdf_load_page(_ctx, doc, index)->super; }));
    it = _pages.emplace(index, std::move(loaded)).first;
  }
  // The cast back works because `super`, the fz_page, is the first member of a pdf_page, so both
  // have the same address.
  return reinterpret_cast<pdf_page*>(it->second.get());
}

// Finds the page of each entry again after the page tree changed, using page objects only, so no
// page gets loaded. An entry whose page cannot be found is given up together with its id.
void Annotations::relocate() {
  pdf_document* doc = _document;
  // Maps a dictionary to the first page whose array holds it; `emplace` ignores a second page
  // listing the same one.
  std::unordered_map<pdf_obj*, int> shownOn;
  for (int i = 0; i < _pageCount; ++i) {
    try {
      pdf_obj* pageObject = call(_ctx, [&] { return pdf_lookup_page_obj(_ctx, doc, i); });
      for (pdf_obj* dict : dictionariesOf(_ctx, pageObject)) shownOn.emplace(dict, i);
    } catch (const MuError&) {
      // A page that cannot be read holds none.
    }
  }
  for (auto it = _entries.begin(); it != _entries.end();) {
    Entry& e = it->second;
    int page = -1;
    if (auto found = shownOn.find(e.dict); found != shownOn.end()) {
      page = found->second;
    } else if (e.deleted) {
      // A deleted one goes back where its page now is.
      pdf_obj* dict = e.dict;
      // A deleted annotation is in no Annots array, so its P entry is the only trace of its page.
      // If the lookup fails, `page` stays -1 and the entry is dropped below.
      try {
        page = call(_ctx, [&] {
          pdf_obj* owner = pdf_dict_get(_ctx, dict, PDF_NAME(P));
          return owner != nullptr ? pdf_lookup_page_number(_ctx, doc, owner) : -1;
        });
      } catch (const MuError&) {
      }
    }
    if (page < 0) {
      // Its page left the document.
      _ids.erase(e.dict);
      pdf_drop_obj(_ctx, e.dict);
      // `erase` returns the next iterator, which is why the loop header does not advance by
      // itself.
      it = _entries.erase(it);
      continue;
    }
    e.page = page;
    ++it;
  }
}

// Derives the three matrices from the page's own transform, so rotation and the page box are
// already accounted for.
PageGeometry Annotations::geometry(int index) {
  pdf_page* p = page(index);
  fz_matrix ctm = fz_identity;
  fz_rect media = fz_empty_rect;
  call(_ctx, [&] { pdf_page_transform(_ctx, p, &media, &ctm); });
  const fz_rect bounds = fz_transform_rect(media, ctm);
  PageGeometry geometry;
  geometry.toDisplay = ctm;
  // Matrices apply from left to right: into displayed points, corner to the origin, scale, then
  // room for the shadow. At 4/3 units per point, a spot 30 points right of and 60 below the corner
  // lands at (40 + kShadowLeft, 80 + kShadowTop).
  geometry.toUnits = fz_concat(fz_concat(fz_concat(ctm, fz_translate(-bounds.x0, -bounds.y0)),
                                         fz_scale(kUnitsPerPoint, kUnitsPerPoint)),
                               fz_translate(kShadowLeft, kShadowTop));
  geometry.fromUnits = fz_invert_matrix(geometry.toUnits);
  return geometry;
}

// The pointer is a lasting key only because the entry keeps a reference: without it the dictionary
// could be freed and its address reused by another annotation, which would then inherit this id.
int64_t Annotations::idOf(int pageIndex, pdf_obj* dict) {
  auto it = _ids.find(dict);
  if (it != _ids.end()) return it->second;
  const int64_t id = _nextId++;
  _entries[id] = Entry{pageIndex, pdf_keep_obj(_ctx, dict), false};
  _ids[dict] = id;
  return id;
}

// Also returns deleted entries, which `undelete` needs; the other callers test the flag
// themselves. The reference stays valid while the entry is in the map, even when others are added.
Annotations::Entry& Annotations::entry(int pageIndex, int64_t id) {
  auto it = _entries.find(id);
  if (it == _entries.end() || it->second.page != pageIndex) {
    throw RequestError("no annotation " + std::to_string(id) + " on that page");
  }
  return it->second;
}

// Returns null for an unknown id, a deleted annotation or one on another page, but throws for a
// page out of range.
pdf_obj* Annotations::find(int pageIndex, int64_t id) {
  page(pageIndex);
  auto it = _entries.find(id);
  if (it == _entries.end() || it->second.page != pageIndex || it->second.deleted) return nullptr;
  return it->second.dict;
}

// Finds MuPDF's own object for a dictionary, needed wherever an appearance is set or redrawn. Null
// means the page's annotation list lacks it, as for links.
pdf_annot* Annotations::annotOf(int pageIndex, pdf_obj* dict) {
  pdf_page* p = page(pageIndex);
  return call(_ctx, [&]() -> pdf_annot* {
    for (pdf_annot* a = pdf_first_annot(_ctx, p); a != nullptr; a = pdf_next_annot(_ctx, a)) {
      if (pdf_resolve_indirect(_ctx, pdf_annot_obj(_ctx, a)) == dict) return a;
    }
    return nullptr;
  });
}

// Damage does not fail the read: whatever could be read is returned with "_error" beside it.
// `known` spares `load` from working out the same geometry for every item.
Json Annotations::propsOf(int pageIndex, pdf_obj* dict, int64_t id, const PageGeometry* known) {
  std::string problems;
  Json props = readProps(_ctx, _document, dict, known != nullptr ? *known : geometry(pageIndex), id, problems);
  if (!problems.empty()) props["_error"] = "annotation " + std::to_string(id) + " is damaged: " + problems;
  return props;
}

Json Annotations::load(int pageIndex) {
  pdf_page* p = page(pageIndex);
  const PageGeometry g = geometry(pageIndex);
  Json items = Json::array();
  for (pdf_obj* dict : dictionariesOf(_ctx, p->obj)) {
    std::string subtype;
    try {
      subtype = subtypeOf(_ctx, dict);
    } catch (const MuError&) {
      continue;  // without a kind the module could not place it
    }
    if (!isShownSubtype(subtype)) continue;
    items.push_back(propsOf(pageIndex, dict, idOf(pageIndex, dict), &g));
  }
  return items;
}

std::optional<Json> Annotations::loadOne(int pageIndex, int64_t id) {
  pdf_obj* dict = find(pageIndex, id);
  if (dict == nullptr) return std::nullopt;
  return propsOf(pageIndex, dict, id);
}

// Has to follow every change to a dictionary, since the loaded page holds state of its own that
// would otherwise stay old.
void Annotations::refresh(int pageIndex, pdf_obj* dict) {
  pdf_page* p = page(pageIndex);
  if (subtypeOf(_ctx, dict) == "Link") {
    // The page keeps its links apart from its annotations; they are read again from the array.
    pdf_document* doc = _document;
    const int number = pageIndex;
    call(_ctx, [&] {
      fz_rect media;
      fz_matrix ctm;
      pdf_page_transform(_ctx, p, &media, &ctm);
      // The new list is loaded before the old one is dropped, so a failure here leaves the page
      // with its previous links.
      fz_link* links = pdf_load_link_annots(_ctx, doc, p, pdf_dict_get(_ctx, p->obj, PDF_NAME(Annots)), number, ctm);
      fz_drop_link(_ctx, p->links);
      p->links = links;
    });
  }
  // This is where annotations marked dirty in `apply` or `addCopy` get their new appearance.
  call(_ctx, [&] { pdf_update_page(_ctx, p); });
  changed(pageIndex);
}

// Keeps each page once, in the order of first change.
void Annotations::changed(int pageIndex) {
  if (std::find(_changed.begin(), _changed.end(), pageIndex) == _changed.end()) _changed.push_back(pageIndex);
}

// Hands over the list and leaves an empty one, so a change is reported once.
std::vector<int> Annotations::takeChangedPages() { return std::exchange(_changed, {}); }

// Shared by `insert` and `update`. It parses all props before the first write, and leaves the
// redraw to the `refresh` its callers make afterwards.
void Annotations::apply(int pageIndex, pdf_obj* dict, const Json& props, bool inserting) {
  const AnnotationChange change = parseChange(props);
  const std::string subtype = subtypeOf(_ctx, dict);
  const PageGeometry g = geometry(pageIndex);
  pdf_document* doc = _document;
  writeChange(_ctx, doc, dict, g, change);

  if (isMarkup(subtype) && (change.selection || change.selectionPoints) && _markupQuads) {
    std::vector<fz_quad> quads;
    if (change.selectionPoints) {
      // The selection points arrive in page units, while `_markupQuads` expects displayed points,
      // so they go through PDF space. On a page whose corner is at the origin, (40 + kShadowLeft,
      // 80 + kShadowTop) becomes (30, 60).
      const fz_matrix toDisplay = fz_concat(g.fromUnits, g.toDisplay);
      const fz_point a = fz_transform_point(change.selectionPoints->first, toDisplay);
      const fz_point b = fz_transform_point(change.selectionPoints->second, toDisplay);
      quads = _markupQuads(pageIndex, &a, &b);
    } else {
      quads = _markupQuads(pageIndex, nullptr, nullptr);
    }
    const fz_matrix toPdf = fz_invert_matrix(g.toDisplay);
    call(_ctx, [&] {
      // Each quad takes eight numbers, two per corner, so three quads reserve 24. The put replaces
      // any earlier QuadPoints.
      pdf_obj* array = pdf_dict_put_array(_ctx, dict, PDF_NAME(QuadPoints), static_cast<int>(quads.size() * 8));
      fz_rect box = fz_empty_rect;
      for (const fz_quad& shown : quads) {
        const fz_quad q = fz_transform_quad(shown, toPdf);
        // PDF's order: upper left, upper right, lower left, lower right, with y up.
        for (const fz_point& p : {q.ll, q.lr, q.ul, q.ur}) {
          pdf_array_push_real(_ctx, array, p.x);
          pdf_array_push_real(_ctx, array, p.y);
          box = fz_include_point_in_rect(box, p);
        }
      }
      // With no quads the box is still empty, and the Rect already in the dictionary is left as it
      // is.
      if (!fz_is_empty_rect(box)) pdf_dict_put_rect(_ctx, dict, PDF_NAME(Rect), box);
    });
  }

  // Links end here: they have no pdf_annot and no appearance to settle.
  pdf_annot* annot = subtype == "Link" ? nullptr : annotOf(pageIndex, dict);
  if (annot == nullptr) return;
  // One branch runs, in order of precedence: a ready appearance wins over an image, an image over
  // a paragraph. Branches that install a stream mark the annotation as resynthesised, so that the
  // update in `refresh` does not replace it; the last one marks it dirty to have MuPDF draw it.
  if (change.appearance) {
    installAppearance(_ctx, doc, dict, *change.appearance);
    call(_ctx, [&] { pdf_set_annot_resynthesised(_ctx, annot); });
  } else if (change.image && subtype == "Stamp") {
    const std::string path = *change.image;
    const char* file = path.c_str();
    Image image;
    try {
      image = Image(_ctx, call(_ctx, [&] { return fz_new_image_from_file(_ctx, file); }));
    } catch (const MuError& e) {
      throw RequestError(std::string("the stamp's image cannot be read: ") + e.what());
    }
    fz_image* picture = image.get();
    call(_ctx, [&] { pdf_set_annot_stamp_image(_ctx, annot, picture); });
  } else if (change.paragraph && subtype == "FreeText") {
    const std::string face = change.paragraph->value("faceName", std::string());
    installParagraphAppearance(_ctx, doc, dict, *change.paragraph, _faceFile ? _faceFile(face) : std::nullopt);
    call(_ctx, [&] { pdf_set_annot_resynthesised(_ctx, annot); });
  } else if (change.emptyAppearance && inserting) {
    // Limited to new annotations, so that the same flag in an update cannot wipe an existing
    // drawing.
    installAppearance(_ctx, doc, dict, Json{{"N", {{"@type", "stream"}, {"@data", ""}, {"@usingFormSpace", true}}}});
    call(_ctx, [&] { pdf_set_annot_resynthesised(_ctx, annot); });
  } else if (keepsItsAppearance(subtype) && hasAppearance(_ctx, dict)) {
    // Only the entries changed; the drawing stays the module's.
    call(_ctx, [&] { pdf_set_annot_resynthesised(_ctx, annot); });
  } else {
    call(_ctx, [&] { pdf_dirty_annot(_ctx, annot); });
  }
}

// Validates, creates a bare annotation, then fills it through `apply` like an update. A failure in
// `apply` takes the new annotation out again before the exception goes on.
Json Annotations::insert(int pageIndex, const Json& props) {
  if (!props.is_object()) throw RequestError("the props are not an object");
  auto type = props.find("type");
  if (type == props.end() || !type->is_string() || !isShownSubtype(type->get<std::string>())) {
    throw RequestError("unknown annotation kind: " + (type == props.end() ? std::string("none") : type->dump()));
  }
  parseChange(props);  // before anything is made
  const std::string subtype = type->get<std::string>();
  pdf_page* p = page(pageIndex);
  pdf_obj* dict = nullptr;
  if (subtype == "Link") {
    // MuPDF keeps links apart from its annotations; a link is added as a dictionary of its own.
    pdf_document* doc = _document;
    PdfHandle entries(_ctx, call(_ctx, [&] {
      pdf_obj* made = pdf_new_dict(_ctx, doc, 4);
      pdf_dict_put(_ctx, made, PDF_NAME(Type), PDF_NAME(Annot));
      pdf_dict_put(_ctx, made, PDF_NAME(Subtype), PDF_NAME(Link));
      // PDF gives a link without a Border entry a visible one-point frame, so zeros are written
      // from the start.
      pdf_obj* border = pdf_dict_put_array(_ctx, made, PDF_NAME(Border), 3);
      for (int i = 0; i < 3; ++i) pdf_array_push_int(_ctx, border, 0);
      return made;
    }));
    dict = addCopy(pageIndex, entries.get());
  } else {
    const enum pdf_annot_type kind = call(_ctx, [&] { return pdf_annot_type_from_string(_ctx, subtype.c_str()); });
    pdf_annot* annot = call(_ctx, [&] { return pdf_create_annot(_ctx, p, kind); });
    dict = call(_ctx, [&] {
      pdf_obj* made = pdf_resolve_indirect(_ctx, pdf_annot_obj(_ctx, annot));
      // The page's list still holds the annotation after this drop, so `made` stays valid until
      // `idOf` takes its own reference.
      pdf_drop_annot(_ctx, annot);
      return made;
    });
  }
  // Registered before `apply`, because the rollback below goes through `remove`, which looks the
  // annotation up by id.
  const int64_t id = idOf(pageIndex, dict);
  try {
    apply(pageIndex, dict, props, true);
  } catch (...) {
    // A half-made annotation does not stay behind.
    remove(pageIndex, id);
    // `remove` only marks the entry as deleted, for a later `undelete`. Here the entry, the key
    // and the kept reference go too, so this id cannot be brought back.
    _entries.erase(id);
    _ids.erase(dict);
    pdf_drop_obj(_ctx, dict);
    throw;
  }
  refresh(pageIndex, dict);
  return propsOf(pageIndex, dict, id);
}

Json Annotations::update(int pageIndex, int64_t id, const Json& props) {
  Entry& e = entry(pageIndex, id);
  if (e.deleted) throw RequestError("annotation " + std::to_string(id) + " is deleted");
  apply(pageIndex, e.dict, props, false);
  refresh(pageIndex, e.dict);
  return propsOf(pageIndex, e.dict, id);
}

// Takes the dictionary off the page but keeps its entry, with the reference held there, so that
// the annotation can return under the same id.
void Annotations::remove(int pageIndex, int64_t id) {
  Entry& e = entry(pageIndex, id);
  if (e.deleted) throw RequestError("annotation " + std::to_string(id) + " is already deleted");
  pdf_page* p = page(pageIndex);
  pdf_obj* dict = e.dict;
  if (pdf_annot* annot = subtypeOf(_ctx, dict) == "Link" ? nullptr : annotOf(pageIndex, dict)) {
    call(_ctx, [&] { pdf_delete_annot(_ctx, p, annot); });
  } else {
    call(_ctx, [&] {
      pdf_obj* annots = pdf_dict_get(_ctx, p->obj, PDF_NAME(Annots));
      // Runs backwards because a deletion shifts later items down: after removing index 2 the next
      // one looked at is 1, which has not moved.
      for (int i = pdf_array_len(_ctx, annots) - 1; i >= 0; --i) {
        if (pdf_resolve_indirect(_ctx, pdf_array_get(_ctx, annots, i)) == dict) pdf_array_delete(_ctx, annots, i);
      }
    });
  }
  e.deleted = true;
  refresh(pageIndex, dict);
}

// Brings an annotation back under its old id, at the end of the page's array.
void Annotations::undelete(int pageIndex, int64_t id) {
  Entry& e = entry(pageIndex, id);
  if (!e.deleted) throw RequestError("annotation " + std::to_string(id) + " is not deleted");
  pdf_page* p = page(pageIndex);
  pdf_obj* old = e.dict;
  pdf_document* doc = _document;
  if (subtypeOf(_ctx, old) == "Link") {
    call(_ctx, [&] {
      pdf_obj* annots = pdf_dict_get(_ctx, p->obj, PDF_NAME(Annots));
      if (!pdf_is_array(_ctx, annots)) annots = pdf_dict_put_array(_ctx, p->obj, PDF_NAME(Annots), 1);
      const int num = pdf_obj_parent_num(_ctx, old);
      if (num > 0) pdf_array_push_drop(_ctx, annots, pdf_new_indirect(_ctx, doc, num, 0));
      else pdf_array_push(_ctx, annots, old);
    });
    // The entry and `_ids` already name this dictionary, so the flag is all that changes.
    e.deleted = false;
    refresh(pageIndex, old);
    return;
  }
  // MuPDF cannot put a deleted annotation back on a loaded page; a new one takes over every entry.
  pdf_obj* made = addCopy(pageIndex, old);
  // The id moves from the old dictionary to the new one. The old key must go before its reference
  // is dropped, or a later object at that address could be taken for this annotation.
  _ids.erase(old);
  pdf_drop_obj(_ctx, old);
  e.dict = pdf_keep_obj(_ctx, made);
  e.deleted = false;
  _ids[made] = id;
  refresh(pageIndex, made);
}

// Serves new links, `undelete` and `paste`. The returned dictionary is borrowed from the document
// and not yet known to `_ids`; registering it and calling `refresh` are up to the caller.
pdf_obj* Annotations::addCopy(int pageIndex, pdf_obj* entries) {
  pdf_page* p = page(pageIndex);
  const std::string subtype = subtypeOf(_ctx, entries);
  const bool drawn = hasAppearance(_ctx, entries);
  pdf_document* doc = _document;
  if (subtype == "Link") {
    return call(_ctx, [&] {
      pdf_obj* made = pdf_add_object(_ctx, doc, entries);
      // The owning page has to be recorded, since `relocate` relies on P to place a link once it
      // is deleted.
      pdf_dict_put(_ctx, made, PDF_NAME(P), p->obj);
      pdf_obj* annots = pdf_dict_get(_ctx, p->obj, PDF_NAME(Annots));
      if (!pdf_is_array(_ctx, annots)) annots = pdf_dict_put_array(_ctx, p->obj, PDF_NAME(Annots), 1);
      pdf_array_push(_ctx, annots, made);
      // The document's object table holds the dictionary, so it outlives the reference dropped
      // next.
      pdf_obj* resolved = pdf_resolve_indirect(_ctx, made);
      pdf_drop_obj(_ctx, made);
      return resolved;
    });
  }
  return call(_ctx, [&] {
    // The raw variant is used because the entries come from the source, not from MuPDF's defaults
    // for the kind.
    pdf_annot* annot = pdf_create_annot_raw(_ctx, p, pdf_annot_type_from_string(_ctx, subtype.c_str()));
    pdf_obj* dict = pdf_resolve_indirect(_ctx, pdf_annot_obj(_ctx, annot));
    for (int i = 0, n = pdf_dict_len(_ctx, entries); i < n; ++i) {
      pdf_dict_put(_ctx, dict, pdf_dict_get_key(_ctx, entries, i), pdf_dict_get_val(_ctx, entries, i));
    }
    // Set after the loop, since `entries` may carry a P of its own that must not win.
    pdf_dict_put(_ctx, dict, PDF_NAME(P), p->obj);
    if (drawn) pdf_set_annot_resynthesised(_ctx, annot);
    else pdf_dirty_annot(_ctx, annot);
    // Despite its comment, MuPDF 1.21 hands out a reference of the caller's.
    pdf_drop_annot(_ctx, annot);
    return dict;
  });
}

// Copies first and moves afterwards: the copy starts at the original's coordinates and is then
// shifted by the distance between its top-left corner and the wanted one.
int64_t Annotations::paste(int pageIndex, const fz_point& topLeft, Annotations& source, int sourcePage,
                           int64_t sourceId) {
  pdf_obj* original = source.find(sourcePage, sourceId);
  if (original == nullptr) throw RequestError("the referenced annotation is not there");
  if (!isShownSubtype(subtypeOf(_ctx, original))) throw RequestError("the referenced element is not an annotation");
  page(pageIndex);
  pdf_document* to = _document;
  const bool sameDocument = source._document == _document;
  // Its entries without the ties to its page, copied into this document when it comes from another.
  PdfHandle shallow(_ctx, call(_ctx, [&] {
    pdf_obj* copy = pdf_copy_dict(_ctx, original);
    // Grafting follows references, so leaving these in could pull the source page or related
    // annotations into the target document.
    for (pdf_obj* key : {PDF_NAME(P), PDF_NAME(Popup), PDF_NAME(IRT), PDF_NAME(Parent)}) pdf_dict_del(_ctx, copy, key);
    return copy;
  }));
  PdfHandle entries;
  if (sameDocument) {
    entries = std::move(shallow);
  } else {
    pdf_obj* from = shallow.get();
    entries = PdfHandle(_ctx, call(_ctx, [&] { return pdf_graft_object(_ctx, to, from); }));
  }
  pdf_obj* made = addCopy(pageIndex, entries.get());
  const int64_t id = idOf(pageIndex, made);
  const PageGeometry g = geometry(pageIndex);
  const fz_rect rect = call(_ctx, [&] { return pdf_dict_get_rect(_ctx, made, PDF_NAME(Rect)); });
  const fz_rect shown = fz_transform_rect(rect, g.toUnits);
  // Transformed as a vector, so the matrix's translation does not count. On an unrotated page,
  // going from (100, 40) to (140, 80) is 40 units right and down, which gives (30, -30) points
  // because y points up in PDF space.
  const fz_point shift = fz_transform_vector(fz_make_point(topLeft.x - shown.x0, topLeft.y - shown.y0), g.fromUnits);
  translateAnnotation(_ctx, made, shift.x, shift.y);
  refresh(pageIndex, made);
  return id;
}

// Looks at page objects without loading pages, so scanning a long document does not fill `_pages`.
// One shown annotation settles a page.
std::vector<int> Annotations::pagesWithAnnotations() {
  std::vector<int> pages;
  pdf_document* doc = _document;
  for (int i = 0; i < _pageCount; ++i) {
    try {
      pdf_obj* pageObject = call(_ctx, [&] { return pdf_lookup_page_obj(_ctx, doc, i); });
      for (pdf_obj* dict : dictionariesOf(_ctx, pageObject)) {
        if (isShownSubtype(subtypeOf(_ctx, dict))) {
          pages.push_back(i);
          break;
        }
      }
    } catch (const MuError&) {
      // A page that cannot be read shows no annotations.
    }
  }
  return pages;
}

// Unlike `loadOne`, it throws for an id that is not live on the page; an empty result means
// another kind or a markup without quads.
std::vector<fz_quad> Annotations::markedQuads(int pageIndex, int64_t id) {
  pdf_obj* dict = find(pageIndex, id);
  if (dict == nullptr) throw RequestError("no annotation " + std::to_string(id) + " on that page");
  if (!isMarkup(subtypeOf(_ctx, dict))) return {};
  const fz_matrix toDisplay = geometry(pageIndex).toDisplay;
  std::vector<fz_quad> quads = quadPointsOf(_ctx, dict);
  for (fz_quad& quad : quads) quad = fz_transform_quad(quad, toDisplay);
  return quads;
}

// Reads the dictionaries instead of MuPDF's link list. The try sits inside the loop, so one
// unreadable link costs only its own area.
std::vector<fz_rect> Annotations::linkAreas(int pageIndex) {
  pdf_page* p = page(pageIndex);
  const fz_matrix toDisplay = geometry(pageIndex).toDisplay;
  std::vector<fz_rect> areas;
  for (pdf_obj* dict : dictionariesOf(_ctx, p->obj)) {
    try {
      if (subtypeOf(_ctx, dict) != "Link") continue;
      const fz_rect r = call(_ctx, [&] { return pdf_dict_get_rect(_ctx, dict, PDF_NAME(Rect)); });
      areas.push_back(fz_transform_rect(r, toDisplay));
    } catch (const MuError&) {
      // A broken link shows no tint.
    }
  }
  return areas;
}

}  // namespace orvane

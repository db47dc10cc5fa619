/*
 * Rebuilds a PDF's page list from packed 32-bit entries, each naming a page of the document, a
 * page of another file or a blank sheet, with an optional quarter-turn count. decodePageEntries
 * validates the whole list and rejects it on the first bad entry; reorderPages relies on those
 * checks and does not repeat them. It holds the old pages, settles or creates a page object for
 * each entry, and only then turns the kept pages and replaces the tree's kids. If an old page is
 * gone afterwards, links and bookmarks that led to it lose their targets.
 */
#include "page_order.h"

#include "connection.h"
#include "pdf_files.h"

#include <algorithm>
#include <string>

namespace orvane {

namespace {

using ObjRef = Handle<pdf_obj, pdf_drop_obj>;

// An entry packs the page index in bits 0-15, the file in bits 16-23, quarter turns in bits 24-25
// and the other-file mark in bit 31; bits 26-30 must be zero. So 0x01000002 is the document's own
// page 2 turned once, and 0x82010003 is page 3 of file 1 turned twice.
constexpr uint32_t kBlankPageIndex = 0xFFFF;
constexpr uint32_t kOtherFileBit = 0x80000000u;
constexpr uint32_t kUnusedEntryBits = 0x7C000000u;
constexpr size_t kMaxPageEntries = 100000;
constexpr int kMaxOutlineWalk = 100000;
constexpr int kMaxOutlineDepth = 64;

// The attributes a page may take from the nodes above it in the page tree.
pdf_obj* const kInheritedKeys[] = {PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox), PDF_NAME(Rotate)};
// What a page brings from another file besides its annotations.
pdf_obj* const kGraftedPageKeys[] = {PDF_NAME(Contents), PDF_NAME(Resources), PDF_NAME(MediaBox),
                                     PDF_NAME(CropBox),  PDF_NAME(BleedBox),  PDF_NAME(TrimBox),
                                     PDF_NAME(ArtBox),   PDF_NAME(Rotate),    PDF_NAME(UserUnit),
                                     PDF_NAME(Group)};

std::string entryError(size_t k, const std::string& what) {
  return "page entry " + std::to_string(k) + " " + what;
}

// The page keeps what it inherited wherever it goes in the new tree.
void takeInheritedAttributes(fz_context* ctx, pdf_obj* page) {
  for (pdf_obj* key : kInheritedKeys) {
    // The page's own value wins over anything above it. This has to run while /Parent still leads
    // through the old tree, because swapInPages repoints it and strips these keys from the root.
    if (pdf_dict_get(ctx, page, key) != nullptr) continue;
    pdf_obj* value = pdf_dict_get_inheritable(ctx, page, key);
    if (value != nullptr) pdf_dict_put_drop(ctx, page, key, pdf_deep_copy_obj(ctx, value));
  }
}

// A second page showing the same content (shared streams) with copies of its annotations.
pdf_obj* copyOwnPage(fz_context* ctx, pdf_document* doc, pdf_obj* page) {
  // The dictionary copy is shallow, so content and resources stay shared with the original.
  // /Parent is left for swapInPages to set, and /Annots is rebuilt below so that the two pages do
  // not edit one list.
  pdf_obj* dict = pdf_copy_dict(ctx, page);
  pdf_dict_del(ctx, dict, PDF_NAME(Parent));
  pdf_dict_del(ctx, dict, PDF_NAME(Annots));
  pdf_obj* copy = pdf_add_object_drop(ctx, doc, dict);
  pdf_obj* annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
  const int count = pdf_array_len(ctx, annots);
  if (count == 0) return copy;
  pdf_obj* copies = pdf_dict_put_array(ctx, copy, PDF_NAME(Annots), count);
  for (int i = 0; i < count; ++i) {
    pdf_obj* annot = pdf_array_get(ctx, annots, i);
    // A popup belongs to its parent annotation, whose copy goes without it.
    if (!pdf_is_dict(ctx, annot) || pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Popup))) {
      continue;
    }
    pdf_obj* annotCopy = pdf_copy_dict(ctx, annot);
    pdf_dict_del(ctx, annotCopy, PDF_NAME(Popup));
    // /P must name the page an annotation sits on, so the copy is pointed at the new page instead
    // of the original.
    pdf_dict_put(ctx, annotCopy, PDF_NAME(P), copy);
    pdf_array_push_drop(ctx, copies, pdf_add_object_drop(ctx, doc, annotCopy));
  }
  return copy;
}

// The annotations of a page of another file, copied without what ties them to that file: their
// page, popup, reply target, form field, and link targets inside it. Form widgets stay behind.
void graftAnnotations(fz_context* ctx, pdf_document* doc, pdf_graft_map* map, pdf_obj* from, pdf_obj* page) {
  pdf_obj* annots = pdf_dict_get(ctx, from, PDF_NAME(Annots));
  const int count = pdf_array_len(ctx, annots);
  if (count == 0) return;
  pdf_obj* copies = pdf_dict_put_array(ctx, page, PDF_NAME(Annots), count);
  for (int i = 0; i < count; ++i) {
    pdf_obj* annot = pdf_array_get(ctx, annots, i);
    pdf_obj* subtype = pdf_dict_get(ctx, annot, PDF_NAME(Subtype));
    if (!pdf_is_dict(ctx, annot) || pdf_name_eq(ctx, subtype, PDF_NAME(Popup)) ||
        pdf_name_eq(ctx, subtype, PDF_NAME(Widget))) {
      continue;
    }
    pdf_obj* bare = pdf_copy_dict(ctx, annot);
    // Grafting follows references, so these keys must go first: a /P left in place would pull the
    // other file's page across too. They are deleted from a copy, which leaves the source file's
    // annotation as it was.
    for (pdf_obj* key : {PDF_NAME(P), PDF_NAME(Popup), PDF_NAME(IRT), PDF_NAME(Parent), PDF_NAME(Dest)}) {
      pdf_dict_del(ctx, bare, key);
    }
    pdf_obj* action = pdf_dict_get(ctx, bare, PDF_NAME(A));
    // Only web links survive. Other actions, such as a GoTo to a page of the source file, would
    // refer to objects that do not belong here.
    if (action != nullptr && !pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(URI))) {
      pdf_dict_del(ctx, bare, PDF_NAME(A));
    }
    pdf_obj* copy = pdf_graft_mapped_object(ctx, map, bare);
    pdf_drop_obj(ctx, bare);
    pdf_dict_put(ctx, copy, PDF_NAME(P), page);
    pdf_array_push_drop(ctx, copies, pdf_add_object_drop(ctx, doc, copy));
  }
}

// Builds a new page from a fixed set of keys, so the source's /Parent, and with it that file's
// page tree, is never followed. Values are looked up through the source's ancestors, because the
// new page will not have them. The caller owns the returned reference.
pdf_obj* graftPage(fz_context* ctx, pdf_document* doc, pdf_graft_map* map, pdf_document* source, int index) {
  pdf_obj* from = pdf_lookup_page_obj(ctx, source, index);
  pdf_obj* dict = pdf_new_dict(ctx, doc, 8);
  pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(Page));
  for (pdf_obj* key : kGraftedPageKeys) {
    pdf_obj* value = pdf_dict_get_inheritable(ctx, from, key);
    if (value != nullptr) pdf_dict_put_drop(ctx, dict, key, pdf_graft_mapped_object(ctx, map, value));
  }
  // The page becomes a numbered object before its annotations are copied, since their /P has to
  // refer to it.
  pdf_obj* page = pdf_add_object_drop(ctx, doc, dict);
  graftAnnotations(ctx, doc, map, from, page);
  return page;
}

// Creates the page object without placing it in the tree; swapInPages does that later. The local
// references to the resources and contents are dropped here, and the caller owns the page.
pdf_obj* blankPage(fz_context* ctx, pdf_document* doc, fz_rect box, int rotate) {
  pdf_obj* resources = pdf_new_dict(ctx, doc, 0);
  fz_buffer* contents = fz_new_buffer(ctx, 1);
  pdf_obj* page = pdf_add_page(ctx, doc, box, rotate, resources, contents);
  fz_drop_buffer(ctx, contents);
  pdf_drop_obj(ctx, resources);
  return page;
}

// The page's box as shown (its own rotation applied), placed at the origin.
fz_rect shownBox(fz_context* ctx, pdf_obj* page) {
  fz_rect media;
  fz_matrix ctm;
  pdf_page_obj_transform(ctx, page, &media, &ctm);
  const fz_rect shown = fz_transform_rect(media, ctm);
  // Only the size is kept: a 612 x 792 page with /Rotate 90 gives a box of 792 x 612.
  return fz_make_rect(0, 0, shown.x1 - shown.x0, shown.y1 - shown.y0);
}

int rotationOf(fz_context* ctx, pdf_obj* page) {
  const int degrees = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
  // Brings the angle into 0-359 and then down to a multiple of 90: -90 becomes 270, and 100
  // becomes 90. The inner addition is needed because % keeps the sign of a negative angle.
  return ((degrees % 360 + 360) % 360) / 90 * 90;
}

// Tells whether a reference leads to a page of the new tree, comparing object numbers since
// different handles can name the same object. The list is borrowed and must outlive this.
struct KeptPages {
  const std::vector<pdf_obj*>* pages;
  bool has(fz_context* ctx, pdf_obj* target) const {
    if (!pdf_is_indirect(ctx, target)) return true;  // not a page reference; left alone
    const int num = pdf_to_num(ctx, target);
    for (pdf_obj* page : *pages) {
      if (pdf_to_num(ctx, page) == num) return true;
    }
    return false;
  }
};

// Only explicit destinations are judged, such as [5 0 R /Fit] when object 5 is no longer a page. A
// named destination is not an array, so it counts as still valid.
bool pointsAway(fz_context* ctx, pdf_obj* destination, const KeptPages& kept) {
  return pdf_is_array(ctx, destination) && !kept.has(ctx, pdf_array_get(ctx, destination, 0));
}

// Works on a link annotation or an outline item, either of which may hold its target in /Dest or
// in a GoTo action. The holder itself stays, and so do actions of other kinds.
void dropLostTarget(fz_context* ctx, pdf_obj* holder, const KeptPages& kept) {
  if (pointsAway(ctx, pdf_dict_get(ctx, holder, PDF_NAME(Dest)), kept)) pdf_dict_del(ctx, holder, PDF_NAME(Dest));
  pdf_obj* action = pdf_dict_get(ctx, holder, PDF_NAME(A));
  if (pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(GoTo)) &&
      pointsAway(ctx, pdf_dict_get(ctx, action, PDF_NAME(D)), kept)) {
    pdf_dict_del(ctx, holder, PDF_NAME(A));
  }
}

// Goes along siblings through /Next and down through /First. The budget is shared by the whole
// walk, so a chain that loops back on itself still ends, while the depth limit bounds the
// recursion. Items at the deepest level are still checked, but their children are not.
void dropLostOutlineTargets(fz_context* ctx, pdf_obj* item, const KeptPages& kept, int depth, int& budget) {
  for (; pdf_is_dict(ctx, item) && budget > 0; item = pdf_dict_get(ctx, item, PDF_NAME(Next))) {
    --budget;
    dropLostTarget(ctx, item, kept);
    if (depth < kMaxOutlineDepth) dropLostOutlineTargets(ctx, pdf_dict_get(ctx, item, PDF_NAME(First)), kept, depth + 1, budget);
  }
}

// The page tree becomes one node holding the new pages in order.
void swapInPages(fz_context* ctx, pdf_document* doc, const std::vector<pdf_obj*>& pages) {
  pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
  pdf_obj* tree = pdf_dict_get(ctx, root, PDF_NAME(Pages));
  if (!pdf_is_dict(ctx, tree)) fz_throw(ctx, FZ_ERROR_GENERIC, "the document has no page tree");
  // The existing root node is reused, so the catalog's reference to it stays valid. The pages must
  // be distinct objects, since each has just one /Parent; reorderPages makes a copy when an entry
  // repeats a page.
  pdf_obj* kids = pdf_new_array(ctx, doc, static_cast<int>(pages.size()));
  for (pdf_obj* page : pages) {
    pdf_array_push(ctx, kids, page);
    pdf_dict_put(ctx, page, PDF_NAME(Parent), tree);
  }
  pdf_dict_put_drop(ctx, tree, PDF_NAME(Kids), kids);
  // With a single flat node, the count is simply the number of kids.
  pdf_dict_put_int(ctx, tree, PDF_NAME(Count), static_cast<int64_t>(pages.size()));
  // Every page carries its own attributes now; the root must not lend others to new pages.
  for (pdf_obj* key : kInheritedKeys) pdf_dict_del(ctx, tree, key);
}

}  // namespace

std::vector<PageEntry> decodePageEntries(const nlohmann::ordered_json& entries, int pageCount,
                                         const std::vector<int>& fileCounts) {
  if (!entries.is_array()) throw RequestError("the page entries are not a list");
  if (entries.empty()) throw RequestError("a document needs at least one page");
  if (entries.size() > kMaxPageEntries) throw RequestError("too many pages");
  std::vector<PageEntry> decoded;
  decoded.reserve(entries.size());
  for (size_t k = 0; k < entries.size(); ++k) {
    const auto& value = entries[k];
    uint64_t raw = 0;
    // The JSON library stores signed and unsigned integers apart, so a non-negative number is
    // accepted in either form. Fractions, negatives and other types are refused.
    if (value.is_number_unsigned()) {
      raw = value.get<uint64_t>();
    } else if (value.is_number_integer() && value.get<int64_t>() >= 0) {
      raw = static_cast<uint64_t>(value.get<int64_t>());
    } else {
      throw RequestError(entryError(k, "is not a page entry"));
    }
    // The range is checked on the 64-bit value, before narrowing; otherwise 0x100000000 would wrap
    // to 0 and pass as the first page.
    if (raw > 0xFFFFFFFFu || (raw & kUnusedEntryBits) != 0) throw RequestError(entryError(k, "is not a page entry"));
    const auto packed = static_cast<uint32_t>(raw);
    PageEntry entry;
    entry.index = static_cast<int>(packed & 0xFFFF);
    entry.file = static_cast<int>((packed >> 16) & 0xFF);
    entry.quarterTurns = static_cast<int>((packed >> 24) & 3);
    // The order of these cases matters. In another file 0xFFFF is an ordinary index checked
    // against that file's page count, while without the mark it means a blank page, and is tested
    // before the document's own page count.
    if ((packed & kOtherFileBit) != 0) {
      entry.kind = PageEntry::Kind::External;
      if (static_cast<size_t>(entry.file) >= fileCounts.size()) throw RequestError(entryError(k, "names an unknown file"));
      if (entry.index >= fileCounts[entry.file]) throw RequestError(entryError(k, "names a page its file lacks"));
    } else if (entry.file != 0) {
      throw RequestError(entryError(k, "names a file without marking the page as another file's"));
    } else if (static_cast<uint32_t>(entry.index) == kBlankPageIndex) {
      entry.kind = PageEntry::Kind::Blank;
    } else if (entry.index >= pageCount) {
      throw RequestError(entryError(k, "names a page the document lacks"));
    }
    decoded.push_back(entry);
  }
  return decoded;
}

// Returns, for each new position, the old index of the page object kept there, or -1 for a copy, a
// blank or a page from another file. With entries for own pages 2, 0, 2 the result is 2, 0, -1.
std::vector<int> reorderPages(fz_context* ctx, pdf_document* document, const std::vector<PageEntry>& entries,
                              const std::vector<pdf_document*>& files) {
  const int oldCount = countPages(ctx, document);
  std::vector<ObjRef> oldPages;
  oldPages.reserve(static_cast<size_t>(oldCount));
  for (int i = 0; i < oldCount; ++i) {
    // The old pages are held by reference so that they outlive the old tree's kids arrays, which
    // swapInPages replaces.
    oldPages.emplace_back(ctx, call(ctx, [&] { return pdf_keep_obj(ctx, pdf_lookup_page_obj(ctx, document, i)); }));
  }
  std::vector<GraftMap> maps(files.size());
  std::vector<ObjRef> made;  // the pages this makes, owned until they are in the tree
  std::vector<pdf_obj*> pages(entries.size(), nullptr);
  std::vector<fz_rect> boxes(entries.size());
  std::vector<int> kept(entries.size(), -1);
  std::vector<bool> taken(static_cast<size_t>(oldCount), false);
  // Kept pages turn only once the new tree goes in, so a failure leaves them as they were.
  std::vector<std::pair<pdf_obj*, int>> turns;

  for (size_t k = 0; k < entries.size(); ++k) {
    const PageEntry& entry = entries[k];
    if (entry.kind == PageEntry::Kind::Blank) continue;
    pdf_obj* page = nullptr;
    if (entry.kind == PageEntry::Kind::Own) {
      pdf_obj* old = oldPages[static_cast<size_t>(entry.index)].get();
      call(ctx, [&] { takeInheritedAttributes(ctx, old); });
      // The first entry to name a page gets the original object; later ones get copies.
      if (!taken[static_cast<size_t>(entry.index)]) {
        taken[static_cast<size_t>(entry.index)] = true;
        kept[k] = entry.index;
        page = old;
      } else {
        made.emplace_back(ctx, call(ctx, [&] { return copyOwnPage(ctx, document, old); }));
        page = made.back().get();
      }
    } else {
      GraftMap& map = maps[static_cast<size_t>(entry.file)];
      // One graft map serves all pages taken from a file, so a font or image they share is copied
      // once. It is made only when an entry first needs that file.
      if (!map) map = GraftMap(ctx, call(ctx, [&] { return pdf_new_graft_map(ctx, document); }));
      pdf_graft_map* graft = map.get();
      pdf_document* source = files[static_cast<size_t>(entry.file)];
      made.emplace_back(ctx, call(ctx, [&] { return graftPage(ctx, document, graft, source, entry.index); }));
      page = made.back().get();
    }
    boxes[k] = call(ctx, [&] { return shownBox(ctx, page); });
    // The box was measured before this entry's turn, so an odd number of quarter turns swaps its
    // sides: 612 x 792 becomes 792 x 612.
    if (entry.quarterTurns % 2 != 0) boxes[k] = fz_make_rect(0, 0, boxes[k].y1, boxes[k].x1);
    if (entry.quarterTurns != 0) {
      // The turn adds to the rotation the page already has: 270 plus two quarter turns is 450,
      // stored as 90. As kept pages are turned later, a copy made for a following entry still
      // starts from the original angle.
      const int rotation = (call(ctx, [&] { return rotationOf(ctx, page); }) + 90 * entry.quarterTurns) % 360;
      if (kept[k] >= 0) {
        turns.emplace_back(page, rotation);
      } else {
        call(ctx, [&] { pdf_dict_put_int(ctx, page, PDF_NAME(Rotate), rotation); });
      }
    }
    pages[k] = page;
  }

  // A blank page takes the size of the page before it; leading blanks that of the first page.
  fz_rect previous = fz_make_rect(0, 0, 612, 792);
  // Blanks are the only null entries at this point. If there is nothing else, the size comes from
  // the old first page, or stays 612 x 792 when the document had none.
  const auto firstPage = std::find_if(pages.begin(), pages.end(), [](pdf_obj* page) { return page != nullptr; });
  if (firstPage != pages.end()) {
    previous = boxes[static_cast<size_t>(firstPage - pages.begin())];
  } else if (oldCount > 0) {
    pdf_obj* first = oldPages[0].get();
    previous = call(ctx, [&] { return shownBox(ctx, first); });
  }
  for (size_t k = 0; k < entries.size(); ++k) {
    if (pages[k] != nullptr) {
      previous = boxes[k];
      continue;
    }
    // The box already includes the turn of the page before, and the blank's own turn comes on top:
    // after a page shown at 300 x 400, a blank turned once shows at 400 x 300. Blanks leave the
    // size unchanged, so a run of them shares it.
    const fz_rect box = previous;
    const int rotation = 90 * entries[k].quarterTurns;
    made.emplace_back(ctx, call(ctx, [&] { return blankPage(ctx, document, box, rotation); }));
    pages[k] = made.back().get();
  }

  // An old page that no entry took is gone from the new tree. When all were taken, no target can
  // have been lost this way and the clean-up below is skipped.
  const bool lostPages = std::find(taken.begin(), taken.end(), false) != taken.end();
  call(ctx, [&] {
    for (const auto& [page, rotation] : turns) pdf_dict_put_int(ctx, page, PDF_NAME(Rotate), rotation);
    swapInPages(ctx, document, pages);
    if (!lostPages) return;
    const KeptPages still{&pages};
    // This runs after all pages exist, so a link to any page of the new tree, wherever it moved,
    // keeps its target.
    for (pdf_obj* page : pages) {
      pdf_obj* annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
      for (int i = 0, n = pdf_array_len(ctx, annots); i < n; ++i) {
        pdf_obj* annot = pdf_array_get(ctx, annots, i);
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Link))) {
          dropLostTarget(ctx, annot, still);
        }
      }
    }
    pdf_obj* outlines = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Root)),
                                     PDF_NAME(Outlines));
    int budget = kMaxOutlineWalk;
    dropLostOutlineTargets(ctx, pdf_dict_get(ctx, outlines, PDF_NAME(First)), still, 0, budget);
  });
  return kept;
}

}  // namespace orvane

/*
 * Converts bookmarks between the PDF's outline and a tree of OutlineEntry values, in both
 * directions. Reading lets MuPDF load and resolve the outline, then copies its linked nodes into
 * nested vectors. Writing creates one dictionary per entry, level by level, and joins them with
 * the Parent, Prev, Next, First and Last links that PDF asks for. Positions in the entries are in
 * displayed page space, so the writer converts them back through the page's transform.
 */
#include "outline.h"

#include <cmath>

namespace orvane {

namespace {

using OutlineTree = Handle<fz_outline, fz_drop_outline>;

std::vector<OutlineEntry> entriesOf(fz_context* ctx, pdf_document* document, int pages, const fz_outline* node,
                                    int depth) {
  std::vector<OutlineEntry> out;
  // Deeper than any reader would show: what lies below is dropped rather than recursed into.
  constexpr int kMaxDepth = 64;
  // The top level has depth 0, so 65 levels are kept. Siblings are walked by the loop and cost no
  // stack.
  if (depth > kMaxDepth) return out;
  for (; node != nullptr; node = node->next) {
    OutlineEntry entry;
    entry.title = node->title != nullptr ? node->title : "";
    // External links and unresolved targets keep their title and children but leave entry.page at
    // its default.
    if (node->uri != nullptr && !fz_is_external_link(ctx, node->uri) && node->page.page >= 0) {
      fz_document* doc = &document->super;
      const fz_location location = node->page;
      int page = -1;
      try {
        page = call(ctx, [&] { return fz_page_number_from_location(ctx, doc, location); });
      } catch (const MuError&) {
        // A target that cannot be resolved leaves the bookmark without one.
      }
      if (page >= 0 && page < pages) {
        entry.page = page;
        // A target may leave a coordinate unset, which MuPDF gives as NaN; 0 is a number that can
        // be transformed and written later.
        entry.x = std::isfinite(node->x) ? node->x : 0;
        entry.y = std::isfinite(node->y) ? node->y : 0;
      }
    }
    entry.children = entriesOf(ctx, document, pages, node->down, depth + 1);
    out.push_back(std::move(entry));
  }
  return out;
}

// Writes one level under `parent` (an indirect object); returns how many items it holds in all.
int writeLevel(fz_context* ctx, pdf_document* document, int pages, pdf_obj* parent,
               const std::vector<OutlineEntry>& entries) {
  // Holds one reference to each item until the siblings are linked; both ways out of the function
  // drop them.
  std::vector<pdf_obj*> items;
  int total = 0;
  try {
    for (const OutlineEntry& entry : entries) {
      const char* title = entry.title.c_str();
      pdf_obj* item = call(ctx, [&] {
        pdf_obj* made = pdf_add_new_dict(ctx, document, 4);
        pdf_dict_put_text_string(ctx, made, PDF_NAME(Title), title);
        pdf_dict_put(ctx, made, PDF_NAME(Parent), parent);
        return made;
      });
      items.push_back(item);
      if (entry.page >= 0 && entry.page < pages) {
        const int page = entry.page;
        const fz_point target = fz_make_point(static_cast<float>(entry.x), static_cast<float>(entry.y));
        call(ctx, [&] {
          pdf_obj* pageObject = pdf_lookup_page_obj(ctx, document, page);
          fz_rect media;
          fz_matrix ctm;
          // On an unrotated page 792 points high with its origin at 0, ctm flips the y axis, so a
          // displayed y of 100 is written as 692.
          pdf_page_obj_transform(ctx, pageObject, &media, &ctm);
          // Displayed points back into the page's own space.
          const fz_point p = fz_transform_point(target, fz_invert_matrix(ctm));
          pdf_obj* dest = pdf_dict_put_array(ctx, item, PDF_NAME(Dest), 5);
          pdf_array_push(ctx, dest, pageObject);
          pdf_array_push(ctx, dest, PDF_NAME(XYZ));
          pdf_array_push_real(ctx, dest, p.x);
          pdf_array_push_real(ctx, dest, p.y);
          // A null zoom in an XYZ destination tells the reader to keep its current zoom.
          pdf_array_push(ctx, dest, PDF_NULL);
        });
      }
      int below = 0;
      if (!entry.children.empty()) below = writeLevel(ctx, document, pages, item, entry.children);
      // Counts the item and everything under it: two entries, the first with three children, make
      // 4 + 1 = 5.
      total += 1 + below;
    }
    // Runs after the loop because Next needs the following item to exist. A single item gets
    // neither Prev nor Next, and is both First and Last.
    call(ctx, [&] {
      for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) pdf_dict_put(ctx, items[i], PDF_NAME(Prev), items[i - 1]);
        if (i + 1 < items.size()) pdf_dict_put(ctx, items[i], PDF_NAME(Next), items[i + 1]);
      }
      if (!items.empty()) {
        pdf_dict_put(ctx, parent, PDF_NAME(First), items.front());
        pdf_dict_put(ctx, parent, PDF_NAME(Last), items.back());
        // Every item opens showing its children.
        pdf_dict_put_int(ctx, parent, PDF_NAME(Count), total);
      }
    });
  } catch (...) {
    for (pdf_obj* item : items) pdf_drop_obj(ctx, item);
    throw;
  }
  for (pdf_obj* item : items) pdf_drop_obj(ctx, item);
  return total;
}

}  // namespace

std::vector<OutlineEntry> readOutline(fz_context* ctx, pdf_document* document) {
  fz_document* doc = &document->super;
  OutlineTree tree;
  try {
    tree = OutlineTree(ctx, call(ctx, [&] { return fz_load_outline(ctx, doc); }));
  } catch (const MuError&) {
    // An outline that cannot be loaded reads as no bookmarks, whereas a failure to count the pages
    // below does reach the caller.
    return {};
  }
  const int pages = call(ctx, [&] { return pdf_count_pages(ctx, document); });
  return entriesOf(ctx, document, pages, tree.get(), 0);
}

void writeOutline(fz_context* ctx, pdf_document* document, const std::vector<OutlineEntry>& entries) {
  // The catalog is borrowed from the document, so unlike root it is not dropped here.
  pdf_obj* catalog = call(ctx, [&] { return pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Root)); });
  if (entries.empty()) {
    call(ctx, [&] { pdf_dict_del(ctx, catalog, PDF_NAME(Outlines)); });
    return;
  }
  pdf_obj* root = call(ctx, [&] {
    pdf_obj* made = pdf_add_new_dict(ctx, document, 4);
    pdf_dict_put(ctx, made, PDF_NAME(Type), PDF_NAME(Outlines));
    return made;
  });
  try {
    const int pages = call(ctx, [&] { return pdf_count_pages(ctx, document); });
    writeLevel(ctx, document, pages, root, entries);
    // Linked in only once the whole tree is written, so an error before this leaves the catalog
    // pointing at its previous outline.
    call(ctx, [&] { pdf_dict_put(ctx, catalog, PDF_NAME(Outlines), root); });
  } catch (...) {
    pdf_drop_obj(ctx, root);
    throw;
  }
  pdf_drop_obj(ctx, root);
}

}  // namespace orvane

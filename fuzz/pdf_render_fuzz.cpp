// PDF bytes through what the engine does with a file: opening it, reading its pages' sizes, and
// loading and drawing its first pages into frames with the page budgets on, cut down so that each
// input takes little time.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "budget.h"
#include "layout.h"
#include "mupdf.h"
#include "page_boxes.h"
#include "renderer.h"

namespace {

constexpr int kPagesDrawn = 4;
// Pages whose sizes the tree walk reads, as the engine reads them all at load.
constexpr int kPagesWalked = 10000;

orvane::BaseContext& base() {
  static orvane::BaseContext context;
  return context;
}

pdf_document* openFromMemory(fz_context* ctx, const std::uint8_t* data, std::size_t size) {
  fz_stream* stream = fz_open_memory(ctx, data, size);
  pdf_document* document = nullptr;
  fz_try(ctx) { document = pdf_open_document_with_stream(ctx, stream); }
  fz_always(ctx) { fz_drop_stream(ctx, stream); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return document;
}

fz_rect pageBox(fz_context* ctx, pdf_document* document, int index) {
  fz_rect media;
  fz_matrix ctm;
  pdf_page_obj_transform(ctx, pdf_lookup_page_obj(ctx, document, index), &media, &ctm);
  return fz_transform_rect(media, ctm);
}

void drawFirstPages(fz_context* ctx, pdf_document* document) {
  const int count = orvane::call(ctx, [&] { return pdf_count_pages(ctx, document); });
  std::vector<fz_rect> walked;
  (void)orvane::readPageBoxes(ctx, document, std::min(count, kPagesWalked), walked);
  std::vector<fz_rect> bounds;
  std::vector<std::pair<double, double>> sizes;
  for (int i = 0; i < count && i < kPagesDrawn; ++i) {
    fz_rect box = fz_make_rect(0, 0, 612, 792);
    try {
      box = orvane::call(ctx, [&] { return pageBox(ctx, document, i); });
    } catch (const orvane::MuError&) {
      // Shown as blank paper of letter size.
    }
    const float w = box.x1 - box.x0, h = box.y1 - box.y0;
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > 5000 || h > 5000) box = fz_make_rect(0, 0, 612, 792);
    bounds.push_back(box);
    sizes.emplace_back(box.x1 - box.x0, box.y1 - box.y0);
  }
  if (bounds.empty()) return;
  orvane::Renderer renderer(ctx, nullptr, nullptr);
  renderer.setDocument(document, bounds);
  const orvane::PageLayout layout = orvane::layOutPages(sizes, false);
  // The top of the document, then its last drawn page with its neighbours above.
  for (const double y : {0.0, layout.pages.back().y0 * 0.5}) {
    orvane::ViewState view;
    view.zoom = 0.5;
    view.width = 500;
    view.height = 700;
    view.yOffset = y;
    auto job = renderer.start(layout, view, orvane::Appearance{}, {}, [] {}, [](std::unique_ptr<orvane_frame_s>) {});
    // Without workers every page is drawn by the caller, as the connection's thread draws them.
    renderer.drawHere(job);
    job->wait();
    (void)renderer.finish(*job);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool capped = [] {
    orvane::capBudgets(0.25, std::size_t{64} << 20);
    return true;
  }();
  (void)capped;
  orvane::ThreadContext thread(base(), true);
  fz_context* ctx = thread.get();
  try {
    orvane::Document document(ctx, orvane::call(ctx, [&] { return openFromMemory(ctx, data, size); }));
    drawFirstPages(ctx, document.get());
  } catch (const std::exception&) {
    // Refused as the engine refuses it: a clear error, nothing drawn.
  }
  return 0;
}

#include "host/gui/pdf_thumb_task.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <mupdf/fitz.h>
#include <unistd.h>

#include "host/gui/log.h"

namespace gui {

namespace {

constexpr double kMaxSide = 2048;

// MuPDF's error handling is setjmp-based: the fz_try blocks below span no C++ object with a
// destructor, and report failures through their return values.
fz_document* OpenDocument(fz_context* ctx, const char* path, const char* password) {
  fz_document* doc = nullptr;
  fz_var(doc);
  fz_try(ctx) {
    doc = fz_open_document(ctx, path);
    if (password[0] != '\0' && fz_needs_password(ctx, doc)) fz_authenticate_password(ctx, doc, password);
  }
  fz_catch(ctx) {
    fz_drop_document(ctx, doc);
    doc = nullptr;
  }
  return doc;
}

// Renders page `index` stretched to width x height on white; null (and `error`) on failure.
fz_pixmap* DrawPage(fz_context* ctx, fz_document* doc, int index, int width, int height, const char** error) {
  fz_page* page = nullptr;
  fz_pixmap* pixmap = nullptr;
  fz_device* device = nullptr;
  fz_var(page);
  fz_var(pixmap);
  fz_var(device);
  fz_try(ctx) {
    if (fz_needs_password(ctx, doc)) fz_throw(ctx, FZ_ERROR_GENERIC, "the document is locked");
    if (index >= fz_count_pages(ctx, doc)) fz_throw(ctx, FZ_ERROR_GENERIC, "no such page");
    page = fz_load_page(ctx, doc, index);
    // The bounds already follow the page's rotation.
    const fz_rect bounds = fz_bound_page(ctx, page);
    const float w0 = bounds.x1 - bounds.x0;
    const float h0 = bounds.y1 - bounds.y0;
    if (!(w0 > 0) || !(h0 > 0)) fz_throw(ctx, FZ_ERROR_GENERIC, "the page is empty");
    pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), width, height, nullptr, 0);
    fz_clear_pixmap_with_value(ctx, pixmap, 255);
    const fz_matrix ctm = fz_concat(fz_translate(-bounds.x0, -bounds.y0),
                                    fz_scale(static_cast<float>(width) / w0, static_cast<float>(height) / h0));
    device = fz_new_draw_device(ctx, fz_identity, pixmap);
    fz_run_page(ctx, page, device, ctm, nullptr);
    fz_close_device(ctx, device);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, device);
    fz_drop_page(ctx, page);
  }
  fz_catch(ctx) {
    *error = fz_caught_message(ctx);
    fz_drop_pixmap(ctx, pixmap);
    pixmap = nullptr;
  }
  return pixmap;
}

bool SavePNG(fz_context* ctx, fz_pixmap* pixmap, const char* path) {
  bool saved = true;
  fz_var(saved);
  fz_try(ctx) { fz_save_pixmap_as_png(ctx, pixmap, path); }
  fz_catch(ctx) { saved = false; }
  return saved;
}

class PDFThumbTask : public ThumbTask {
public:
  PDFThumbTask(fz_context* ctx, fz_document* doc, std::string name) : _ctx(ctx), _doc(doc), _name(std::move(name)) {}
  ~PDFThumbTask() override {
    fz_drop_document(_ctx, _doc);
    fz_drop_context(_ctx);
  }
  PDFThumbTask(const PDFThumbTask&) = delete;
  PDFThumbTask& operator=(const PDFThumbTask&) = delete;

  void RunOnBackgroundThread() override {
    const auto start = std::chrono::steady_clock::now();
    error = Draw();
    if (!error.empty()) Log("[thumb] page " + std::to_string(page_index) + " of " + _name + ": " + error);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

private:
  std::string Draw() {
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0 || width > kMaxSide ||
        height > kMaxSide) {
      Log("[ERROR] Invalid size: " + std::to_string(width) + "x" + std::to_string(height) + " ( " + _name + " )");
      return "invalid size";
    }
    if (page_index > static_cast<std::uint64_t>(INT32_MAX)) return "no such page";
    const int w = std::max(1, static_cast<int>(std::lround(width)));
    const int h = std::max(1, static_cast<int>(std::lround(height)));
    const char* drawError = "cannot draw the page";
    fz_pixmap* pixmap = DrawPage(_ctx, _doc, static_cast<int>(page_index), w, h, &drawError);
    if (pixmap == nullptr) return drawError;
    if (dark) Darken(pixmap);
    std::string result = Write(pixmap);
    fz_drop_pixmap(_ctx, pixmap);
    return result;
  }

  // The page drawn on white, then excluded with the grey `dark_exclusion_value`: paper becomes that
  // grey and ink its opposite, so the page reads as dark without losing its colours' hue order.
  void Darken(fz_pixmap* pixmap) const {
    const float g = std::clamp(dark_exclusion_value, 0.0f, 1.0f);
    const int n = fz_pixmap_components(_ctx, pixmap);
    const int w = fz_pixmap_width(_ctx, pixmap);
    const int h = fz_pixmap_height(_ctx, pixmap);
    const std::ptrdiff_t stride = fz_pixmap_stride(_ctx, pixmap);
    unsigned char* samples = fz_pixmap_samples(_ctx, pixmap);
    for (int y = 0; y < h; ++y) {
      unsigned char* row = samples + y * stride;
      for (int i = 0; i < w * n; ++i) {
        const float c = row[i] / 255.0f;
        const float out = (1 - g) - c * (1 - 2 * g);
        row[i] = static_cast<unsigned char>(std::lround(std::clamp(out, 0.0f, 1.0f) * 255));
      }
    }
  }

  // Through a temporary file next to the target, so that a reader never sees half a PNG.
  std::string Write(fz_pixmap* pixmap) {
    std::string temporary = output_path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return "cannot write " + output_path;
    close(fd);
    if (!SavePNG(_ctx, pixmap, temporary.c_str()) || std::rename(temporary.c_str(), output_path.c_str()) != 0) {
      std::remove(temporary.c_str());
      return "cannot write " + output_path;
    }
    return {};
  }

  fz_context* _ctx;
  fz_document* _doc;
  std::string _name;
};

}  // namespace

std::unique_ptr<ThumbTask> CreatePDFThumbTask(const std::string& url, const std::string& password) {
  std::string path = url;
  if (path.rfind("file://", 0) == 0) path.erase(0, 7);
  // A context of its own: the job moves to the worker and is used by one thread at a time.
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (ctx == nullptr) return nullptr;
  fz_try(ctx) { fz_register_document_handlers(ctx); }
  fz_catch(ctx) {
    fz_drop_context(ctx);
    return nullptr;
  }
  fz_document* doc = OpenDocument(ctx, path.c_str(), password.c_str());
  if (doc == nullptr) {
    fz_drop_context(ctx);
    return nullptr;
  }
  return std::make_unique<PDFThumbTask>(ctx, doc, std::filesystem::path(path).filename().string());
}

}  // namespace gui

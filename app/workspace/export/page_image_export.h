// Pages of the open document as image files: the page ranges a user types, the pixel size of a
// page at a resolution, the names of the files, and the export run that has the engine draw each
// page (over the document's own connection, so unsaved changes show) and turns or re-encodes it
// off the event loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/base/geometry.h"
#include "toolkit/base/future.h"

namespace vellora {

class Editor;

enum class ExportImageFormat { jpeg, png };

// "jpg" or "png".
const char* extensionOf(ExportImageFormat format);

struct ExportPage {
  int index = 0;     // 0-based
  int rotation = 0;  // degrees clockwise, quarter turns from the organizer

  bool operator==(const ExportPage&) const = default;
};

// Typed pages like "1-3, 8" as 0-based indexes in order of first mention; none when any piece is
// not a page or range of the document's `pageCount` pages, or when nothing is named.
std::optional<std::vector<int>> parsePageRanges(std::string_view text, int pageCount);

struct PixelSize {
  int width = 0, height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The image size of a page of `points` at `dpi`, kept within 10000 pixels a side and 60 megapixels.
PixelSize exportPixelSize(Size points, int dpi);

// The document's name made safe as a file name's start: the file name without extension, else
// the tab title without its "* "; "Page" when nothing is left.
std::string exportBaseName(const std::string& documentPath, const std::string& tabTitle);
// "<base>-<number>.<ext>" with the page number padded to the digits of the page count.
std::string exportFileName(const std::string& baseName, int index, int pageCount, ExportImageFormat format);
// `path` when nothing is there, else the first free "stem k.ext" for k = 2, 3, ...
std::filesystem::path uniqueExportPath(const std::filesystem::path& path);

class PageImageExporter : public std::enable_shared_from_this<PageImageExporter> {
public:
  static constexpr int kJpegQuality = 90;

  PageImageExporter(Editor& editor, ExportImageFormat format, int dpi);
  // Waits for the picture being encoded, if any.
  ~PageImageExporter();
  PageImageExporter(const PageImageExporter&) = delete;
  PageImageExporter& operator=(const PageImageExporter&) = delete;

  // The written paths in the order of `pages`; fails at the first page that cannot be written,
  // keeping the files of earlier pages. `onProgress` gets the number of files written so far.
  ui::Future<std::vector<std::string>> run(std::vector<ExportPage> pages, std::string baseName,
                                           std::filesystem::path folder,
                                           std::function<void(int written)> onProgress = {});
  // The run stops before its next page.
  void cancel() { _cancelled = true; }
  bool cancelled() const { return _cancelled; }

  ExportImageFormat format() const { return _format; }
  int dpi() const { return _dpi; }

private:
  static ui::Future<std::vector<std::string>> runPages(std::shared_ptr<PageImageExporter> self,
                                                       std::vector<ExportPage> pages, std::string baseName,
                                                       std::filesystem::path folder,
                                                       std::function<void(int)> onProgress);
  static ui::Future<void> exportPage(std::shared_ptr<PageImageExporter> self, ExportPage page,
                                     std::filesystem::path target);
  static ui::Future<void> writePage(std::shared_ptr<PageImageExporter> self, ExportPage page,
                                    std::filesystem::path rendered, std::filesystem::path target);
  // Whether the engine's picture of `page` is turned or encoded again before it is written; else
  // the engine's PNG is the file.
  bool reencodes(const ExportPage& page) const;
  // Reads the engine's pixels, turns and encodes them on the worker thread.
  ui::Future<std::vector<std::uint8_t>> encodeInBackground(std::filesystem::path rendered, int rotation);

  Editor& _editor;
  ExportImageFormat _format;
  int _dpi;
  bool _cancelled = false;
  std::thread _worker;
};

}  // namespace vellora

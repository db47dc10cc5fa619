/*
 * Exports document pages one after another as JPEG or PNG files, and holds the rules for typed
 * ranges, picture sizes and file names. For each page runPages picks a free name, exportPage has
 * the engine draw into a temporary file, and writePage either moves that file into place or has it
 * encoded on a worker thread. The coroutines share the exporter through `self`, which keeps it
 * alive while they wait. Cancelling is looked at only between pages, and the first failing page
 * ends the run with its exception.
 */
#include "app/workspace/export/page_image_export.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "app/base/file_util.h"
#include "app/base/logger.h"
#include "app/base/temp_path.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_channel.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/viewport.h"
#include "app/workspace/export/image_encoding.h"
#include "toolkit/base/event_loop.h"

namespace vellora {

namespace {

// Limits on one picture, in pixels: the longer side and the total area. exportPixelSize shrinks to
// them before rounding, so they bound memory at high resolutions.
constexpr double kMaxSide = 10000;
constexpr double kMaxPixels = 60000000;

// Decodes to code points so that the separators and dashes outside ASCII can be compared as single
// characters. A byte that cannot start a sequence, or a sequence cut off by the end, yields U+FFFD
// for one byte and decoding goes on at the next; parsePageRanges then refuses the text, as U+FFFD
// is neither digit nor separator.
std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The shift leaves the payload bits of the lead byte: for the bytes E3 80 81 the mask is 0x0F,
    // giving 3, and the two steps below make 0xC0 and then 0x3001, the ideographic comma.
    char32_t c = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += length;
  }
  return out;
}

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool isDash(char32_t c) { return c == U'-' || c == 0x2013 || c == 0x2014 || c == U'~'; }

// White space separates too, so "1 3" means two pages. This works only because parsePageRanges has
// already removed the white space around dashes; otherwise "1 - 3" would fall into three pieces.
bool isSeparator(char32_t c) {
  return c == U',' || c == 0xFF0C || c == U';' || c == 0xFF1B || c == 0x3001 || c == 0x060C || isWhiteSpace(c);
}

// One to six ASCII digits.
std::optional<int> pageNumber(std::u32string_view digits) {
  // Six digits at most keep the value below a million, so the sum cannot overflow. Zero passes
  // here and is refused by the caller.
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  int value = 0;
  for (char32_t c : digits) {
    if (c < U'0' || c > U'9') return std::nullopt;
    value = value * 10 + static_cast<int>(c - U'0');
  }
  return value;
}

int decimalDigits(int value) {
  int digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

// The page's size in PDF points: its inset in the laid-out document (96 per inch) times 0.75.
Size pagePoints(Editor& editor, int index) {
  Rect inset;
  if (PDFViewport* viewport = editor.viewport()) {
    inset = viewport->getPageInsetDimensions(index);
  } else {
    inset = editor.document().pages().at(index)->rect;
  }
  return {inset.width() * 0.75, inset.height() * 0.75};
}

// The error code overload keeps a missing file or a failed removal from throwing, so cleaning up
// does not replace the error being reported.
void removeQuietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may fail only when they reach the disk, so the stream is flushed before its
  // state is tested. On failure it is closed before the removal, since Windows does not delete a
  // file that is open this way.
  out.flush();
  if (!out) {
    out.close();
    removeQuietly(path);
    throw GenericError("cannot write " + redactPath(path.string()));
  }
}

}  // namespace

const char* extensionOf(ExportImageFormat format) { return format == ExportImageFormat::jpeg ? "jpg" : "png"; }

// Gives zero-based indexes in the order typed, each page once. With five pages, "3, 1 – 2,3" is
// normalised to "3, 1-2,3" and yields 2, 0, 1. One bad piece refuses the whole text instead of
// exporting a part of it.
std::optional<std::vector<int>> parsePageRanges(std::string_view text, int pageCount) {
  std::u32string chars = decodeUtf8(text);
  std::size_t begin = 0, end = chars.size();
  while (begin < end && isWhiteSpace(chars[begin])) ++begin;
  while (end > begin && isWhiteSpace(chars[end - 1])) --end;
  // Every dash with the white space around it becomes one hyphen-minus.
  std::u32string normalised;
  for (std::size_t i = begin; i < end; ++i) {
    if (isDash(chars[i])) {
      while (!normalised.empty() && isWhiteSpace(normalised.back())) normalised.pop_back();
      normalised.push_back(U'-');
      while (i + 1 < end && isWhiteSpace(chars[i + 1])) ++i;
    } else {
      normalised.push_back(chars[i]);
    }
  }
  if (normalised.empty()) return std::nullopt;

  std::vector<int> indexes;
  // Marks the pages already listed, so overlapping ranges add nothing twice. A negative count is
  // taken as an empty document, for which no number is accepted.
  std::vector<bool> taken(static_cast<std::size_t>(std::max(pageCount, 0)), false);
  std::size_t at = 0;
  while (at < normalised.size()) {
    if (isSeparator(normalised[at])) {
      ++at;
      continue;
    }
    std::size_t stop = at;
    while (stop < normalised.size() && !isSeparator(normalised[stop])) ++stop;
    const std::u32string_view piece(normalised.data() + at, stop - at);
    at = stop;
    // Splits at the first dash only. "-3" leaves an empty first half and "1-2-3" leaves "2-3" as
    // the second, and pageNumber refuses both.
    const std::size_t dash = piece.find(U'-');
    std::optional<int> first, last;
    if (dash == std::u32string_view::npos) {
      first = last = pageNumber(piece);
    } else {
      first = pageNumber(piece.substr(0, dash));
      last = pageNumber(piece.substr(dash + 1));
    }
    // Also keeps the loop within `taken`: the first page is at least 1 and the last at most
    // pageCount. A backward range such as "5-3" is refused, not reversed.
    if (!first || !last || *first < 1 || *last > pageCount || *last < *first) return std::nullopt;
    for (int page = *first; page <= *last; ++page) {
      if (taken[page - 1]) continue;
      taken[page - 1] = true;
      indexes.push_back(page - 1);
    }
  }
  // Reached with nothing listed when the text holds only separators, such as ",".
  if (indexes.empty()) return std::nullopt;
  return indexes;
}

// Both sides share one scale, so the proportions hold. At 300 dpi a page of 2400 by 3600 points
// would be 10000 by 15000; the side limit makes it 6667 by 10000, and the area limit then 6325 by
// 9487. The area is measured after the side limit has been applied, so a page is not shrunk twice
// for the same excess.
PixelSize exportPixelSize(Size points, int dpi) {
  const double w = points.width, h = points.height;
  double scale = dpi / 72.0;
  const double longer = std::max(w, h) * scale;
  if (longer > kMaxSide) scale *= kMaxSide / longer;
  const double area = w * h * scale * scale;
  if (area > kMaxPixels) scale *= std::sqrt(kMaxPixels / area);
  // A very thin page still gets one pixel on its short side.
  const auto side = [](double value) { return std::max(1, static_cast<int>(std::round(value))); };
  return {side(w * scale), side(h * scale)};
}

// A saved document is named by its file without the last extension, anything else by its tab title
// without the first "* ".
std::string exportBaseName(const std::string& documentPath, const std::string& tabTitle) {
  std::string name;
  if (!documentPath.empty()) {
    name = std::filesystem::path(documentPath).stem().string();
  } else {
    name = tabTitle;
    if (const auto star = name.find("* "); star != std::string::npos) name.erase(star, 2);
  }
  // These characters are not allowed in Windows file names, and a slash would also name a folder.
  // All are ASCII, so bytes of multi-byte UTF-8 characters are left alone.
  for (char& c : name) {
    if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '-';
  }
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t begin = 0, end = name.size();
  while (begin < end && blank(name[begin])) ++begin;
  while (end > begin && blank(name[end - 1])) --end;
  name = name.substr(begin, end - begin);
  // A name of nothing but blanks would leave files starting with the hyphen.
  return name.empty() ? "Page" : name;
}

// Pads the number to the width of the page count, so that names sort in page order: index 4 of 120
// pages gives "-005".
std::string exportFileName(const std::string& baseName, int index, int pageCount, ExportImageFormat format) {
  std::string number = std::to_string(index + 1);
  const int width = decimalDigits(std::max(pageCount, 1));
  if (static_cast<int>(number.size()) < width) number.insert(0, width - number.size(), '0');
  return baseName + "-" + number + "." + extensionOf(format);
}

// Looks for a free name on disk, trying "Report-5 2.jpg" when "Report-5.jpg" exists, then 3 and so
// on. It reserves nothing, so the file has to be written before the next name is asked for. A
// failed lookup counts as free, and the error then shows up in the writing.
std::filesystem::path uniqueExportPath(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return path;
  const std::filesystem::path folder = path.parent_path();
  const std::string stem = path.stem().string(), extension = path.extension().string();
  for (int k = 2;; ++k) {
    std::filesystem::path candidate = folder / (stem + " " + std::to_string(k) + extension);
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
}

PageImageExporter::PageImageExporter(Editor& editor, ExportImageFormat format, int dpi)
    : _editor(editor), _format(format), _dpi(dpi) {}

// Both exportPage, when choosing the temporary format, and writePage, when choosing between moving
// and encoding, rely on this one answer. Were they to differ, a bare PPM could end up under a PNG
// name.
bool PageImageExporter::reencodes(const ExportPage& page) const {
  return _format == ExportImageFormat::jpeg || ((page.rotation % 360) + 360) % 360 != 0;
}

// Destroying a std::thread that is still joinable ends the program, so the last encoding is waited
// for.
PageImageExporter::~PageImageExporter() {
  if (_worker.joinable()) _worker.join();
}

// The exporter must already be owned by a shared_ptr, because shared_from_this throws otherwise.
// The coroutine's copy of it then lasts until the run ends, even if the caller lets go.
ui::Future<std::vector<std::string>> PageImageExporter::run(std::vector<ExportPage> pages, std::string baseName,
                                                            std::filesystem::path folder,
                                                            std::function<void(int written)> onProgress) {
  return runPages(shared_from_this(), std::move(pages), std::move(baseName), std::move(folder), std::move(onProgress));
}

ui::Future<std::vector<std::string>> PageImageExporter::runPages(std::shared_ptr<PageImageExporter> self,
                                                                 std::vector<ExportPage> pages, std::string baseName,
                                                                 std::filesystem::path folder,
                                                                 std::function<void(int)> onProgress) {
  std::vector<std::string> written;
  const int pageCount = static_cast<int>(self->_editor.document().pages().size());
  for (const ExportPage& page : pages) {
    // Stopping here returns the files finished so far as a normal result, not as an error.
    if (self->_cancelled) break;
    const std::filesystem::path target =
        uniqueExportPath(folder / exportFileName(baseName, page.index, pageCount, self->_format));
    ui::Future<void> drawn = exportPage(self, page, target);
    co_await std::move(drawn);
    written.push_back(target.string());
    if (onProgress) onProgress(static_cast<int>(written.size()));
  }
  co_return written;
}

ui::Future<void> PageImageExporter::exportPage(std::shared_ptr<PageImageExporter> self, ExportPage page,
                                               std::filesystem::path target) {
  Editor& editor = self->_editor;
  // Counted again for each page, since other code may run while the export waits. The messages
  // count from 1, the indexes from 0.
  const int pageCount = static_cast<int>(editor.document().pages().size());
  if (page.index < 0 || page.index >= pageCount) {
    throw GenericError("没有第 " + std::to_string(page.index + 1) + " 页(共 " + std::to_string(pageCount) + " 页)");
  }
  // The size is that of the page before its extra rotation; any turn is applied to the drawn
  // pixels later.
  const PixelSize size = exportPixelSize(pagePoints(editor, page.index), self->_dpi);
  // A page that is encoded again comes as bare pixels: compressing it only to undo that here is
  // most of what an export would cost.
  const bool reencoded = self->reencodes(page);
  const std::filesystem::path rendered = generateUniqueTemporaryPath() + (reencoded ? ".ppm" : ".png");
  NativeMessage reply;
  // Without a channel nothing is drawn, so the missing file makes the check below throw.
  if (PDFChannel* channel = editor.channel()) {
    ui::Json request = ui::Json::object({{"_name", "/Thumb.Load"},
                                         {"url", ""},
                                         {"password", ""},
                                         {"pageIndex", page.index},
                                         {"width", size.width},
                                         {"height", size.height},
                                         {"output", rendered.string()},
                                         {"isDark", false}});
    if (reencoded) request["format"] = "ppm";
    // Temporaries of a co_await expression are not safe with this compiler: the call is made first.
    ui::Future<NativeMessage> answer = channel->post(std::move(request), PostOptions{.reportFailure = false});
    reply = co_await std::move(answer);
  }
  // The exception is kept instead of leaving at once, so that the temporary file is removed
  // whether writing succeeds or fails. After a move there is nothing left to remove, which
  // removeQuietly accepts.
  std::exception_ptr failure;
  try {
    std::error_code ec;
    // A successful reply alone is not enough: the file must exist as well, or the later steps
    // would fail with a less useful message.
    if (!replySucceeded(reply) || !std::filesystem::exists(rendered, ec)) {
      throw GenericError("第 " + std::to_string(page.index + 1) + " 页渲染失败: " + replyFailureText(reply));
    }
    ui::Future<void> writing = writePage(self, page, rendered, target);
    co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  removeQuietly(rendered);
  if (failure) std::rethrow_exception(failure);
}

ui::Future<void> PageImageExporter::writePage(std::shared_ptr<PageImageExporter> self, ExportPage page,
                                              std::filesystem::path rendered, std::filesystem::path target) {
  // An unturned PNG is already in its final form, so the drawn file is moved without decoding it.
  if (!self->reencodes(page)) {
    ui::Future<void> moved = moveFile(rendered, target);
    co_await std::move(moved);
    co_return;
  }
  // The worker only reads and encodes. The target is written here once the bytes have arrived, so
  // a failed encoding leaves no partial file behind.
  ui::Future<std::vector<std::uint8_t>> encoding = self->encodeInBackground(rendered, page.rotation);
  const std::vector<std::uint8_t> bytes = co_await std::move(encoding);
  writeBytes(target, bytes);
}

ui::Future<std::vector<std::uint8_t>> PageImageExporter::encodeInBackground(std::filesystem::path rendered,
                                                                            int rotation) {
  // Assigning to a joinable std::thread ends the program, so the worker of the preceding page is
  // joined first. Pages run in turn and its result has already been delivered, so this wait is
  // short.
  if (_worker.joinable()) _worker.join();
  ui::EventLoop& loop = ui::EventLoop::require();
  ui::Completer<std::vector<std::uint8_t>> done;
  // Copied so that the thread uses no member of the exporter.
  const ExportImageFormat format = _format;
  // The exporter outlives the thread (its destructor joins), and the loop outlives the exporter.
  _worker = std::thread([&loop, done, rendered = std::move(rendered), rotation, format]() mutable {
    std::vector<std::uint8_t> bytes;
    // An exception leaving a thread's function ends the program, so it is carried to the loop as a
    // pointer and given to the future there.
    std::exception_ptr failure;
    try {
      RasterImage raster = readPpm(rendered);
      if (rotation % 360 != 0) raster = rotateClockwise(raster, rotation);
      bytes = format == ExportImageFormat::jpeg ? encodeJpeg(raster, kJpegQuality) : encodePng(raster);
    } catch (...) {
      failure = std::current_exception();
    }
    // The future is completed from the event loop, not from the worker, so the completion does not
    // run beside the loop's own code. The bytes are moved along to avoid copying a whole picture.
    loop.postFromAnyThread([done = std::move(done), bytes = std::move(bytes), failure]() mutable {
      if (failure) {
        done.completeError(failure);
      } else {
        done.complete(std::move(bytes));
      }
    });
  });
  return done.future();
}

}  // namespace vellora

/*
 * Turns JSON requests into tasks that merge, split or compress PDF files, and runs them. makeTask
 * picks a factory by the task type; the factory checks the request and opens each input once, so
 * that a wrong password or page number fails before a task exists. A task keeps just plain values
 * and opens its files again in run. While running it counts steps through StepProgress, which also
 * looks for a cancel, and wraps its saving in `writing`, so that a canceled write ends as a cancel
 * and not as an error.
 */
#include "tasks.h"

#include "file_output.h"
#include "jpeg_writer.h"
#include "pdf_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace fs = std::filesystem;

// A missing or null field gives an empty text unless it is required. A value of another type is
// refused even when the field is optional, while an empty text passes even when it is required.
std::string textField(const Json& message, const char* key, bool required) {
  auto it = message.find(key);
  if (it == message.end() || it->is_null()) {
    if (required) throw RequestError(std::string("no \"") + key + "\" given");
    return {};
  }
  if (!it->is_string()) throw RequestError(std::string("\"") + key + "\" is not a text");
  return it->get<std::string>();
}

namespace {

using Buffer = Handle<fz_buffer, fz_drop_buffer>;
using Image = Handle<fz_image, fz_drop_image>;

// Counts steps of a task into whole percents, reporting only rises; the last share of the run
// belongs to writing.
class StepProgress {
 public:
  // At least one step is assumed, so that a task with nothing to count does not divide by zero in
  // step().
  StepProgress(const TaskControl& control, size_t steps, int upTo = 90)
      : _control(control), _steps(std::max<size_t>(steps, 1)), _upTo(upTo) {}
  void step() {
    _control.checkCanceled();
    ++_done;
    // Rounds down: with 4 steps up to 90 the percents are 22, 45, 67 and 90. With 250 steps the
    // first two both give 0 and just the first of them is reported.
    const int percent = static_cast<int>(_done * _upTo / _steps);
    if (percent > _last) {
      _last = percent;
      _control.report(percent);
    }
  }

 private:
  const TaskControl& _control;
  size_t _steps;
  int _upTo;
  size_t _done = 0;
  // Below zero, so that 0 percent counts as a rise too.
  int _last = -1;
};

// Converts a stop during a write into the task's cancel, and any other failure into the error.
template <class F>
void writing(const TaskControl& control, F&& write) {
  // A stopped write fails with whatever error the writer gives. Asking for the cancel first
  // replaces that error with the cancel; when nothing was canceled, the original exception goes on
  // unchanged.
  try {
    write();
  } catch (const std::exception&) {
    control.checkCanceled();
    throw;
  }
  // A cancel that came too late to stop the write still ends the task as canceled.
  control.checkCanceled();
}

std::vector<int> allPages(int count) {
  std::vector<int> pages(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) pages[static_cast<size_t>(i)] = i;
  return pages;
}

// ---- Merge ------------------------------------------------------------------------------------

struct MergeEntry {
  std::string url;
  std::string password;
  // Zero-based and checked against the page count by makeMerge; order and repeats stay as the
  // request gave them.
  std::vector<int> pages;
};

class MergeTask : public Task {
 public:
  MergeTask(std::vector<MergeEntry> entries, std::string output)
      : _entries(std::move(entries)), _output(std::move(output)) {}

  Json run(fz_context* ctx, TaskControl& control) override {
    size_t total = 0;
    for (const MergeEntry& entry : _entries) total += entry.pages.size();
    StepProgress progress(control, total);
    Document target(ctx, call(ctx, [&] { return pdf_create_document(ctx); }));
    for (const MergeEntry& entry : _entries) {
      control.checkCanceled();
      // The source is dropped at the end of its turn, so one input at a time is open beside the
      // target.
      Document source = openPdfFile(ctx, entry.url, entry.password);
      appendPages(ctx, target.get(), source.get(), entry.pages, [&] { progress.step(); });
    }
    pdf_write_options options = pdf_default_write_options;
    options.do_compress = 1;
    writing(control, [&] { saveDocument(ctx, target.get(), _output, options, &control.canceled); });
    // The steps end at 90 at most; the rest is reported once the file is written.
    control.report(100);
    return {{"output", _output}};
  }

 private:
  std::vector<MergeEntry> _entries;
  std::string _output;
};

std::unique_ptr<Task> makeMerge(fz_context* ctx, const Json& request) {
  auto list = request.find("entries");
  if (list == request.end() || !list->is_array() || list->empty()) throw RequestError("no files to merge");
  const std::string output = textField(request, "output", true);
  std::vector<MergeEntry> entries;
  for (const Json& item : *list) {
    if (!item.is_object()) throw RequestError("a merge entry is not an object");
    MergeEntry entry{textField(item, "url", true), textField(item, "password"), {}};
    // Opened here for its page count, which the default page list and the index checks need, and
    // dropped at the end of this turn.
    Document document = openPdfFile(ctx, entry.url, entry.password);
    const int count = countPages(ctx, document.get());
    auto indexes = item.find("indexes");
    // No list means the whole file. An empty list is accepted and adds no pages from this file.
    if (indexes == item.end() || indexes->is_null()) {
      entry.pages = allPages(count);
    } else {
      if (!indexes->is_array()) throw RequestError("the page indexes are not a list");
      for (const Json& index : *indexes) {
        // Compared as 64-bit before the narrowing to int below, so that a huge number is refused
        // rather than wrapped. With 3 pages, 0 to 2 pass and 3 is refused.
        if (!index.is_number_integer() || index.get<int64_t>() < 0 || index.get<int64_t>() >= count) {
          throw RequestError("no page " + index.dump() + " in " + entry.url);
        }
        entry.pages.push_back(index.get<int>());
      }
    }
    entries.push_back(std::move(entry));
  }
  return std::make_unique<MergeTask>(std::move(entries), output);
}

// ---- Split ------------------------------------------------------------------------------------

// Files a failed or canceled split wrote, removed with the folder it made.
class SplitOutputs {
 public:
  explicit SplitOutputs(fs::path folder) : _folder(std::move(folder)) {}
  ~SplitOutputs() {
    // Runs on each way out of the split. Without keep() the files go first, as fs::remove takes
    // away a folder just when it is empty; a folder holding anything else therefore stays. Errors
    // are ignored because a destructor has nobody to tell.
    if (_kept) return;
    std::error_code ignored;
    for (const fs::path& file : _files) fs::remove(file, ignored);
    if (_madeFolder) fs::remove(_folder, ignored);
  }
  SplitOutputs(const SplitOutputs&) = delete;
  SplitOutputs& operator=(const SplitOutputs&) = delete;

  void makeFolder() {
    std::error_code error;
    // Answers false without an error when the folder is there already. _madeFolder then stays
    // false, so a failed split leaves a folder it did not make. Parent folders are not created.
    if (fs::create_directory(_folder, error)) {
      _madeFolder = true;
      return;
    }
    if (error) throw RequestError("cannot make the folder " + _folder.string() + ": " + error.message());
    if (!fs::is_directory(_folder)) throw RequestError("not a folder: " + _folder.string());
  }
  // A name not taken in the folder: "<base>.pdf", else "<base> (2).pdf" and on.
  fs::path uniquePath(const std::string& base) const {
    for (int n = 1;; ++n) {
      const std::string name = n == 1 ? base + ".pdf" : base + " (" + std::to_string(n) + ").pdf";
      fs::path path = _folder / name;
      std::error_code ignored;
      // symlink_status looks at the link itself, so a link whose target is gone counts as taken
      // too. Files this split wrote before are found on the disk the same way, which keeps two
      // equal ranges apart.
      if (!fs::exists(fs::symlink_status(path, ignored))) return path;
    }
  }
  void wrote(fs::path file) { _files.push_back(std::move(file)); }
  void keep() { _kept = true; }

 private:
  fs::path _folder;
  std::vector<fs::path> _files;
  // True just when makeFolder created the folder itself.
  bool _madeFolder = false;
  bool _kept = false;
};

class SplitTask : public Task {
 public:
  SplitTask(std::string url, std::string password, std::string output, std::vector<std::pair<int, int>> ranges)
      : _url(std::move(url)), _password(std::move(password)), _output(std::move(output)), _ranges(std::move(ranges)) {}

  Json run(fz_context* ctx, TaskControl& control) override {
    size_t total = 0;
    for (auto [first, end] : _ranges) total += static_cast<size_t>(end - first);
    // Counts up to 100, as writing happens between the steps of one range and the next and has no
    // share of its own at the end.
    StepProgress progress(control, total, 100);
    Document source = openPdfFile(ctx, _url, _password);
    // Must outlive the loop: an exception from any range unwinds through it and removes the files
    // of the earlier ranges as well.
    SplitOutputs outputs(_output);
    outputs.makeFolder();
    const std::string stem = fs::path(_url).stem().string();
    Json files = Json::array();
    for (auto [first, end] : _ranges) {
      control.checkCanceled();
      Document target(ctx, call(ctx, [&] { return pdf_create_document(ctx); }));
      std::vector<int> pages;
      for (int i = first; i < end; ++i) pages.push_back(i);
      appendPages(ctx, target.get(), source.get(), pages, [&] { progress.step(); });
      // Ranges are zero-based with an exclusive end, names count from one, so `end` is also the
      // number of the last page. From "a.pdf", 1 to 5 gives "a-2-5" and 4 to 5 gives "a-5".
      const std::string base = end - first == 1 ? stem + "-" + std::to_string(end)
                                                : stem + "-" + std::to_string(first + 1) + "-" + std::to_string(end);
      const fs::path path = outputs.uniquePath(base);
      pdf_write_options options = pdf_default_write_options;
      options.do_compress = 1;
      // Listed before the write: a write that fails part-way leaves nothing, a later failure
      // removes what was written.
      outputs.wrote(path);
      writing(control, [&] { saveDocument(ctx, target.get(), path.string(), options, &control.canceled); });
      // Just the name: the folder is given once, as "output".
      files.push_back(path.filename().string());
    }
    // Reached when all ranges are written; from here on the destructor removes nothing.
    outputs.keep();
    return {{"output", _output}, {"files", std::move(files)}};
  }

 private:
  std::string _url, _password, _output;
  // First page and exclusive end, zero-based, never empty: makeSplit refuses the rest.
  std::vector<std::pair<int, int>> _ranges;
};

std::unique_ptr<Task> makeSplit(fz_context* ctx, const Json& request) {
  std::string url = textField(request, "url", true), password = textField(request, "password");
  const std::string output = textField(request, "output", true);
  auto list = request.find("ranges");
  if (list == request.end() || !list->is_array() || list->empty()) throw RequestError("no page ranges");
  Document document = openPdfFile(ctx, url, password);
  const int count = countPages(ctx, document.get());
  std::vector<std::pair<int, int>> ranges;
  for (const Json& range : *list) {
    if (!range.is_array() || range.size() != 2 || !range[0].is_number_integer() || !range[1].is_number_integer()) {
      throw RequestError("a page range is not two whole numbers");
    }
    const int64_t first = range[0].get<int64_t>(), end = range[1].get<int64_t>();
    // `end` may equal the page count, being exclusive. Checked as 64-bit before the casts below.
    // Ranges may overlap or repeat; each gets its own file.
    if (first < 0 || end > count || first >= end) {
      throw RequestError("the page range " + range.dump() + " is not within 1-" + std::to_string(count));
    }
    ranges.emplace_back(static_cast<int>(first), static_cast<int>(end));
  }
  return std::make_unique<SplitTask>(std::move(url), std::move(password), output, std::move(ranges));
}

// ---- Compress ---------------------------------------------------------------------------------

// What the compress task needs to know of one object, read without MuPDF errors escaping.
struct ImageFacts {
  bool image = false;
  bool replaceable = false;
  int width = 0, height = 0;
  // Bytes of the encoded stream as the file states them, which a new JPEG has to beat.
  int64_t length = 0;
  bool gray = false;
};

void inspectObject(fz_context* ctx, pdf_document* doc, int num, ImageFacts* facts) {
  pdf_obj* ref = nullptr;
  // A MuPDF error leaves fz_try by a long jump; fz_var keeps a variable changed inside the try
  // readable in the always and catch blocks. The helpers below rely on it as well.
  fz_var(ref);
  fz_try(ctx) {
    ref = pdf_new_indirect(ctx, doc, num, 0);
    if (pdf_is_stream(ctx, ref) && pdf_name_eq(ctx, pdf_dict_get(ctx, ref, PDF_NAME(Subtype)), PDF_NAME(Image))) {
      facts->image = true;
      facts->width = pdf_dict_get_int(ctx, ref, PDF_NAME(Width));
      facts->height = pdf_dict_get_int(ctx, ref, PDF_NAME(Height));
      // A missing length reads as 0, which no JPEG is smaller than, so recompress then keeps the
      // image.
      facts->length = pdf_dict_get_int(ctx, ref, PDF_NAME(Length));
      const int bits = pdf_dict_get_int(ctx, ref, PDF_NAME(BitsPerComponent));
      // Masks, masked images, decode arrays and bilevel scans do not survive lossy colour
      // samples; they stay as they are.
      facts->replaceable = !pdf_dict_get_bool(ctx, ref, PDF_NAME(ImageMask)) &&
                           pdf_dict_get(ctx, ref, PDF_NAME(SMask)) == nullptr &&
                           pdf_dict_get(ctx, ref, PDF_NAME(Mask)) == nullptr &&
                           pdf_dict_get(ctx, ref, PDF_NAME(Decode)) == nullptr && bits >= 8 &&
                           facts->width >= 16 && facts->height >= 16;
    }
  }
  fz_always(ctx) { pdf_drop_obj(ctx, ref); }
  // Passes the error to the enclosing `call`; run catches it as a MuError.
  fz_catch(ctx) { fz_rethrow(ctx); }
}

fz_image* loadImage(fz_context* ctx, pdf_document* doc, int num) {
  pdf_obj* ref = nullptr;
  fz_image* image = nullptr;
  fz_var(ref);
  fz_var(image);
  fz_try(ctx) {
    ref = pdf_new_indirect(ctx, doc, num, 0);
    image = pdf_load_image(ctx, doc, ref);
  }
  fz_always(ctx) { pdf_drop_obj(ctx, ref); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  // The caller owns the image and has to drop it.
  return image;
}

// Draws the image at `width` × `height` onto white, which resamples and converts its colours.
fz_pixmap* drawImage(fz_context* ctx, fz_image* image, int width, int height, int gray) {
  fz_pixmap* pixmap = nullptr;
  fz_device* device = nullptr;
  fz_var(pixmap);
  fz_var(device);
  fz_try(ctx) {
    pixmap = fz_new_pixmap(ctx, gray ? fz_device_gray(ctx) : fz_device_rgb(ctx), width, height, nullptr, 0);
    // A new pixmap's samples are not set, and this one has no alpha: what the image leaves
    // uncovered would otherwise be noise.
    fz_clear_pixmap_with_value(ctx, pixmap, 255);
    device = fz_new_draw_device(ctx, fz_identity, pixmap);
    // An image fills the unit square, so this scale stretches it over the whole pixmap.
    fz_fill_image(ctx, device, image, fz_scale(static_cast<float>(width), static_cast<float>(height)), 1,
                  fz_default_color_params);
    // Closing finishes the drawing and can raise an error, so it belongs in the try; the drop in
    // the always block just frees the device.
    fz_close_device(ctx, device);
  }
  fz_always(ctx) { fz_drop_device(ctx, device); }
  fz_catch(ctx) {
    // Dropped on failure alone: on success the pixmap goes to the caller, who owns it.
    fz_drop_pixmap(ctx, pixmap);
    fz_rethrow(ctx);
  }
  return pixmap;
}

void replaceImage(fz_context* ctx, pdf_document* doc, int num, const unsigned char* data, size_t size, int width,
                  int height, int gray) {
  pdf_obj* ref = nullptr;
  fz_buffer* buffer = nullptr;
  fz_var(ref);
  fz_var(buffer);
  fz_try(ctx) {
    ref = pdf_new_indirect(ctx, doc, num, 0);
    buffer = fz_new_buffer_from_copied_data(ctx, data, size);
    // The last argument says that the data is encoded already, so the entries describing the
    // encoding have to be set here to match the JPEG.
    pdf_update_stream(ctx, doc, ref, buffer, 1);
    pdf_dict_put(ctx, ref, PDF_NAME(Filter), PDF_NAME(DCTDecode));
    // These parameters belonged to the old filter and would be applied to the JPEG.
    pdf_dict_del(ctx, ref, PDF_NAME(DecodeParms));
    pdf_dict_put_int(ctx, ref, PDF_NAME(Width), width);
    pdf_dict_put_int(ctx, ref, PDF_NAME(Height), height);
    pdf_dict_put_int(ctx, ref, PDF_NAME(BitsPerComponent), 8);
    // drawImage converted the samples, so the old colour space, perhaps an indexed one or CMYK,
    // would misread them.
    pdf_dict_put(ctx, ref, PDF_NAME(ColorSpace), gray ? PDF_NAME(DeviceGray) : PDF_NAME(DeviceRGB));
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, buffer);
    pdf_drop_obj(ctx, ref);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

off_t fileSize(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw RequestError(std::string("cannot measure the output: ") + std::strerror(errno));
  return info.st_size;
}

// The input, held open from the start: when the result goes over it, the bytes it had stay readable.
class InputFile {
 public:
  explicit InputFile(const std::string& path) : _fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat info {};
    if (_fd < 0 || ::fstat(_fd, &info) != 0) throw RequestError("cannot read the file: " + path);
    _size = info.st_size;
  }
  ~InputFile() {
    if (_fd >= 0) ::close(_fd);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  off_t size() const { return _size; }
  // Replaces what `fd` holds with the input's bytes.
  void copyTo(int fd) const {
    // Truncating does not move the write position; without the seek the bytes would land behind a
    // gap of zeros.
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
      throw RequestError(std::string("cannot write: ") + std::strerror(errno));
    }
    char buffer[64 * 1024];
    off_t at = 0;
    for (;;) {
      // Reads at an offset of its own, leaving the descriptor's position alone, so a copy starts
      // at the first byte whatever was read before.
      const ssize_t got = ::pread(_fd, buffer, sizeof buffer, at);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw RequestError(std::string("cannot read the file: ") + std::strerror(errno));
      if (got == 0) break;
      at += got;
      // A write may take less than asked: of 65536 bytes it may take 40000, and the next turn
      // writes the other 25536.
      for (ssize_t done = 0; done < got;) {
        const ssize_t n = ::write(fd, buffer + done, static_cast<size_t>(got - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw RequestError(std::string("cannot write: ") + std::strerror(errno));
        done += n;
      }
    }
  }

 private:
  int _fd;
  off_t _size = 0;
};

class CompressTask : public Task {
 public:
  CompressTask(std::string url, std::string password, std::string output, double quality)
      : _url(std::move(url)), _password(std::move(password)), _output(std::move(output)), _quality(quality) {}

  Json run(fz_context* ctx, TaskControl& control) override {
    const InputFile original(_url);
    Document document = openPdfFile(ctx, _url, _password);
    pdf_document* doc = document.get();
    const int objects = call(ctx, [&] { return pdf_xref_len(ctx, doc); });
    std::vector<std::pair<int, ImageFacts>> images;
    // Object 0 heads the list of free objects and is never an image. The images are gathered
    // before any is changed, so that the progress knows its total.
    for (int num = 1; num < objects; ++num) {
      if (num % 256 == 0) control.checkCanceled();
      ImageFacts facts;
      try {
        call(ctx, [&] { inspectObject(ctx, doc, num, &facts); });
      } catch (const MuError&) {
        continue;  // a broken object is left to the writer
      }
      if (facts.image && facts.replaceable) images.emplace_back(num, facts);
    }
    StepProgress progress(control, images.size(), 80);
    for (const auto& [num, facts] : images) {
      recompress(ctx, doc, num, facts);
      progress.step();
    }

    pdf_write_options options = pdf_default_write_options;
    // Drops objects nothing refers to, renumbers the rest and merges duplicates.
    options.do_garbage = 3;
    options.do_compress = 1;
    options.do_compress_images = 1;
    options.do_compress_fonts = 1;
    // A protected file stays protected with its own passwords: saving the result over the
    // original must not remove them.
    options.do_encrypt = PDF_ENCRYPT_KEEP;
    const pdf_write_options* settings = &options;
    bool keptOriginal = false;
    writing(control, [&] {
      writeAtomically(_output, [&](int fd) {
        Output output = descriptorOutput(ctx, fd, &control.canceled);
        fz_output* out = output.get();
        call(ctx, [&] {
          pdf_write_document(ctx, doc, out, settings);
          fz_close_output(ctx, out);
        });
        // Closed and dropped before measuring: bytes still buffered would be missing from the
        // size, and nothing may write to `fd` through it once the original is copied in.
        output.reset();
        // A result of equal size loses too. The output then holds the input's bytes exactly, and
        // "unchanged" tells so.
        if (fileSize(fd) >= original.size()) {
          original.copyTo(fd);
          keptOriginal = true;
        }
        // copyTo does not look for a cancel, so one that came meanwhile is noticed here, still
        // inside the callback.
        control.checkCanceled();
      });
    });
    control.report(100);
    return {{"output", _output}, {"unchanged", keptOriginal}};
  }

 private:
  // Scales an image down to what the quality keeps and re-encodes it as JPEG, when that is
  // smaller than what the file holds. An image that cannot be read is kept as it is.
  void recompress(fz_context* ctx, pdf_document* doc, int num, const ImageFacts& facts) {
    // The longer side may keep 500 to 3000 pixels. At quality 0.5 the limit is 1750, so 3500 x
    // 2000 is scaled by 0.5 to 1750 x 1000; a smaller image keeps its size, as the scale never
    // exceeds 1.
    const double maxSide = 500 + 2500 * _quality;
    const double scale = std::min(1.0, maxSide / std::max(facts.width, facts.height));
    // A very thin image could round to nothing: 16 x 40000 at quality 0.01 has a limit of 525 and
    // a width of 0.21, which is raised to 1.
    const int width = std::max(1, static_cast<int>(std::lround(facts.width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(facts.height * scale)));
    // Quality 0.05 would give 5 and becomes 10; quality 1 becomes 95.
    const int jpegQuality = std::clamp(static_cast<int>(std::lround(_quality * 100)), 10, 95);
    // One image's failure is swallowed so that the others and the file still go on. The cancel
    // check sits in progress.step(), outside this try, and is not swallowed with it.
    try {
      Image image(ctx, call(ctx, [&] { return loadImage(ctx, doc, num); }));
      fz_image* loaded = image.get();
      // Only true gray stays gray: an indexed image has one component too, but its colours.
      const int gray = call(ctx, [&] { return fz_colorspace_is_gray(ctx, loaded->colorspace) ? 1 : 0; });
      Pixmap pixmap(ctx, call(ctx, [&] { return drawImage(ctx, loaded, width, height, gray); }));
      fz_pixmap* drawn = pixmap.get();
      const std::string jpeg = encodeJpeg(fz_pixmap_samples(ctx, drawn), width, height, gray ? 1 : 3,
                                          fz_pixmap_stride(ctx, drawn), jpegQuality);
      // Scaling alone is no reason to replace: without fewer bytes the image stays at its full
      // size.
      if (static_cast<int64_t>(jpeg.size()) >= facts.length) return;
      const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
      const size_t size = jpeg.size();
      call(ctx, [&] { replaceImage(ctx, doc, num, data, size, width, height, gray); });
    } catch (const MuError&) {
    } catch (const std::runtime_error&) {
    }
  }

  std::string _url, _password, _output;
  // Above 0 and up to 1, checked by makeCompress; it sets both the size limit and the JPEG
  // quality.
  double _quality;
};

std::unique_ptr<Task> makeCompress(fz_context* ctx, const Json& request) {
  std::string url = textField(request, "url", true), password = textField(request, "password");
  const std::string output = textField(request, "output", true);
  auto quality = request.find("quality");
  if (quality == request.end() || !quality->is_number()) throw RequestError("no image quality given");
  const double value = quality->get<double>();
  if (!std::isfinite(value) || value <= 0 || value > 1) throw RequestError("the image quality is not within 0-1");
  // The document is dropped at once: opening it just makes an unreadable file or a wrong password
  // fail here.
  openPdfFile(ctx, url, password);
  return std::make_unique<CompressTask>(std::move(url), std::move(password), output, value);
}

}  // namespace

std::unique_ptr<Task> makeTask(fz_context* ctx, const Json& request) {
  // Type names are matched exactly, with their capital letter.
  const std::string type = textField(request, "taskType", true);
  if (type == "Merge") return makeMerge(ctx, request);
  if (type == "Split") return makeSplit(ctx, request);
  if (type == "Compress") return makeCompress(ctx, request);
  throw RequestError("unknown task type: " + type);
}

}  // namespace orvane

/*
 * Carries content between the desktop clipboard and JSON items. A full read passes one shared job
 * through a chain of asynchronous steps: private data first, then the single best of PDF, image,
 * file list or text, and the job's callback runs at the end of the chain. PDF and image bytes are
 * saved as files whose names come from a counter that the clipboard's "changed" signal moves on.
 * Writing goes the other way: each usable item becomes a content provider, and their union
 * replaces the clipboard content in one step. The free functions at the end serve callers that use
 * the shared object or need plain text from a given clipboard.
 */
#include "host/linux/services/clipboard.h"

#include <gtk/gtk.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/gui/log.h"
#include "host/gui/platform.h"
#include "host/linux/services/temp_dir.h"

namespace gui {
namespace {

constexpr const char* kPdfMime = "application/pdf";
constexpr const char* kUriListMime = "text/uri-list";
constexpr const char* kTextMime = "text/plain;charset=utf-8";
// JPEG and PNG data are passed on as they are; every other image type is converted to PNG.
constexpr const char* kKeptImages[] = {"image/jpeg", "image/png"};
constexpr const char* kTextMimes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT",
                                      "text/html", "text/rtf", "text/richtext", "text/tab-separated-values"};
constexpr const char* kFileListMimes[] = {"text/uri-list", "x-special/gnome-copied-files"};

bool Has(GdkContentFormats* formats, const char* mime) { return gdk_content_formats_contain_mime_type(formats, mime); }

// Whether `formats` offer the value type `type` or any of `mimes`.
template <size_t N>
bool HasAny(GdkContentFormats* formats, GType type, const char* const (&mimes)[N]) {
  // GDK lists value types and MIME types separately, so both have to be asked.
  if (gdk_content_formats_contain_gtype(formats, type)) return true;
  for (const char* mime : mimes) {
    if (Has(formats, mime)) return true;
  }
  return false;
}

bool HasText(GdkContentFormats* formats) { return HasAny(formats, G_TYPE_STRING, kTextMimes); }

bool HasFileList(GdkContentFormats* formats) { return HasAny(formats, GDK_TYPE_FILE_LIST, kFileListMimes); }

// The first image type on offer; nullptr for none.
const char* FirstImageMime(GdkContentFormats* formats) {
  // The kept types are tried before the offer's own order: an offer of image/bmp and image/png
  // gives image/png, so the original bytes can be used without a conversion.
  for (const char* kept : kKeptImages) {
    if (Has(formats, kept)) return kept;
  }
  gsize count = 0;
  const char* const* mimes = gdk_content_formats_get_mime_types(formats, &count);
  for (gsize i = 0; i < count; ++i) {
    if (g_str_has_prefix(mimes[i], "image/")) return mimes[i];
  }
  // A texture offered without an image MIME name still counts as an image, reported as PNG.
  return gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE) ? "image/png" : nullptr;
}

using BytesDone = std::function<void(std::optional<std::string>)>;

// Reads all data of one MIME type.
void ReadMime(GdkClipboard* clipboard, const char* mime, BytesDone done) {
  const char* mimes[] = {mime, nullptr};
  // The callbacks are plain C functions and can't capture, so `done` moves to the heap and travels
  // as user data. Each callback takes it into a unique_ptr, which frees it on an early return; the
  // outer one gives it up with release() when the splice starts, and from then on the inner one
  // owns it.
  gdk_clipboard_read_async(
      clipboard, mimes, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<BytesDone> done(static_cast<BytesDone*>(data));
        GInputStream* input = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
        if (input == nullptr) {
          (*done)(std::nullopt);
          return;
        }
        GOutputStream* output = g_memory_output_stream_new_resizable();
        g_output_stream_splice_async(
            output, input,
            static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                  G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
            G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<BytesDone> done(static_cast<BytesDone*>(data));
              auto* output = G_MEMORY_OUTPUT_STREAM(source);
              if (g_output_stream_splice_finish(G_OUTPUT_STREAM(output), result, nullptr) < 0) {
                (*done)(std::nullopt);
              } else {
                // The stream may have no buffer when no data came. Empty data is still reported as
                // an empty string, which differs from nullopt, the sign of a failed read.
                const auto* bytes = static_cast<const char*>(g_memory_output_stream_get_data(output));
                (*done)(std::string(bytes != nullptr ? bytes : "", g_memory_output_stream_get_data_size(output)));
              }
              // Drops the reference from creation, which had to last until the bytes were copied
              // out.
              g_object_unref(output);
            },
            done.release());
        // The running splice holds the input by itself, so this reference can go now.
        g_object_unref(input);
      },
      new BytesDone(std::move(done)));
}

// GDK decodes the offered image into a texture, which is encoded again as PNG in memory. `done`
// gets nullopt when no texture could be made.
void ReadTexturePNG(GdkClipboard* clipboard, BytesDone done) {
  gdk_clipboard_read_texture_async(
      clipboard, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<BytesDone> done(static_cast<BytesDone*>(data));
        GdkTexture* texture = gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(source), result, nullptr);
        if (texture == nullptr) {
          (*done)(std::nullopt);
          return;
        }
        GBytes* png = gdk_texture_save_to_png_bytes(texture);
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(png, &size));
        (*done)(std::string(bytes != nullptr ? bytes : "", size));
        g_bytes_unref(png);
        g_object_unref(texture);
      },
      new BytesDone(std::move(done)));
}

// g_bytes_new copies the bytes, so the caller's string may go away at once. The caller owns the
// returned provider.
GdkContentProvider* BytesProvider(const char* mime, const std::string& bytes) {
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GdkContentProvider* provider = gdk_content_provider_new_for_bytes(mime, data);
  g_bytes_unref(data);
  return provider;
}

// A missing key and a value that isn't a string both read as "", so Write can test the fields of
// an item without type errors.
std::string Text(const json& item, const char* key) {
  const auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : "";
}

// FORMAT_IMAGE is compared as a literal name, not as a pattern: "image/webp" is no image format
// here, and Write treats it as a plain data item.
bool IsImageFormat(const std::string& format) {
  return format == FORMAT_IMAGE || format == FORMAT_JPEG || format == FORMAT_PNG || format == FORMAT_GIF ||
         format == FORMAT_TIFF || format == FORMAT_JPEG2000;
}

}  // namespace

std::string SniffImageType(const std::string& bytes) {
  // compare() cuts the range at the end of the data, so input shorter than the prefix just doesn't
  // match.
  const auto starts = [&](std::string_view prefix) { return bytes.compare(0, prefix.size(), prefix) == 0; };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xff\xd8\xff")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  // The lengths are given because these signatures contain zero bytes: as a plain C string,
  // "MM\0*" would end after "MM" and match far too much.
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return "image/tiff";
  if (starts(std::string_view("\0\0\0\x0cjP  \r\n\x87\n", 12)) || starts("\xff\x4f\xff\x51")) return "image/jp2";
  if (starts("BM")) return "image/bmp";
  // Other formats start with "RIFF" too, so the name at offset 8 decides. The size test comes
  // first because compare() throws when its start lies beyond the end of the string.
  if (bytes.size() >= 12 && starts("RIFF") && bytes.compare(8, 4, "WEBP") == 0) return "image/webp";
  return "";
}

// State of one read, kept alive by the callbacks that hold its shared_ptr. Steps append to
// `items`, and the last one moves them into `done`, which must run exactly once on each path,
// failures included.
struct Clipboard::ReadJob {
  bool formatsOnly = false;
  json items = json::array();
  std::function<void(json)> done;
};

// Takes its own reference on the clipboard, given back in the destructor. Changes are counted from
// here on.
Clipboard::Clipboard(GdkClipboard* clipboard, std::string temp_dir)
    : _clipboard(GDK_CLIPBOARD(g_object_ref(clipboard))), _tempDir(std::move(temp_dir)) {
  _handler = g_signal_connect(_clipboard, "changed", G_CALLBACK(OnChanged), this);
}

// The GdkClipboard may live longer than this object, so the handler has to go first; otherwise a
// later change would call OnChanged with a dangling pointer.
Clipboard::~Clipboard() {
  g_signal_handler_disconnect(_clipboard, _handler);
  g_object_unref(_clipboard);
}

Clipboard& Clipboard::Default() {
  // Created on first use and never deleted, so callbacks of pending reads that hold `this` stay
  // valid until the process ends. Without a private folder the path is empty, and ReadContent then
  // saves no files.
  static Clipboard* clipboard =
      new Clipboard(gdk_display_get_clipboard(gdk_display_get_default()), PrivateTempDir().value_or(""));
  return *clipboard;
}

// The new count changes the file names of later reads: after the third change a PDF goes to
// Clipboard_3.pdf.
void Clipboard::OnChanged(GdkClipboard*, Clipboard* self) { ++self->_changeCount; }

std::string Clipboard::MakeTempPathWithSuffix(const std::string& suffix) const {
  return _tempDir + "/Clipboard_" + std::to_string(_changeCount) + suffix;
}

// With `formats_only` the items are plain strings and `done` runs before this returns; otherwise
// they are objects and `done` usually runs later. Callers have to cope with both timings.
void Clipboard::Read(bool formats_only, std::function<void(json items)> done) {
  auto job = std::make_shared<ReadJob>();
  job->formatsOnly = formats_only;
  job->done = std::move(done);
  if (formats_only) {
    GdkContentFormats* formats = gdk_clipboard_get_formats(_clipboard);
    json& items = job->items;
    if (Has(formats, FORMAT_PRIVATE)) items.push_back(FORMAT_PRIVATE);
    // Only the first match is reported, in the same order as in ReadContent, so that the announced
    // format is the one a full read delivers. PDF offered together with text gives just "pdf"; the
    // private format is listed in addition.
    if (Has(formats, kPdfMime)) {
      items.push_back(FORMAT_PDF);
    } else if (FirstImageMime(formats) != nullptr) {
      items.push_back(FORMAT_IMAGE);
    } else if (HasFileList(formats)) {
      items.push_back(FORMAT_UNKNOWN);
    } else if (HasText(formats)) {
      items.push_back(FORMAT_TEXT);
    } else {
      Log("Unsupported clipboard format");
    }
    job->done(std::move(items));
    return;
  }
  ReadPrivate(job);
}

// Private data is read before the rest so that it comes first in the items. Whatever happens to
// it, ReadContent follows and finishes the job.
void Clipboard::ReadPrivate(std::shared_ptr<ReadJob> job) {
  if (!Has(gdk_clipboard_get_formats(_clipboard), FORMAT_PRIVATE)) {
    ReadContent(job);
    return;
  }
  ReadMime(_clipboard, FORMAT_PRIVATE, [this, job](std::optional<std::string> data) {
    if (data) {
      // JSON strings must be UTF-8; other bytes would make the library throw when the items are
      // serialized.
      if (IsValidUTF8(*data)) {
        job->items.push_back({{"format", FORMAT_PRIVATE}, {"data", *data}});
      } else {
        Log("[clipboard] private data isn't UTF-8, ignored");
      }
    }
    ReadContent(job);
  });
}

void Clipboard::ReadContent(std::shared_ptr<ReadJob> job) {
  // Asked again here because the clipboard may have changed while the private data was being read.
  // The formats belong to the clipboard, so they are used only before this method returns, not in
  // the callbacks.
  GdkContentFormats* formats = gdk_clipboard_get_formats(_clipboard);
  // Files land under this content's own names; a change while reading does not rename them.
  const auto save = [this, job](const char* format, const std::string& path, std::optional<std::string> data,
                                const char* what) {
    // An item is added only when its file was really written. On failure the job still ends, with
    // the private item if there was one.
    if (data && !data->empty() && !_tempDir.empty() && WriteFileAtomically(path, *data)) {
      job->items.push_back({{"format", format}, {"url", path}});
    } else {
      Log(std::string("[clipboard] ") + what + " data unavailable or not written: " + path);
    }
    job->done(std::move(job->items));
  };
  if (Has(formats, kPdfMime)) {
    const std::string path = MakeTempPathWithSuffix(".pdf");
    // The lambda copies `save`, and with it the shared job, which keeps the job alive until the
    // data arrives.
    ReadMime(_clipboard, kPdfMime, [save, path](auto data) { save(FORMAT_PDF, path, std::move(data), "PDF"); });
    return;
  }
  if (const char* image = FirstImageMime(formats)) {
    if (g_str_equal(image, FORMAT_JPEG) || g_str_equal(image, FORMAT_PNG)) {
      // Both names are made before the read, since the true type is known only once the bytes are
      // there.
      const std::string jpeg = MakeTempPathWithSuffix(".jpg");
      const std::string png = MakeTempPathWithSuffix(".png");
      const bool labelledPNG = g_str_equal(image, FORMAT_PNG);
      ReadMime(_clipboard, image, [save, jpeg, png, labelledPNG](auto data) {
        // Some programs label one type and send the other: the bytes decide.
        const std::string real = data ? SniffImageType(*data) : "";
        // PNG bytes labelled image/jpeg are saved as .png with format image/png. The label counts
        // only when the signature is unknown.
        const bool isPNG = real.empty() ? labelledPNG : real == FORMAT_PNG;
        save(isPNG ? FORMAT_PNG : FORMAT_JPEG, isPNG ? png : jpeg, std::move(data), "image");
      });
      return;
    }
    // Any other image type is decoded by GDK and stored as PNG, whatever its source type was.
    const std::string path = MakeTempPathWithSuffix(".png");
    ReadTexturePNG(_clipboard, [save, path](auto data) { save(FORMAT_PNG, path, std::move(data), "image"); });
    return;
  }
  if (HasFileList(formats)) {
    // File lists are tried before text, so files offered with their paths as text still arrive as
    // files. The object and the shared job travel together in a heap pair, because the callback
    // takes a single pointer.
    gdk_clipboard_read_value_async(
        _clipboard, GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::pair<Clipboard*, std::shared_ptr<ReadJob>>> context(
              static_cast<std::pair<Clipboard*, std::shared_ptr<ReadJob>>*>(data));
          auto& [self, job] = *context;
          // The value belongs to the clipboard and isn't freed here. On failure it is null, the
          // loop is skipped and the text fallback below gets its chance.
          const GValue* value = gdk_clipboard_read_value_finish(GDK_CLIPBOARD(source), result, nullptr);
          bool any = false;
          for (GSList* l = value != nullptr ? static_cast<GSList*>(g_value_get_boxed(value)) : nullptr; l != nullptr;
               l = l->next) {
            // Web addresses are no files: only local files are passed on.
            char* path = g_file_is_native(G_FILE(l->data)) ? g_file_get_path(G_FILE(l->data)) : nullptr;
            // Linux file names can be any bytes, but the path goes into a JSON string, so names
            // that aren't UTF-8 are left out.
            if (path != nullptr && g_utf8_validate(path, -1, nullptr)) {
              // The "url" field holds a plain path here, not a URI.
              job->items.push_back({{"format", FORMAT_UNKNOWN}, {"url", path}});
              any = true;
            }
            g_free(path);
          }
          // A list without a usable file, such as a copied web link, is delivered as text if text
          // is on offer. The formats are fetched anew because time has passed since the read
          // began.
          if (!any && HasText(gdk_clipboard_get_formats(GDK_CLIPBOARD(source)))) {
            self->ReadText(job);
            return;
          }
          job->done(std::move(job->items));
        },
        new std::pair<Clipboard*, std::shared_ptr<ReadJob>>(this, job));
    return;
  }
  if (HasText(formats)) {
    ReadText(job);
    return;
  }
  // The callback is still owed an answer: the private item if one was read, else an empty array.
  Log("Unsupported clipboard format");
  job->done(std::move(job->items));
}

void Clipboard::ReadText(std::shared_ptr<ReadJob> job) {
  // The shared_ptr itself is copied to the heap, as the C callback can only carry a raw pointer;
  // the unique_ptr in the callback releases that copy.
  gdk_clipboard_read_text_async(
      _clipboard, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<ReadJob>> job(static_cast<std::shared_ptr<ReadJob>*>(data));
        char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
        // A failed read adds no item, while empty text does. The JSON value copies the string, so
        // it can be freed right after.
        if (text != nullptr) (*job)->items.push_back({{"format", FORMAT_TEXT}, {"data", text}});
        g_free(text);
        (*job)->done(std::move((*job)->items));
      },
      new std::shared_ptr<ReadJob>(job));
}

void Clipboard::Write(const json& items) {
  // One provider per MIME type: a later item of the same type replaces the earlier one.
  std::vector<std::string> order;
  // The map finds duplicates, and `order` keeps the sequence of first appearance, which the sorted
  // map would lose. Text, PDF, text gives text then PDF, with the second text in the first slot.
  std::map<std::string, GdkContentProvider*> providers;
  // Takes over the provider's reference; a provider that gets replaced is released here.
  const auto put = [&](const std::string& mime, GdkContentProvider* provider) {
    auto [it, inserted] = providers.emplace(mime, provider);
    if (inserted) {
      order.push_back(mime);
    } else {
      g_object_unref(it->second);
      it->second = provider;
    }
  };
  // All items are checked before any provider is made, so a bad one throws with the clipboard
  // untouched and no provider left behind.
  for (const json& item : items) {
    if (!item.is_object()) throw json::type_error::create(302, "clipboard item must be an object", &item);
  }
  for (const json& item : items) {
    const std::string format = Text(item, "format");
    const std::string url = Text(item, "url");
    const std::string data = Text(item, "data");
    if (format == FORMAT_PDF) {
      if (const auto bytes = ReadWholeFile(url)) {
        put(kPdfMime, BytesProvider(kPdfMime, *bytes));
      } else {
        Log("[clipboard] can't read PDF at " + url);
      }
      // The PDF is offered a second time as a file, for programs that paste files. A relative path
      // has no file URI and gives null.
      char* uri = url.empty() ? nullptr : g_filename_to_uri(url.c_str(), nullptr, nullptr);
      // Lines of text/uri-list end with CRLF.
      if (uri != nullptr) put(kUriListMime, BytesProvider(kUriListMime, std::string(uri) + "\r\n"));
      g_free(uri);
    } else if (IsImageFormat(format)) {
      const auto bytes = ReadWholeFile(url);
      if (!bytes) {
        Log("[clipboard] can't read image at " + url);
        // Skips only this item; the others are still written.
        continue;
      }
      std::string mime = SniffImageType(*bytes);
      if (mime.empty()) mime = format == FORMAT_IMAGE ? "image/jpeg" : format == FORMAT_JPEG2000 ? "image/jp2" : format;
      put(mime, BytesProvider(mime.c_str(), *bytes));
    } else if (format == FORMAT_TEXT) {
      // Text is given as a string value, not as bytes, so that GDK can convert it to the text
      // types other programs ask for. kTextMime only serves as its key in the map.
      GValue value = G_VALUE_INIT;
      g_value_init(&value, G_TYPE_STRING);
      g_value_set_string(&value, data.c_str());
      put(kTextMime, gdk_content_provider_new_for_value(&value));
      g_value_unset(&value);
    } else if (!data.empty() && !format.empty()) {
      put(format, BytesProvider(format.c_str(), data));
    }
  }
  std::vector<GdkContentProvider*> list;
  for (const std::string& mime : order) list.push_back(providers[mime]);
  // The union takes over the providers' references, so only the union is released below. With no
  // items it is empty and still replaces the former content.
  GdkContentProvider* content = gdk_content_provider_new_union(list.data(), list.size());
  gdk_clipboard_set_content(_clipboard, content);
  g_object_unref(content);
}

void Clipboard::Clear() { gdk_clipboard_set_content(_clipboard, nullptr); }

void ReadClipboard(bool formats_only, std::function<void(json items)> done) {
  Clipboard::Default().Read(formats_only, std::move(done));
}

void WriteClipboard(const json& items) { Clipboard::Default().Write(items); }

void ClearClipboard() { Clipboard::Default().Clear(); }

// Works on whichever clipboard is passed in and shares no state with the Clipboard class. Empty
// text arrives as "", a failed read as nullopt.
void ReadClipboardText(GdkClipboard* clipboard, std::function<void(std::optional<std::string>)> done) {
  auto* pending = new std::function<void(std::optional<std::string>)>(std::move(done));
  gdk_clipboard_read_text_async(
      clipboard, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::optional<std::string>)>> callback(
            static_cast<std::function<void(std::optional<std::string>)>*>(data));
        char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
        (*callback)(text != nullptr ? std::optional<std::string>(text) : std::nullopt);
        g_free(text);
      },
      pending);
}

// Narrower than HasText, which also accepts an offer of text/html alone: here GDK has to be able
// to deliver a string.
bool ClipboardHasText(GdkClipboard* clipboard) {
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
  return formats != nullptr && gdk_content_formats_contain_gtype(formats, G_TYPE_STRING);
}

void WriteClipboardText(GdkClipboard* clipboard, const std::string& text) { gdk_clipboard_set_text(clipboard, text.c_str()); }

}  // namespace gui

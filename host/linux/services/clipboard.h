// The desktop clipboard (GdkClipboard) in the module's items: private element data, PDF data, images,
// text and file lists. PDF and image data cross as files in the private temporary folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/gui/json.h"

typedef struct _GdkClipboard GdkClipboard;

namespace gui {

inline constexpr const char* FORMAT_PRIVATE = "vellora.mac/private";
inline constexpr const char* FORMAT_PDF = "pdf";
inline constexpr const char* FORMAT_IMAGE = "image/*";
inline constexpr const char* FORMAT_JPEG = "image/jpeg";
inline constexpr const char* FORMAT_PNG = "image/png";
inline constexpr const char* FORMAT_TEXT = "text";
inline constexpr const char* FORMAT_UNKNOWN = "unknown";
inline constexpr const char* FORMAT_JPEG2000 = "image/jpeg2000";
inline constexpr const char* FORMAT_GIF = "image/gif";
inline constexpr const char* FORMAT_TIFF = "image/tiff";

// The plain text of a clipboard, as a window's toolkit asks for it: `done` gets the text (none
// when the clipboard holds none) on the main loop, once its owner answered.
void ReadClipboardText(GdkClipboard* clipboard, std::function<void(std::optional<std::string>)> done);
// Whether a clipboard offers text, told by its formats without fetching the text from its owner.
bool ClipboardHasText(GdkClipboard* clipboard);
void WriteClipboardText(GdkClipboard* clipboard, const std::string& text);

// The MIME type of image bytes by their signature ("image/png", "image/jpeg", ...); "" when unknown.
std::string SniffImageType(const std::string& bytes);

class Clipboard {
public:
  // `temp_dir` receives the files of PDF and image data read from the clipboard.
  Clipboard(GdkClipboard* clipboard, std::string temp_dir);
  ~Clipboard();
  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;

  // The default display's clipboard and the private temporary folder.
  static Clipboard& Default();

  // `done` gets the items, or the format names when `formats_only`; it may run later, and runs on
  // the main loop. The object must outlive the read.
  void Read(bool formats_only, std::function<void(json items)> done);
  void Write(const json& items);
  void Clear();

  // "<temp>/Clipboard_<changes><suffix>": one name per clipboard content.
  std::string MakeTempPathWithSuffix(const std::string& suffix) const;
  std::int64_t change_count() const { return _changeCount; }

private:
  struct ReadJob;
  static void OnChanged(GdkClipboard* clipboard, Clipboard* self);
  void ReadPrivate(std::shared_ptr<ReadJob> job);
  void ReadContent(std::shared_ptr<ReadJob> job);
  void ReadText(std::shared_ptr<ReadJob> job);

  GdkClipboard* _clipboard;
  std::string _tempDir;
  std::int64_t _changeCount = 0;
  unsigned long _handler = 0;
};

}  // namespace gui

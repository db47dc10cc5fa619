// What the core asks of the platform layer beyond the window's own operations. host/linux
// implements these free functions; the core's tests implement them with fakes.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "host/gui/geometry.h"
#include "host/gui/json.h"

namespace gui {

class Window;

// Process and main thread.
// Runs `callable` on the main loop once `delay_ms` has passed; callable from any thread.
void RunOnMainThreadAsync(std::function<void()> callable, std::int64_t delay_ms);
// An exception that a handler of the host caught and answered for: logged and kept as the crash
// reports' last exception, like one that ends the process. Call it inside the catch block.
void RecordCaughtException(const std::exception_ptr& error);
// Asks the application to quit; the platform then calls CanTerminateApplicationNow.
void Terminate();
void Alert(const std::string& text);
// The pointer's position on the screen (y grows upwards).
Point GetMouseLocation();
// Shows the named cursor of the engine ("arrow", "pointer", "text", ...) in `window`; unknown names
// show the arrow.
void SetCursor(Window& window, const std::string& name);

// The PDF engine library. The platform forwards the engine's breadcrumbs and messages to the
// crash-report bridge.
void EngineStart(const std::string& icu_data_path);
// `completed` runs once, on the main thread, when the engine has shut down.
void EngineShutdown(std::function<void()> completed);
void EngineSetTesting();

// Crash reports, printing, review.
void SetLastPDFDocumentURL(const std::string& path);
void Print(Window& window, const std::string& path, std::function<void()> done);
void RequestReview();

// Recent files.
json LoadHistoryItems();
void ClearHistory();
void AddHistoryItem(const std::string& path);

// Panels answer through `done` when the user is done: the chosen paths, or null when cancelled.
void ShowOpenPanel(Window& window, const json& file_types, bool allows_multiple_selection, bool can_choose_directories,
                   bool can_choose_files, const std::optional<std::string>& dir, std::function<void(json items)> done);
void ShowSavePanel(Window& window, const json& file_types, const std::optional<std::string>& dir,
                   const std::optional<std::string>& name_field, std::function<void(json items)> done);

// Files.
void ShowFileViewer(const std::string& path);
void OpenFile(const std::string& path);
bool IsWritableFile(const std::string& path);
// The attribute's bytes; empty when missing or unreadable.
std::string GetFileXAttr(const std::string& path, const std::string& key);
void SetFileXAttr(const std::string& path, const std::string& key, const std::string& value);
void RemoveFileXAttr(const std::string& path, const std::string& key);

// Clipboard.
void ReadClipboard(bool formats_only, std::function<void(json items)> done);
void WriteClipboard(const json& items);
void ClearClipboard();

// Fonts.
json GetAvailableFontFamilies();

// Shows the menu described by `menu` at `screen_position`; `done` gets the chosen intent, "" for none.
void PopupMenu(Window& window, const json& menu, Point screen_position, std::function<void(std::string intent)> done);

}  // namespace gui

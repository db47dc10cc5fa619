// Files on disk: the engine never replaces a target in place (a temporary file in the same folder,
// unnamed where the file system allows it, is written, synced and renamed over it), and sniffs what
// a file is.
#pragma once

#include <functional>

#include "mupdf.h"
#include <string>

namespace orvane {

// Tells a PDF file from an image or a text before MuPDF reads it: a PDF header in the first
// kilobyte, where readers accept it, or, for a file whose header is missing or damaged (MuPDF repairs
// those), an object near the start of a file that is no known image.
bool looksLikePdf(const std::string& path);

// Refuses a path that holds a NUL character: the system would open only the part before it.
void requirePlainPath(const std::string& path);

// `write` fills the temporary file, open on `fd` (read and write) with the target's mode (0644 for a
// new file) already set. A target that exists but may not be written, a missing folder and every
// write error end in a RequestError; the target is then untouched. Stale temporary files that
// killed saves left beside the target are removed. An unsynced file (a picture read once and
// thrown away) is renamed without being synced first.
enum class Durability { synced, unsynced };
void writeAtomically(const std::string& target, const std::function<void(int fd)>& write,
                     Durability durability = Durability::synced);

// Writes the whole document to `target` as above; a set `stop` abandons the write.
void saveDocument(fz_context* ctx, pdf_document* document, const std::string& target, const pdf_write_options& options,
                  const std::atomic<bool>* stop = nullptr);

}  // namespace orvane

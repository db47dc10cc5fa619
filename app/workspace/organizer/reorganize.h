// One tile of the page organizer and the arrangement the engine rebuilds the document from: every
// tile becomes one packed integer, pages of other files name their file by its place in a list.
//
// Entry bits, least significant first: 0-15 the page index (0xFFFF: a blank page), 16-23 the
// file's number for a page of another file, 24-25 clockwise quarter turns, 31 set for a page of
// another file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/base/uri.h"
#include "toolkit/base/json.h"

namespace vellora {

class ThumbData;

struct TransientPageItem {
  std::shared_ptr<ThumbData> thumb;
  int index = -1;          // in its source document; -1 for a blank page
  std::optional<URI> uri;  // the other file it comes from; none: this document
  int rotation = 0;        // degrees clockwise added here: 0, 90, 180 or 270

  bool isBlank() const { return index < 0 && !uri; }
  bool isOwnPage() const { return index >= 0 && !uri; }
};

// Tiles compare by identity: the same page may be shown twice.
using PageItemRef = std::shared_ptr<TransientPageItem>;

struct ReorganizePayload {
  std::vector<std::int64_t> entries;
  std::vector<URI> uris;  // in order of first appearance

  ui::Json entriesJson() const;
  // [{"url": path, "password": password}, ...]
  ui::Json uriPayload() const;
};

class ReorganizeTooComplex : public std::runtime_error {
public:
  explicit ReorganizeTooComplex(const std::string& message) : std::runtime_error(message) {}
  std::string describe() const { return std::string("ReorganizeTooComplex: ") + what(); }
};

inline constexpr std::int64_t kBlankPageEntry = 0xFFFF;
inline constexpr int kMaxEntryPageIndex = 65534;
inline constexpr std::size_t kMaxExternalFiles = 256;

// The tiles in grid order; throws ReorganizeTooComplex for what the entry format cannot hold.
ReorganizePayload encodeReorganize(const std::vector<PageItemRef>& items);

// The merge task's entries that take these tiles' pages out of their files, in order: runs of pages
// of one file share an entry, blank pages are skipped (they do not split a run), own pages come
// from `document`. Rotations are not part of it.
ui::Json extractionEntries(const std::vector<PageItemRef>& items, const URI& document);

}  // namespace vellora

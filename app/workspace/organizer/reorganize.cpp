/*
 * Turns the organizer's tiles, in grid order, into what the engine is sent. encodeReorganize packs
 * each tile into one integer and collects the other files' URIs on the side; the two Json methods
 * then write both lists out in the same order, since an entry refers to its file by list position.
 * extractionEntries is a separate path that groups pages by source file and uses none of the
 * packed bits.
 */
#include "app/workspace/organizer/reorganize.h"

namespace vellora {

ui::Json ReorganizePayload::entriesJson() const {
  ui::Json out = ui::Json::array();
  for (std::int64_t entry : entries) out.push_back(entry);
  return out;
}

ui::Json ReorganizePayload::uriPayload() const {
  ui::Json out = ui::Json::array();
  for (const URI& uri : uris) out.push_back(ui::Json::object({{"url", uri.url}, {"password", uri.password}}));
  return out;
}

namespace {

// Other angles throw instead of being rounded, 360 and negative turns included, so callers must
// normalize first.
std::int64_t rotationBits(int rotation) {
  switch (rotation) {
    case 0: return 0;
    case 90: return 0x1000000;
    case 180: return 0x2000000;
    case 270: return 0x3000000;
    default: throw ReorganizeTooComplex("旋转角度只能是 0/90/180/270,收到 " + std::to_string(rotation));
  }
}

}  // namespace

ReorganizePayload encodeReorganize(const std::vector<PageItemRef>& items) {
  ReorganizePayload payload;
  payload.entries.reserve(items.size());
  for (const PageItemRef& item : items) {
    std::int64_t value = 0;
    if (item->isBlank()) {
      value = kBlankPageEntry;
    } else if (item->uri) {
      std::size_t file = 0;
      while (file < payload.uris.size() && !(payload.uris[file] == *item->uri)) ++file;
      if (file == payload.uris.size()) {
        if (file >= kMaxExternalFiles) throw ReorganizeTooComplex("外部文件超过 256 个,原生侧的文件序号只有 8 位");
        payload.uris.push_back(*item->uri);
      }
      if (item->index < 0 || item->index > kMaxEntryPageIndex) {
        throw ReorganizeTooComplex("外部文件页序号 " + std::to_string(item->index) + " 超出 0.." +
                                   std::to_string(kMaxEntryPageIndex));
      }
      // Page index 4 of the second file in the list gives 0x80010004; a quarter turn added below
      // makes it 0x81010004.
      value = item->index | static_cast<std::int64_t>(file) << 16 | 0x80000000LL;
    } else {
      // No lower bound is needed here: a negative index without a URI was already taken as a blank
      // page.
      if (item->index > kMaxEntryPageIndex) {
        throw ReorganizeTooComplex("本文档页序号 " + std::to_string(item->index) + " 超出 0.." +
                                   std::to_string(kMaxEntryPageIndex));
      }
      value = item->index;
    }
    payload.entries.push_back(value | rotationBits(item->rotation));
  }
  return payload;
}

ui::Json extractionEntries(const std::vector<PageItemRef>& items, const URI& document) {
  ui::Json entries = ui::Json::array();
  std::optional<URI> previous;
  for (const PageItemRef& item : items) {
    if (item->isBlank()) continue;
    const URI& source = item->uri ? *item->uri : document;
    // Only neighbours merge, which keeps the page order: own pages 0 and 1, page 3 of another
    // file, then own page 2 give three entries.
    if (previous && *previous == source) {
      entries.asArray().back()["indexes"].push_back(item->index);
      continue;
    }
    entries.push_back(ui::Json::object({{"url", source.url},
                                        {"password", source.password},
                                        {"indexes", ui::Json::array({item->index})}}));
    previous = source;
  }
  return entries;
}

}  // namespace vellora

// The images of a document's pages as content items ("CONTENT" image items): each image the
// page's own content stream draws, by its place in that stream, with a positive id that stays
// while the document is open. An image the user changes is drawn through a form of its own that
// holds its placement, rotation and crop, so that later changes touch only that form: the page
// reads the same in any reader, and the other content keeps its order.
#pragma once

#include "connection.h"
#include "mupdf.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// Writes the page's content again with every text position an absolute one ("Tm"): it draws the
// same, and MuPDF's content filter keeps the places of the text it leaves when it takes out
// whole text objects before it, which it does not with relative moves.
void absoluteTextPositions(fz_context* ctx, pdf_document* doc, int page);

class ContentImages {
 public:
  // `newId` gives item ids shared with the text blocks of the page.
  ContentImages(fz_context* ctx, std::function<int64_t()> newId);
  ~ContentImages();
  ContentImages(const ContentImages&) = delete;
  ContentImages& operator=(const ContentImages&) = delete;

  void setDocument(pdf_document* document, const std::vector<int64_t>& pageIds, std::vector<fz_rect> bounds);

  bool has(int page, int64_t id);
  // "/Load": the page's image items; with an id, that one.
  Json load(int page);
  Json loadOne(int page, int64_t id);
  // A new image from "filePath", at "rect" or with its natural size at "topLeft".
  Json insert(int page, const Json& props);
  // "rect" (the whole image), "degrees" (absolute, quarter turns), "cropRegion" (the visible part)
  // and "filePath" (another image in its place). The page is unchanged when any of them fails.
  Json update(int page, int64_t id, const Json& props);
  void remove(int page, int64_t id);
  void undelete(int page, int64_t id);
  // Writes the image's own pixels as a PNG file.
  void exportImage(int page, int64_t id, const std::string& path, bool bmp);
  bool hasAlpha(int page, int64_t id);

  // The pages whose content changed since the last call.
  std::vector<int> takeChangedPages();
  // The page's content was rewritten elsewhere: its images are read again, keeping their ids.
  void contentRewritten(int page);

 private:
  struct Item;
  struct PageItems;
  PageItems& itemsOf(int page);
  Item& itemOf(int page, int64_t id);
  std::vector<Item> scan(int page);
  Json props(int page, const Item& item) const;
  // Turns an image the page draws into one drawn through its own form.
  void convert(int page, Item& item);
  void writeForm(Item& item);
  pdf_obj* pageResources(int page, const char* kind);

  fz_context* _ctx;
  std::function<int64_t()> _newId;
  pdf_document* _document = nullptr;
  std::vector<int64_t> _pageIds;
  std::vector<fz_rect> _bounds;
  std::map<int64_t, std::unique_ptr<PageItems>> _pages;  // by page id
  std::set<int> _changed;
};

}  // namespace orvane

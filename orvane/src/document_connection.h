// A document connection (type 0): opens one PDF file with its password exchange, lays its pages
// out, renders frames of what the module shows, draws thumbnails and saves.
#pragma once

#include "annotations.h"
#include "connection.h"
#include "content_blocks.h"
#include "content_images.h"
#include "layout.h"
#include "mupdf.h"
#include "form_fields.h"
#include "outline.h"
#include "page_text.h"
#include "renderer.h"
#include "style_table.h"
#include "text_search.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace orvane {

class DocumentConnection : public Connection {
 public:
  DocumentConnection(std::shared_ptr<EngineServices> services, uint64_t id, ClientBlock* block, std::string params);

 protected:
  void opened() override;
  bool handle(const std::string& name, const Json& message) override;
  bool makesFrameStale(const std::string& name) const override;
  bool hasIdleWork() const override;
  void idleWork() override;
  void closing() override;

 private:
  enum class State { Loading, AwaitingPassword, Loaded, Failed };

  void open();
  void fail(int code, const std::string& error);
  bool authenticate(const std::string& password);
  void finishLoading();
  // The document's pages, known by `ids`, as every part of the connection sees them.
  void takePages(std::vector<int64_t> ids);
  void layOut();
  void sendDimensions();
  void setDirty(bool dirty);
  void requireLoaded() const;

  void applyBrightness(const Json& message);
  void applyViewport(const Json& viewport);
  void onPasswordComplete(const Json& message);
  void onDidChangeView(const Json& message);
  void onSetTwoUpView(bool twoUp);
  void onLifeCycle(const Json& message);
  void onSave(const Json& message);
  void onSetPassword(const Json& message);
  void onThumbLoad(const Json& message);

  // Pointer input, text selection, links and the cursor.
  void onInput(const Json& message);
  void onMouse(int type, int button, int clickCount, double x, double y);
  // The page under a point of the view; `nearest` takes the closest page when between pages.
  std::optional<PagePoint> pagePointAt(double viewX, double viewY, bool nearest) const;
  Json pageUnits(int page, const fz_rect& rect) const;
  double pageUnitX(int page, double x) const;
  double pageUnitY(int page, double y) const;
  void followLink(const std::string& uri);
  void updateHoverCursor(const std::optional<PagePoint>& at);
  void showCursor();
  // Draws the selection and the chosen search hit into the next frame.
  void highlightsChanged();
  void onSelectionDetails(const Json& message);
  void onSelectionIsEmpty(const Json& message);
  void onSelectionClear(const Json& message);
  void onSelectAll();

  void onKey(const Json& message);
  void focusChanged();
  void fieldChanged();
  void requireFocusedText() const;
  void onFormCommand(const std::string& name, const Json& message);

  void onStyleLoad(const Json& message);
  void onStyleEnsure(const Json& message);

  void onOutlineLoad(const Json& message);
  void onOutlineSet(const Json& message);
  Json outlineJson(const std::vector<OutlineEntry>& entries) const;
  std::vector<OutlineEntry> outlineEntries(const Json& items, int depth, size_t& count) const;

  // Annotations (document_annotations.cpp).
  bool handleAnnotationRequest(const std::string& name, const Json& message);
  int pageIndexOf(const Json& message, const char* key = "pageId") const;
  void annotationsChanged();
  void onAnnotationLoad(const Json& message);
  Json withParagraphStyle(const Json& props) const;
  void onContextSnippets(const Json& message);
  void onPaste(const Json& message);
  void tintLinks(const std::function<bool(int)>& shown);
  // The registry of loaded documents that a paste may read from, by document id.
  void registerOpen();
  void unregisterOpen();

  // Editable text blocks (document_content.cpp).
  bool handleContentRequest(const std::string& name, const Json& message);
  // Frames and the shallow-dirty pages follow the text blocks' changes.
  void contentChanged();
  // Writes a page's changed text blocks into its content.
  void writeContentPage(int page);
  // The image requests of the "CONTENT" handler; false for those of text blocks.
  bool handleImageRequest(const std::string& name, const Json& message, int page);

  // Page order and document metadata (document_pages.cpp).
  bool handlePageRequest(const std::string& name, const Json& message);
  void onReorganizePages(const Json& message);
  void onGetMetaEntries(const Json& message);
  void onSetMetaEntries(const Json& message);

  void startFrame();
  // Makes the display list of the page a frame likely shows next.
  void preparePage(int page);
  // Delivers the frame the workers finished, or asks for another when it was overtaken.
  void finishFrame();
  void onFindStart(const Json& message);
  void onFindSelect(const Json& message);
  // Searches the next page; a search goes on between messages, one page at a time.
  void findStep();

  const std::string _params;
  State _state = State::Loading;
  std::string _url;
  std::string _password;
  // Once the module sets a password, every later save writes with it ("" removes protection).
  std::optional<std::string> _newPassword;

  Document _document;
  std::unique_ptr<Renderer> _renderer;
  int64_t _documentId = 0;
  std::vector<std::pair<double, double>> _pointSizes;
  std::vector<int64_t> _pageIds;
  int64_t _nextPageId = 1;
  PageLayout _layout;
  bool _twoUp = false;
  bool _dirty = false;

  Appearance _appearance;
  ViewState _view;
  bool _renderPending = false;
  // The frame being drawn; one at a time, the newest view next.
  std::shared_ptr<FrameJob> _job;
  std::atomic<bool> _jobDone{false};

  std::unique_ptr<PageText> _text;
  std::unique_ptr<FormFields> _forms;
  std::unique_ptr<Annotations> _annotations;
  std::unique_ptr<ContentBlocks> _content;
  std::unique_ptr<ContentImages> _images;
  uint32_t _linkOverlay = 0;  // ARGB tint of link areas; 0 for none
  // Held while this connection's thread works on the document, so that a paste into another
  // document can read from it.
  std::timed_mutex _documentMutex;
  TextSelection _selection;
  Highlights _highlights;
  bool _selecting = false;
  // The button went down in the focused text field and is still down.
  bool _selectingField = false;
  // The link a press landed on; followed when the release lands on it too.
  std::string _pressedLink;
  std::string _moduleCursor = "Pointer";
  std::string _hoverCursor;
  std::string _shownCursor;

  struct Search {
    bool running = false;
    std::u32string needle;
    bool caseSensitive = false;
    size_t context = 48;
    int nextPage = 0;
    struct Hit {
      int page;
      std::vector<fz_quad> quads;
    };
    std::vector<Hit> hits;
    int selected = -1;
  };
  Search _search;
  StyleTable _styles;
};

}  // namespace orvane

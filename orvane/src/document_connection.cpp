#include "document_connection.h"

#include "engine_services.h"
#include "file_output.h"
#include "new_document.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace orvane {

namespace {

// Failure codes of "/DidFinishLoading".
constexpr int kUnreadable = 2;
constexpr int kNotPdf = 3;
constexpr int kUnsupportedEncryption = 5;

// Document ids are unique in the process: the module pastes across documents by id.
std::atomic<int64_t> nextDocumentId{1};

constexpr int kMaxPages = 100000;
constexpr int kMaxFrameSide = 16384;
constexpr int kMaxThumbnailSide = 8192;
// pdf_write_options holds passwords of at most this many bytes.
constexpr size_t kMaxPasswordBytes = 127;

std::string stringOr(const Json& message, const char* key, const std::string& fallback = "") {
  auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::optional<double> numberOf(const Json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_number()) return std::nullopt;
  double value = it->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<bool> boolOf(const Json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<uint32_t> colourOf(const Json& message, const char* key) {
  std::string text = stringOr(message, key);
  if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

bool mentionsEncryption(const std::string& error) {
  return error.find("crypt") != std::string::npos || error.find("security handler") != std::string::npos;
}

}  // namespace

DocumentConnection::DocumentConnection(std::shared_ptr<EngineServices> services, uint64_t id, ClientBlock* block,
                                       std::string params)
    : Connection(std::move(services), id, block), _params(std::move(params)) {}

void DocumentConnection::opened() {
  if (ctx() == nullptr) return fail(0, "the engine has no rendering context");
  _renderer = std::make_unique<Renderer>(ctx());
  Json params = Json::parse(_params, nullptr, false);
  if (params.is_discarded() || !params.is_object()) return fail(0, "the connection parameters are not a JSON object");
  applyBrightness(params);
  if (params.contains("url")) {
    if (!params["url"].is_string()) return fail(0, "the file path is not a text");
    _url = stringOr(params, "url");
    _password = stringOr(params, "password");
    return open();
  }
  if (params.contains("newDocumentInput")) {
    try {
      _document = buildNewDocument(ctx(), params["newDocumentInput"]);
    } catch (const std::exception& e) {
      return fail(kNotPdf, e.what());
    }
    // Never saved: closing it asks whether to keep it.
    _dirty = true;
    return finishLoading();
  }
  fail(0, "the connection parameters name no file");
}

void DocumentConnection::closing() {
  // MuPDF objects go with the thread's context, which ends after this.
  _renderer.reset();
  _document.reset();
}

void DocumentConnection::fail(int code, const std::string& error) {
  _state = State::Failed;
  _document.reset();
  Json event = {{"_name", "/DidFinishLoading"}, {"_success", false}, {"_error", error}};
  if (code != 0) event["_errorCode"] = code;
  sendEvent(event);
  breadcrumb("[orvane] loading failed: " + error);
}

void DocumentConnection::open() {
  struct stat info {};
  if (_url.empty() || ::stat(_url.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return fail(kUnreadable, "cannot read the file");
  }
  FILE* probe = std::fopen(_url.c_str(), "rb");
  if (probe == nullptr) return fail(kUnreadable, "cannot read the file");
  std::fclose(probe);
  if (!hasPdfHeader(_url)) return fail(kNotPdf, "not a PDF file");

  fz_context* c = ctx();
  const char* path = _url.c_str();
  try {
    _document = Document(c, call(c, [&] { return pdf_open_document(c, path); }));
  } catch (const MuError& e) {
    const std::string error = e.what();
    if (mentionsEncryption(error)) return fail(kUnsupportedEncryption, "unsupported encryption: " + error);
    return fail(kNotPdf, "the file cannot be read as PDF: " + error);
  }
  pdf_document* document = _document.get();
  bool needsPassword = false;
  try {
    needsPassword = call(c, [&] { return pdf_needs_password(c, document); }) != 0;
  } catch (const MuError& e) {
    return fail(kUnsupportedEncryption, std::string("unsupported encryption: ") + e.what());
  }
  if (needsPassword && !authenticate(_password)) {
    _state = State::AwaitingPassword;
    _password.clear();
    sendEvent({{"_name", "getPassword"}});
    return;
  }
  finishLoading();
}

bool DocumentConnection::authenticate(const std::string& password) {
  fz_context* c = ctx();
  pdf_document* document = _document.get();
  const char* text = password.c_str();
  try {
    return call(c, [&] { return pdf_authenticate_password(c, document, text); }) != 0;
  } catch (const MuError&) {
    return false;
  }
}

void DocumentConnection::finishLoading() {
  fz_context* c = ctx();
  pdf_document* document = _document.get();
  int count = 0;
  try {
    count = call(c, [&] { return pdf_count_pages(c, document); });
  } catch (const MuError& e) {
    return fail(kNotPdf, std::string("the pages cannot be read: ") + e.what());
  }
  if (count < 0 || count > kMaxPages) return fail(kNotPdf, "the page tree is not plausible");

  std::vector<fz_rect> bounds;
  bounds.reserve(count);
  for (int i = 0; i < count; ++i) {
    fz_rect box = fz_make_rect(0, 0, 612, 792);
    try {
      box = call(c, [&] {
        pdf_obj* page = pdf_lookup_page_obj(c, document, i);
        fz_rect media;
        fz_matrix ctm;
        pdf_page_obj_transform(c, page, &media, &ctm);
        return fz_transform_rect(media, ctm);
      });
    } catch (const MuError&) {
      // A page that cannot be read still takes a place, shown as blank paper.
    }
    const float w = box.x1 - box.x0, h = box.y1 - box.y0;
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > 200000 || h > 200000) {
      box = fz_make_rect(0, 0, 612, 792);
    }
    bounds.push_back(box);
  }

  _pointSizes.clear();
  _pageIds.clear();
  for (int i = 0; i < count; ++i) {
    _pointSizes.emplace_back(bounds[i].x1 - bounds[i].x0, bounds[i].y1 - bounds[i].y0);
    _pageIds.push_back(i + 1);
  }
  _renderer->setDocument(document, std::move(bounds));
  _documentId = nextDocumentId++;
  _state = State::Loaded;
  layOut();
  sendDimensions();
  sendEvent({{"_name", "/DidFinishLoading"}, {"_success", true}});
  breadcrumb("[orvane] loaded a document of " + std::to_string(count) + " pages");
  _renderPending = true;
}

void DocumentConnection::layOut() { _layout = layOutPages(_pointSizes, _twoUp); }

void DocumentConnection::sendDimensions() {
  Json pages = Json::array();
  for (size_t i = 0; i < _layout.pages.size(); ++i) {
    const Rect& r = _layout.pages[i];
    pages.push_back({{"id", _pageIds[i]}, {"x", r.x0}, {"y", r.y0}, {"width", r.width()}, {"height", r.height()}});
  }
  sendEvent({{"_name", "documentDimensions"},
             {"documentId", _documentId},
             {"documentDirty", _dirty},
             {"width", _layout.width},
             {"height", _layout.height},
             {"pageDimensions", std::move(pages)}});
}

void DocumentConnection::setDirty(bool dirty) {
  if (dirty == _dirty) return;
  _dirty = dirty;
  sendEvent({{"_name", "/Document.OnDirtyChanged"}, {"dirty", dirty}});
}

void DocumentConnection::requireLoaded() const {
  if (_state != State::Loaded) throw RequestError("the document is not loaded");
}

bool DocumentConnection::makesFrameStale(const std::string& name) const {
  return name == "viewport" || name == "/DidChangeView" || name == "setTwoUpView" || name == "/SetBrightness" ||
         name == "/Paint.Invalidate";
}

bool DocumentConnection::hasIdleWork() const { return _renderPending && _state == State::Loaded && _view.sized(); }

void DocumentConnection::idleWork() {
  _renderPending = false;
  fz_cookie cookie{};
  setAbortFlag(&cookie.abort);
  std::unique_ptr<orvane_frame_s> frame;
  try {
    frame = _renderer->render(_layout, _view, _appearance, &cookie);
  } catch (...) {
    setAbortFlag(nullptr);
    throw;
  }
  setAbortFlag(nullptr);
  // An aborted frame was overtaken by a newer view, which is waiting in the inbox.
  if (!frame) {
    _renderPending = true;
    return;
  }
  deliverFrame(std::move(frame));
}

bool DocumentConnection::handle(const std::string& name, const Json& message) {
  if (name == "getPasswordComplete") {
    onPasswordComplete(message);
  } else if (name == "viewport") {
    applyViewport(message);
  } else if (name == "/DidChangeView") {
    onDidChangeView(message);
  } else if (name == "stopScrolling") {
    // The engine runs no scroll animation of its own.
  } else if (name == "setTwoUpView") {
    if (auto twoUp = boolOf(message, "enableTwoUpView")) onSetTwoUpView(*twoUp);
  } else if (name == "/Paint.Invalidate") {
    if (_renderer) _renderer->dropCaches();
    _renderPending = true;
  } else if (name == "/SetBrightness") {
    applyBrightness(message);
    _renderPending = true;
  } else if (name == "/Cursor.Update") {
    std::string cursor = stringOr(message, "cursor");
    if (!cursor.empty()) setCursor(cursor);
  } else if (name == "/LifeCycle.Set") {
    onLifeCycle(message);
  } else if (name == "/Document.Save") {
    onSave(message);
  } else if (name == "/Document.SetPassword") {
    onSetPassword(message);
  } else if (name == "/Thumb.Load") {
    onThumbLoad(message);
  } else {
    return false;
  }
  return true;
}

void DocumentConnection::applyBrightness(const Json& message) {
  _appearance.dark = boolOf(message, "isDark").value_or(false);
  _appearance.background = colourOf(message, "backgroundColor").value_or(_appearance.dark ? 0xff424242 : 0xffe0e0e0);
  _appearance.pageBorder = colourOf(message, "pageBorderColor").value_or(_appearance.dark ? 0xff000000 : 0xffbdbdbd);
  std::string shift = stringOr(message, "grayScaleShift", "14");
  int value = 14;
  if (!shift.empty() && shift.size() <= 3 && shift.find_first_not_of("0123456789") == std::string::npos) {
    value = std::stoi(shift);
  }
  _appearance.grayScaleShift = std::min(value, 100);
}

void DocumentConnection::applyViewport(const Json& viewport) {
  if (auto zoom = numberOf(viewport, "zoom"); zoom && *zoom > 0) _view.zoom = std::clamp(*zoom, 0.01, 100.0);
  if (auto x = numberOf(viewport, "xOffset")) _view.xOffset = std::clamp(*x, -1e7, 1e7);
  if (auto y = numberOf(viewport, "yOffset")) _view.yOffset = std::clamp(*y, -1e7, 1e7);
  auto options = viewport.find("layoutOptions");
  if (options != viewport.end() && options->is_object()) {
    if (auto twoUp = boolOf(*options, "twoUpViewEnabled")) onSetTwoUpView(*twoUp);
  }
  _renderPending = true;
}

void DocumentConnection::onDidChangeView(const Json& message) {
  auto width = numberOf(message, "width"), height = numberOf(message, "height");
  auto ratio = numberOf(message, "pixelRatio");
  if (width && height && *width >= 0 && *height >= 0) {
    const double r = ratio && *ratio > 0 ? std::min(*ratio, 8.0) : _view.pixelRatio;
    if (*width * r <= kMaxFrameSide && *height * r <= kMaxFrameSide) {
      _view.width = *width;
      _view.height = *height;
      _view.pixelRatio = r;
    } else {
      breadcrumb("[orvane] ignored a view larger than a frame can be");
    }
  }
  if (auto zoom = numberOf(message, "zoom"); zoom && *zoom > 0) _view.zoom = std::clamp(*zoom, 0.01, 100.0);
  if (auto x = numberOf(message, "x")) _view.xOffset = std::clamp(*x, -1e7, 1e7);
  if (auto y = numberOf(message, "y")) _view.yOffset = std::clamp(*y, -1e7, 1e7);
  auto viewport = message.find("viewport");
  if (viewport != message.end() && viewport->is_object()) applyViewport(*viewport);
  _renderPending = true;
}

void DocumentConnection::onSetTwoUpView(bool twoUp) {
  if (twoUp == _twoUp) return;
  _twoUp = twoUp;
  if (_state != State::Loaded) return;
  layOut();
  sendDimensions();
  _renderPending = true;
}

void DocumentConnection::onPasswordComplete(const Json& message) {
  if (_state != State::AwaitingPassword) return;
  const std::string password = stringOr(message, "password");
  if (!authenticate(password)) {
    sendEvent({{"_name", "getPassword"}});
    return;
  }
  _password = password;
  finishLoading();
}

void DocumentConnection::onLifeCycle(const Json& message) {
  const std::string state = stringOr(message, "state");
  if (state != "foreground" && state != "background") throw RequestError("unknown life-cycle state: " + state);
  // In the background the display lists are only memory; they are rebuilt when needed.
  if (state == "background" && _renderer) _renderer->dropCaches();
  reply(message, Json::object());
}

void DocumentConnection::onSave(const Json& message) {
  requireLoaded();
  const std::string url = stringOr(message, "url");
  if (url.empty()) throw RequestError("no file path to save to");
  pdf_write_options options = pdf_default_write_options;
  if (_newPassword) {
    if (_newPassword->empty()) {
      options.do_encrypt = PDF_ENCRYPT_NONE;
    } else {
      options.do_encrypt = PDF_ENCRYPT_AES_256;
      std::strncpy(options.upwd_utf8, _newPassword->c_str(), sizeof options.upwd_utf8 - 1);
      std::strncpy(options.opwd_utf8, _newPassword->c_str(), sizeof options.opwd_utf8 - 1);
    }
  }
  fz_context* c = ctx();
  pdf_document* document = _document.get();
  saveDocument(c, document, url, options);
  const bool passwordChanged = _newPassword && *_newPassword != _password;
  if (url != _url || passwordChanged) {
    _url = url;
    if (_newPassword) _password = *_newPassword;
    Json event = {{"_name", "/Document.OnURIChanged"}, {"url", _url}};
    // The module keeps the password with the path; it only needs it when there is one.
    if (!_password.empty()) event["password"] = _password;
    sendEvent(event);
  }
  setDirty(false);
  breadcrumb("[orvane] saved a document");
  reply(message, Json::object());
}

void DocumentConnection::onSetPassword(const Json& message) {
  requireLoaded();
  auto it = message.find("password");
  if (it == message.end() || !it->is_string()) throw RequestError("no password given");
  const std::string password = it->get<std::string>();
  if (password.size() > kMaxPasswordBytes) throw RequestError("the password is too long");
  if (password.find('\0') != std::string::npos) throw RequestError("the password holds a NUL character");
  _newPassword = password;
  setDirty(true);
  reply(message, Json::object());
}

void DocumentConnection::onThumbLoad(const Json& message) {
  requireLoaded();
  auto index = message.find("pageIndex");
  if (index == message.end() || !index->is_number_integer()) throw RequestError("no page index");
  const int64_t page = index->get<int64_t>();
  if (page < 0 || page >= static_cast<int64_t>(_pointSizes.size())) throw RequestError("no such page");
  auto width = numberOf(message, "width"), height = numberOf(message, "height");
  if (!width || !height || *width < 1 || *height < 1 || *width > kMaxThumbnailSide || *height > kMaxThumbnailSide) {
    throw RequestError("invalid thumbnail size");
  }
  const std::string output = stringOr(message, "output");
  if (output.empty()) throw RequestError("no output path");
  const bool dark = boolOf(message, "isDark").value_or(false);
  int lift = _appearance.grayScaleShift * 255 / 100;
  if (auto exclusion = numberOf(message, "darkExclusionValue")) {
    lift = static_cast<int>(std::clamp(*exclusion, 0.0, 1.0) * 255);
  }
  _renderer->writeThumbnail(static_cast<int>(page), static_cast<int>(*width), static_cast<int>(*height), dark, lift,
                            output);
  reply(message, Json::object());
}

}  // namespace orvane

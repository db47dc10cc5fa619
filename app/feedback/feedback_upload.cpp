/*
 * Builds a feedback report as a multipart form, posts it, and sends the attached document in a
 * second request when the reply carries an id and a token. FeedbackUpload::send drives the whole
 * path: it measures the document, derives the total and the timeout, gives the HTTP client a pull
 * reader over a MultipartBody, and maps the reply to a status. The cancel flag is shared with both
 * requests, and progress comes back as tasks posted to the event loop. Lengths are announced
 * before any byte is read, so they must match what the readers deliver.
 */
#include "app/feedback/feedback_upload.h"

#include <sys/random.h>

#include <algorithm>
#include <stdexcept>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/base/string_ex.h"
#include "toolkit/base/event_loop.h"

#ifndef VELLORA_FEEDBACK_URL
#define VELLORA_FEEDBACK_URL ""
#endif

namespace vellora {
namespace {

constexpr std::size_t kLoggedResponse = 300;

std::string cut(const std::string& text) { return text.size() > kLoggedResponse ? text.substr(0, kLoggedResponse) : text; }

// Posts each progress figure from the HTTP worker to the loop that sent the report.
std::function<void(long long)> postedProgress(ui::EventLoop& loop, std::function<void(std::int64_t)> progress) {
  if (!progress) return {};
  // The loop is held by reference and must outlive the request. Each posted task owns a copy of
  // the callback, so one still queued after the report has ended needs nothing from the upload
  // object.
  return [&loop, progress](long long sent) {
    loop.postFromAnyThread([progress, sent] { progress(static_cast<std::int64_t>(sent)); });
  };
}

}  // namespace

// ---------------------------------------------------------------------------------------------

MultipartBody::MultipartBody(std::string boundary) : _boundary(std::move(boundary)) {}

void MultipartBody::field(std::string name, std::string text) {
  _parts.push_back({std::move(name), std::nullopt, std::nullopt, std::move(text)});
}

void MultipartBody::bytes(std::string data) {
  _parts.push_back({"screenshot", "screenshot.jpg", "image/jpeg", std::move(data)});
}

// A part starts with the boundary line and ends its headers with an empty line. The boundary
// stands at the start of a line because chunks() closes the part before it with a line break.
std::string MultipartBody::header(const Part& part) const {
  std::string text = "--" + _boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
  if (part.filename) text += "; filename=\"" + *part.filename + "\"";
  text += "\r\n";
  if (part.contentType) text += "Content-Type: " + *part.contentType + "\r\n";
  return text + "\r\n";
}

std::int64_t MultipartBody::contentLength() const {
  auto length = static_cast<std::int64_t>(closing().size());
  for (const Part& part : _parts) length += static_cast<std::int64_t>(header(part).size() + part.data.size() + 2);
  return length;
}

std::vector<std::string_view> MultipartBody::chunks(std::vector<std::string>& texts) const {
  texts.clear();
  // One slot per header plus the closing line. Without the reserve, a growing vector would move
  // its strings and could leave the views already handed out dangling.
  texts.reserve(_parts.size() + 1);
  std::vector<std::string_view> out;
  for (const Part& part : _parts) {
    out.emplace_back(texts.emplace_back(header(part)));
    // 150000 bytes of data give slices of 65536, 65536 and 18928. Empty data gives none, so the
    // part is just its header and line break.
    for (std::size_t at = 0; at < part.data.size(); at += kSlice) {
      out.push_back(std::string_view(part.data).substr(at, kSlice));
    }
    out.emplace_back("\r\n");
  }
  out.emplace_back(texts.emplace_back(closing()));
  return out;
}

void MultipartBody::stream(const std::function<bool(std::string_view)>& consume) const {
  std::vector<std::string> texts;
  for (std::string_view chunk : chunks(texts)) {
    if (!consume(chunk)) return;
  }
}

std::function<std::size_t(char*, std::size_t)> MultipartBody::reader() const {
  struct Cursor {
    MultipartBody body;
    std::vector<std::string> texts;
    std::vector<std::string_view> chunks;
    std::size_t index = 0, offset = 0;
  };
  // The reader owns a copy, so the worker never reaches into an object the loop may drop.
  auto cursor = std::make_shared<Cursor>(Cursor{*this, {}, {}});
  // The views point into the cursor's own body and texts, so they are taken only once the cursor
  // sits at its final heap address. Copies of the returned function share this cursor and thus one
  // read position; a second pass needs a new reader.
  cursor->chunks = cursor->body.chunks(cursor->texts);
  return [cursor](char* buffer, std::size_t size) -> std::size_t {
    std::size_t written = 0;
    while (written < size && cursor->index < cursor->chunks.size()) {
      const std::string_view chunk = cursor->chunks[cursor->index];
      // Copies whichever is smaller, the room left in the buffer or the rest of the chunk. A chunk
      // may span several calls, and one call may join several chunks.
      const std::size_t n = std::min(size - written, chunk.size() - cursor->offset);
      std::memcpy(buffer + written, chunk.data() + cursor->offset, n);
      written += n;
      cursor->offset += n;
      if (cursor->offset == chunk.size()) {
        ++cursor->index;
        cursor->offset = 0;
      }
    }
    return written;
  };
}

// Nothing searches the data for the boundary; 24 random digits make a clash with the content
// practically impossible.
std::string MultipartBody::randomToken() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string token = "vellora-";
  while (token.size() < 32) {
    unsigned char byte = 0;
    if (getrandom(&byte, 1, 0) != 1) continue;
    // 252 is the largest multiple of 36 below 256: larger bytes would favour the first digits.
    if (byte < 252) token += kDigits[byte % 36];
  }
  return token;
}

// ---------------------------------------------------------------------------------------------

FeedbackUpload::FeedbackUpload(std::string message, std::string email, std::string name, ui::Json context,
                               std::optional<std::string> screenshot, std::optional<FeedbackDocument> document)
    : _message(std::move(message)),
      _email(std::move(email)),
      _name(std::move(name)),
      _context(std::move(context)),
      _screenshot(std::move(screenshot)),
      _document(std::move(document)) {}

// The environment is read on each call and wins over the build's address, unless its value is
// empty after trimming.
std::string FeedbackUpload::endpoint() {
  const char* overridden = std::getenv("VELLORA_FEEDBACK_URL");
  if (overridden != nullptr) {
    std::string text = trimmed(overridden);
    if (!text.empty()) return text;
  }
  return VELLORA_FEEDBACK_URL;
}

MultipartBody FeedbackUpload::buildBody(std::optional<std::int64_t> documentLength) const {
  MultipartBody body;
  body.field("source", "app");
  body.field("message", _message);
  body.field("email", _email);
  body.field("name", _name);
  body.field("context", _context.dump());
  if (_screenshot) body.bytes(*_screenshot);
  // The form only announces the document by name and length; its bytes travel separately. Without
  // an accepted length both fields are left out.
  if (_document && documentLength) {
    body.field("documentName", _document->name);
    body.field("documentBytes", std::to_string(*documentLength));
  }
  return body;
}

// Measures the file now instead of using the size stored in FeedbackDocument. Lengths from 1 to
// 26214400 bytes pass; otherwise the report goes out without the document.
std::optional<std::int64_t> FeedbackUpload::documentLength() {
  if (!_document) return std::nullopt;
  std::error_code error;
  const auto length = std::filesystem::file_size(_document->path, error);
  if (error) {
    logWarn("[feedback] 文档读不到了,不附: " + error.message());
    return std::nullopt;
  }
  if (length < 1 || length > static_cast<std::uintmax_t>(kMaxDocumentBytes)) {
    logWarn("[feedback] 文档大小不合适,不附: " + std::to_string(length));
    return std::nullopt;
  }
  return static_cast<std::int64_t>(length);
}

// The plain flag is for this class's own checks, the atomic one goes into the HTTP requests.
// Neither is cleared again, so a cancelled object stays cancelled.
void FeedbackUpload::cancel() {
  _cancelled = true;
  _cancelFlag->store(true);
}

// The coroutine uses members after its awaits, so the object must live until the future completes.
// Run one send at a time, since each replaces the client.
ui::Future<FeedbackSendResult> FeedbackUpload::send(std::function<void(double)> onProgress) {
  const std::string address = endpoint();
  if (address.empty()) {
    logWarn("[feedback] 没发出去: no feedback address is set");
    co_return FeedbackSendResult{FeedbackSendStatus::failed, "No feedback address is set.", std::nullopt};
  }
  const std::optional<std::int64_t> accepted = documentLength();
  const MultipartBody body = buildBody(accepted);
  const std::int64_t bodyLength = body.contentLength();
  const std::int64_t total = bodyLength + accepted.value_or(0);
  // 30 seconds plus one for each full 40000 bytes: a total of 1000000 bytes gives 55 seconds. The
  // form and the document each get this whole limit.
  const std::chrono::milliseconds timeout = std::chrono::seconds(30 + total / 40000);
  const std::string origin = urlOrigin(address).value_or("");
  std::function<void(std::int64_t)> progress;
  if (onProgress) {
    progress = [onProgress, total](std::int64_t sent) {
      onProgress(total > 0 ? static_cast<double>(sent) / static_cast<double>(total) : 1.0);
    };
  }
  ui::EventLoop& loop = ui::EventLoop::require();

  _client = std::make_unique<HttpClient>();
  HttpRequest request;
  request.method = "POST";
  request.url = address;
  request.headers = {"Content-Type: " + body.contentType(), "accept: application/json", "origin: " + origin};
  request.source = body.reader();
  request.contentLength = bodyLength;
  request.timeout = timeout;
  request.connectTimeout = std::chrono::seconds(15);
  request.onSent = postedProgress(loop, progress);
  request.cancel = _cancelFlag;
  const HttpResponse response = co_await _client->send(std::move(request));

  FeedbackSendResult result;
  if (!response.error.empty()) {
    if (!_cancelled) logWarn("[feedback] 没发出去: " + response.error);
    result.status = _cancelled ? FeedbackSendStatus::cancelled : FeedbackSendStatus::failed;
  } else {
    ui::Json reply = ui::Json::object({});
    try {
      ui::Json parsed = ui::Json::parse(response.body);
      // Any JSON other than an object is dropped too, so the lookups below always work on an
      // object.
      if (parsed.isObject()) reply = std::move(parsed);
    } catch (const std::exception&) {
      // Not JSON: an empty object.
    }
    if (response.status != 200) {
      logWarn("[feedback] 服务端回 " + std::to_string(response.status) + ": " + cut(response.body));
      // These statuses turn down the report itself, so the service's text is passed on. Of the
      // rest, 429 becomes tooMany and the others, such as 500, failed.
      if (response.status == 400 || response.status == 413 || response.status == 415) {
        result.status = FeedbackSendStatus::rejected;
        if (reply.contains("error") && reply["error"].isString()) result.error = reply["error"].asString();
      } else {
        result.status = response.status == 429 ? FeedbackSendStatus::tooMany : FeedbackSendStatus::failed;
      }
    } else {
      result.status = FeedbackSendStatus::sent;
      if (reply.contains("id") && reply["id"].isString()) result.id = reply["id"].asString();
      const bool token = reply.contains("documentToken") && reply["documentToken"].isString();
      // The report already counts as sent here. uploadDocument() only logs its failures, so a lost
      // document does not change the result.
      if (result.id && token && accepted && !_cancelled) {
        co_await uploadDocument(address, *result.id, reply["documentToken"].asString(), *accepted, bodyLength, timeout,
                                progress);
      }
    }
  }
  _client.reset();
  co_return result;
}

ui::Future<void> FeedbackUpload::uploadDocument(std::string address, std::string id, std::string token,
                                                std::int64_t length, std::int64_t bodyLength,
                                                std::chrono::milliseconds timeout,
                                                std::function<void(std::int64_t)> progress) {
  const std::string base = urlPath(address).value_or("/");
  const std::optional<std::string> url = urlWithPath(address, base + "/document", "id=" + id);
  auto file = std::make_shared<std::ifstream>(_document->path, std::ios::binary);
  if (!url || !*file) {
    logWarn("[feedback] 文档没传上去: " + std::string(!url ? "bad address" : "cannot open the document"));
    co_return;
  }
  auto left = std::make_shared<std::int64_t>(length);
  HttpRequest request;
  request.method = "PUT";
  request.url = *url;
  request.headers = {"content-type: application/octet-stream", "origin: " + urlOrigin(address).value_or(""),
                     "x-feedback-token: " + token, "accept: application/json"};
  // Hands out no more than the measured length, even if the file has grown: for 100000 bytes and a
  // 65536-byte buffer, full reads give 65536, then 34464, then 0. The stream is behind a shared
  // pointer because std::function needs a copyable callable.
  request.source = [file, left](char* buffer, std::size_t size) -> std::size_t {
    const auto wanted = static_cast<std::streamsize>(std::min<std::int64_t>(*left, static_cast<std::int64_t>(size)));
    if (wanted <= 0) return 0;
    file->read(buffer, wanted);
    const std::streamsize got = file->gcount();
    // A file that shrank since it was measured cannot fill its announced length.
    if (got <= 0) throw std::runtime_error("the document ended early");
    *left -= got;
    return static_cast<std::size_t>(got);
  };
  request.contentLength = length;
  request.timeout = timeout;
  request.connectTimeout = std::chrono::seconds(15);
  if (progress) {
    request.onSent = postedProgress(ui::EventLoop::require(),
                                    [progress, bodyLength](std::int64_t sent) { progress(bodyLength + sent); });
  }
  request.cancel = _cancelFlag;
  const HttpResponse response = co_await _client->send(std::move(request));
  if (!response.error.empty()) {
    if (!_cancelled) logWarn("[feedback] 文档没传上去: " + response.error);
  } else if (response.status != 200) {
    logWarn("[feedback] 文档没传上去: " + std::to_string(response.status) + " " + response.body);
  }
}

}  // namespace vellora

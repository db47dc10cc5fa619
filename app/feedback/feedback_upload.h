// One feedback report sent to the feedback service: a multipart form with the message, the
// contact, the context and a screenshot, then, when the service asks for it, the attached document.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/http_client.h"
#include "app/base/logger.h"
#include "toolkit/base/future.h"
#include "toolkit/base/json.h"

namespace vellora {

struct FeedbackDocument {
  std::string path;
  std::string name;
  std::int64_t size = 0;
};

enum class FeedbackSendStatus { sent, rejected, tooMany, failed, cancelled };

struct FeedbackSendResult {
  FeedbackSendStatus status = FeedbackSendStatus::failed;
  std::optional<std::string> error;  // the service's text of a rejected report; why one failed at once
  std::optional<std::string> id;     // the report id of a sent one
};

class MultipartBody {
public:
  static constexpr std::size_t kSlice = 65536;

  explicit MultipartBody(std::string boundary = randomToken());

  void field(std::string name, std::string text);
  // The screenshot, a JPEG.
  void bytes(std::string data);

  const std::string& boundary() const { return _boundary; }
  std::string contentType() const { return "multipart/form-data; boundary=" + _boundary; }
  std::int64_t contentLength() const;
  // The encoded body: each part's header, its data in slices of at most 64 KiB, its line break,
  // then the closing line. Stops early when `consume` answers false.
  void stream(const std::function<bool(std::string_view chunk)>& consume) const;
  // The same chunks, pulled: fills `buffer` and answers the bytes written, 0 at the end.
  std::function<std::size_t(char* buffer, std::size_t size)> reader() const;

  // "vellora-" and 24 base-36 digits from the system's secure random source.
  static std::string randomToken();

private:
  struct Part {
    std::string name;
    std::optional<std::string> filename;
    std::optional<std::string> contentType;
    std::string data;
  };
  std::string header(const Part& part) const;
  std::string closing() const { return "--" + _boundary + "--\r\n"; }
  // Every chunk in order, as views into the parts and `texts`, which holds the headers.
  std::vector<std::string_view> chunks(std::vector<std::string>& texts) const;

  std::string _boundary;
  std::vector<Part> _parts;
};

class FeedbackUpload : public Logging {
public:
  static constexpr std::int64_t kMaxDocumentBytes = 26214400;

  FeedbackUpload(std::string message, std::string email, std::string name, ui::Json context,
                 std::optional<std::string> screenshot = std::nullopt,
                 std::optional<FeedbackDocument> document = std::nullopt);

  // Never fails: every outcome is a result. `onProgress` gets the share of all bytes handed to the
  // connection, from 0 to 1.
  ui::Future<FeedbackSendResult> send(std::function<void(double)> onProgress = {});
  // Any time: the running send ends with `cancelled`.
  void cancel();

  // VELLORA_FEEDBACK_URL when set, else the build's address; empty: no feedback leaves the machine.
  static std::string endpoint();

  MultipartBody buildBody(std::optional<std::int64_t> documentLength) const;

private:
  std::optional<std::int64_t> documentLength();
  ui::Future<void> uploadDocument(std::string endpoint, std::string id, std::string token, std::int64_t length,
                                  std::int64_t bodyLength, std::chrono::milliseconds timeout,
                                  std::function<void(std::int64_t sent)> progress);

  std::string _message, _email, _name;
  ui::Json _context;
  std::optional<std::string> _screenshot;
  std::optional<FeedbackDocument> _document;
  std::unique_ptr<HttpClient> _client;
  bool _cancelled = false;
  std::shared_ptr<std::atomic<bool>> _cancelFlag = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vellora

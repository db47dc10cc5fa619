// HTTP for uploads (crash reports, telemetry): libcurl on one worker thread, results handed back
// to the event loop of the instance that asked, so the loop never blocks on the network.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/base/future.h"

namespace vellora {

struct HttpRequest {
  std::string method = "POST";
  std::string url;
  std::string body;
  std::vector<std::string> headers;  // "Name: value"
  std::chrono::milliseconds timeout{10000};
  std::chrono::milliseconds connectTimeout{0};  // 0: libcurl's own
  // A body streamed instead of `body`: `source` fills the buffer and answers the bytes it wrote (0
  // ends the body; an exception aborts the transfer), announced as `contentLength` bytes.
  std::function<std::size_t(char* buffer, std::size_t size)> source;
  long long contentLength = 0;
  // The bytes handed to the connection so far, after each slice; called on the HTTP worker.
  std::function<void(long long sent)> onSent;
  // Set from any thread, it ends the transfer at once with an error.
  std::shared_ptr<const std::atomic<bool>> cancel;
};

// The address's origin: scheme, "://", host and ":" plus the port when it is not the scheme's
// default; nothing when it is no absolute URL.
std::optional<std::string> urlOrigin(const std::string& url);
// The address with its path and query replaced, the query ("name=value") with its value
// percent-encoded; nothing when it is no absolute URL.
std::optional<std::string> urlWithPath(const std::string& url, const std::string& path, const std::string& query);
// The address's path ("/" when it has none); nothing when it is no absolute URL.
std::optional<std::string> urlPath(const std::string& url);

struct HttpResponse {
  long status = 0;    // 0 when no response came
  std::string body;
  std::string error;  // transport failure (time-out, refused connection, ...)
  bool ok() const { return error.empty() && status >= 200 && status < 300; }
};

class HttpClient {
public:
  HttpClient();
  // Aborts the transfer in flight, drops queued ones and joins the worker.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Completes on the current loop; a transport failure is a response with `error`, not an exception.
  ui::Future<HttpResponse> send(HttpRequest request);

  // Tests: blocks until every queued request has finished and its result is posted to its loop.
  void waitUntilIdle();

private:
  struct Job {
    HttpRequest request;
    std::function<void(HttpResponse)> deliver;  // runs on the worker; posts to the loop
  };
  void run();

  std::mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _idle;
  std::deque<Job> _jobs;
  bool _busy = false;
  std::atomic<bool> _stopping{false};
  std::thread _worker;
};

}  // namespace vellora

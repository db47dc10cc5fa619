#include "app/base/http_client.h"

#include <curl/curl.h>


namespace vellora {
namespace {

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

int abortWhenStopping(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

HttpResponse perform(const HttpRequest& request, const std::atomic<bool>& stopping) {
  HttpResponse response;
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.error = "curl_easy_init failed";
    return response;
  }
  curl_slist* headers = nullptr;
  for (const auto& h : request.headers) headers = curl_slist_append(headers, h.c_str());
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method != "GET") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenStopping);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stopping);
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    response.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
  } else {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

}  // namespace

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
    _jobs.clear();
  }
  _wake.notify_all();
  if (_worker.joinable()) _worker.join();
}

ui::Future<HttpResponse> HttpClient::send(HttpRequest request) {
  ui::EventLoop& loop = ui::EventLoop::require();
  ui::Completer<HttpResponse> done;
  Job job{std::move(request), [&loop, done](HttpResponse response) {
            // The loop outlives this client (the client belongs to the instance's data).
            loop.postFromAnyThread([done, response = std::move(response)]() mutable {
              done.complete(std::move(response));
            });
          }};
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
    if (!_worker.joinable()) _worker = std::thread([this] { run(); });
  }
  _wake.notify_one();
  return done.future();
}

void HttpClient::waitUntilIdle() {
  std::unique_lock lock(_mutex);
  _idle.wait(lock, [this] { return _jobs.empty() && !_busy; });
}

void HttpClient::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
      if (_stopping) {
        _busy = false;
        _idle.notify_all();
        return;
      }
      job = std::move(_jobs.front());
      _jobs.pop_front();
      _busy = true;
    }
    // curl polls the flag from its progress callback, so closing never waits for a slow server.
    HttpResponse response = perform(job.request, _stopping);
    job.deliver(std::move(response));
    {
      std::lock_guard lock(_mutex);
      _busy = false;
    }
    _idle.notify_all();
  }
}

}  // namespace vellora

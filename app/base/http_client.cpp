#include "app/base/http_client.h"

// Types and signatures only: libcurl itself is loaded at its first use (see `Curl`).
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <type_traits>

namespace vellora {
namespace {

// The functions used, by their libcurl names.
#define VELLORA_CURL_FUNCTIONS(F)                                                                   \
  F(curl_easy_init) F(curl_easy_setopt) F(curl_easy_perform) F(curl_easy_getinfo) F(curl_easy_strerror) \
  F(curl_easy_cleanup) F(curl_slist_append) F(curl_slist_free_all) F(curl_url) F(curl_url_set)      \
  F(curl_url_get) F(curl_url_cleanup) F(curl_free)

// libcurl, loaded at the first request or URL read rather than with the module: with the TLS,
// Kerberos and LDAP libraries it needs it is some thirty libraries, whose loading was a good part
// of the time to the first page on screen, and most sessions never send anything.
struct Curl {
#define VELLORA_CURL_MEMBER(name) decltype(&::name) name = nullptr;
  VELLORA_CURL_FUNCTIONS(VELLORA_CURL_MEMBER)
#undef VELLORA_CURL_MEMBER
  std::string error;  // why it could not be loaded

  // Null, with `error` said, when libcurl cannot be loaded. Any thread.
  static const Curl* get(std::string* error = nullptr) {
    static const Curl loaded = load();
    if (loaded.error.empty()) return &loaded;
    if (error != nullptr) *error = loaded.error;
    return nullptr;
  }

 private:
  static Curl load() {
    Curl curl;
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = dlerror();
      curl.error = std::string("cannot load libcurl: ") + (why != nullptr ? why : "unknown error");
      return curl;
    }
    auto find = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      if (function == nullptr && curl.error.empty()) curl.error = std::string("libcurl has no ") + name;
    };
#define VELLORA_CURL_FIND(name) find(curl.name, #name);
    VELLORA_CURL_FUNCTIONS(VELLORA_CURL_FIND)
#undef VELLORA_CURL_FIND
    // Kept for the rest of the process, as its functions may be in use on any thread.
    return curl;
  }
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct Transfer {
  const HttpRequest& request;
  const std::atomic<bool>& stopping;
  long long sent = 0;
};

int abortWhenStopping(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<const Transfer*>(user);
  return transfer->stopping.load() || (transfer->request.cancel && transfer->request.cancel->load()) ? 1 : 0;
}

size_t readBody(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->request.cancel && transfer->request.cancel->load()) return CURL_READFUNC_ABORT;
  std::size_t written = 0;
  try {
    written = transfer->request.source(buffer, size * count);
  } catch (...) {
    return CURL_READFUNC_ABORT;
  }
  transfer->sent += static_cast<long long>(written);
  if (transfer->request.onSent && written > 0) transfer->request.onSent(transfer->sent);
  return written;
}

// The parts of an absolute URL through libcurl's own parser; nothing when it is none.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
  const Curl& curl = *Curl::get();
  char* text = nullptr;
  if (curl.curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string value(text);
  curl.curl_free(text);
  return value;
}

// Null `handle` when libcurl is missing or the text is no URL.
struct ParsedUrl {
  const Curl* curl = Curl::get();
  CURLU* handle = curl != nullptr ? curl->curl_url() : nullptr;
  explicit ParsedUrl(const std::string& text) {
    if (handle != nullptr && curl->curl_url_set(handle, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
      curl->curl_url_cleanup(handle);
      handle = nullptr;
    }
  }
  ~ParsedUrl() {
    if (handle != nullptr) curl->curl_url_cleanup(handle);
  }
  bool set(CURLUPart part, const char* value, unsigned flags = 0) {
    return curl->curl_url_set(handle, part, value, flags) == CURLUE_OK;
  }
  ParsedUrl(const ParsedUrl&) = delete;
  ParsedUrl& operator=(const ParsedUrl&) = delete;
};

HttpResponse perform(const HttpRequest& request, const std::atomic<bool>& stopping) {
  HttpResponse response;
  Transfer transfer{request, stopping};
  const Curl* library = Curl::get(&response.error);
  if (library == nullptr) return response;
  const Curl& lib = *library;
  CURL* curl = lib.curl_easy_init();
  if (!curl) {
    response.error = "curl_easy_init failed";
    return response;
  }
  curl_slist* headers = nullptr;
  for (const auto& h : request.headers) headers = lib.curl_slist_append(headers, h.c_str());
  // A streamed body goes at once: no wait for a "100 Continue" that simple servers never send.
  if (request.source) headers = lib.curl_slist_append(headers, "Expect:");
  char errorBuffer[CURL_ERROR_SIZE] = {};
  lib.curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  lib.curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.source) {
    lib.curl_easy_setopt(curl, CURLOPT_POST, 1L);
    lib.curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
    lib.curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    lib.curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.contentLength));
  } else if (request.method != "GET") {
    lib.curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    lib.curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  lib.curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  lib.curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  if (request.connectTimeout.count() > 0) {
    lib.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
  }
  lib.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  lib.curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  lib.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  lib.curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  lib.curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenStopping);
  lib.curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  const CURLcode code = lib.curl_easy_perform(curl);
  if (code != CURLE_OK) {
    response.error = errorBuffer[0] ? errorBuffer : lib.curl_easy_strerror(code);
  } else {
    lib.curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  }
  lib.curl_slist_free_all(headers);
  lib.curl_easy_cleanup(curl);
  return response;
}

}  // namespace

std::optional<std::string> urlOrigin(const std::string& text) {
  ParsedUrl url(text);
  if (url.handle == nullptr) return std::nullopt;
  const auto scheme = urlPart(url.handle, CURLUPART_SCHEME);
  const auto host = urlPart(url.handle, CURLUPART_HOST);
  if (!scheme || !host) return std::nullopt;
  const auto port = urlPart(url.handle, CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
  return *scheme + "://" + *host + (port ? ":" + *port : "");
}

std::optional<std::string> urlPath(const std::string& text) {
  ParsedUrl url(text);
  if (url.handle == nullptr) return std::nullopt;
  return urlPart(url.handle, CURLUPART_PATH);
}

std::optional<std::string> urlWithPath(const std::string& text, const std::string& path, const std::string& query) {
  ParsedUrl url(text);
  if (url.handle == nullptr || !url.set(CURLUPART_PATH, path.c_str()) || !url.set(CURLUPART_QUERY, nullptr) ||
      (!query.empty() && !url.set(CURLUPART_QUERY, query.c_str(), CURLU_APPENDQUERY | CURLU_URLENCODE))) {
    return std::nullopt;
  }
  return urlPart(url.handle, CURLUPART_URL);
}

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

// A feedback report with a 25 MiB document sent to a service on this machine: the longest turn of
// the event loop while it goes (goal: none over 16 ms) and the memory it adds (goal: under 2 MiB),
// since the body and the document are streamed, never held whole.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/feedback/feedback_upload.h"
#include "app/tests/support/app_test.h"

namespace vellora {
namespace {

using Clock = std::chrono::steady_clock;

// The resident memory of this process, from Linux's status file, or 0 when it has no such line.
// atol skips the blanks after the six characters of "VmRSS:" and stops before the unit.
long residentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Takes each request, drops its body as it arrives and answers as the feedback service does.
class DiscardingService {
public:
  // The port is left at zero, so the system picks a free one and getsockname reads it back for
  // url(). Listening begins before the thread starts, so a client can connect as soon as the
  // constructor returns.
  DiscardingService() {
    _listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(_listener, 4) != 0 ||
        getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] {
      // The thread ends after two connections, and the destructor joins it. An upload must
      // therefore open two, or the destructor keeps waiting in accept.
      for (int i = 0; i < 2; ++i) serve();
    });
  }
  ~DiscardingService() {
    _thread.join();
    close(_listener);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/api/feedback"; }

private:
  void serve() {
    const int client = accept(_listener, nullptr, nullptr);
    if (client < 0) return;
    std::string head;
    char buffer[65536];
    // -1 means that the headers are still incomplete; from then on this holds the body bytes still
    // to come, and 0 ends the loop.
    long long left = -1;
    bool post = false;
    while (left != 0) {
      const ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      if (left < 0) {
        head.append(buffer, static_cast<std::size_t>(n));
        const auto end = head.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        post = head.rfind("POST", 0) == 0;
        std::string lower = head.substr(0, end);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const auto at = lower.find("content-length:");
        // Body bytes that arrived along with the headers are already in head and must be taken
        // off. With a declared length of 100, 250 bytes read and the blank line found at 196, 50
        // body bytes are here and 50 are left. Without a length header the body counts as empty.
        // The 15 is the length of "content-length:".
        left = (at == std::string::npos ? 0 : std::atoll(lower.c_str() + at + 15)) -
               static_cast<long long>(head.size() - end - 4);
      } else {
        left -= n;
      }
    }
    const std::string body = post ? R"({"id":"bench","documentToken":"t"})" : "";
    // Closing after each answer makes the client open a new connection for its next request, which
    // serve() relies on because it handles one request per call.
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" + body;
    [[maybe_unused]] auto written = write(client, answer.data(), answer.size());
    close(client);
  }

  int _listener = -1;
  int _port = 0;
  std::thread _thread;
};

void BM_Upload25MiBDocument(benchmark::State& state) {
  testing::TestInstance app;
  // The inner block closes the stream, so all 25 blocks of 1 MiB are on disk before any upload
  // reads them.
  const std::string path = (app.directory / "document.pdf").string();
  {
    std::ofstream out(path, std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 25; ++i) out << block;
  }
  double longestTurn = 0, growth = 0;
  // The first report also loads libcurl's TLS and starts threads, once for the program's life.
  bool warm = false;
  for (auto _ : state) {
    // Each iteration has a new service on a new port, so the variable is set again each time.
    // Declared before the upload, the service is destroyed after it.
    DiscardingService service;
    setenv("VELLORA_FEEDBACK_URL", service.url().c_str(), 1);
    const long before = residentKiB();
    long peak = before;
    // The size given, 25 << 20 or 26,214,400 bytes, must match the file written above.
    FeedbackUpload upload("m", "e", "n", ui::Json::object({{"schema", 1}}), std::string(200000, 'j'),
                          FeedbackDocument{path, "document.pdf", 25 << 20});
    std::atomic<int> progressCalls{0};
    auto sending = upload.send([&](double) { ++progressCalls; });
    const auto start = Clock::now();
    while (!sending.isCompleted() && Clock::now() - start < std::chrono::seconds(120)) {
      const auto turn = Clock::now();
      const bool ran = app.pump();
      // Only the pump is timed; the memory reading and the sleep, taken when there was nothing to
      // run, stay outside. The maximum runs over all iterations, the first included.
      longestTurn = std::max(longestTurn, std::chrono::duration<double, std::milli>(Clock::now() - turn).count());
      peak = std::max(peak, residentKiB());
      if (!ran) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // get() is reached only for a completed future, so running into the 120 second limit is
    // reported as not sent.
    if (!sending.isCompleted() || sending.get().status != FeedbackSendStatus::sent) state.SkipWithError("not sent");
    // The largest growth of any iteration after the first, turned from KiB into MiB: from 51,200
    // to a peak of 52,736 is 1.5.
    if (warm) growth = std::max(growth, static_cast<double>(peak - before) / 1024);
    warm = true;
    state.counters["progress_calls"] = progressCalls.load();
  }
  unsetenv("VELLORA_FEEDBACK_URL");
  state.counters["longest_turn_ms"] = longestTurn;
  state.counters["memory_growth_MiB"] = growth;
}
// Of the four iterations the first only warms up, which leaves three for the memory figure.
BENCHMARK(BM_Upload25MiBDocument)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
}  // namespace vellora

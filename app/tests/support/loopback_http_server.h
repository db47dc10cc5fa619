// A small HTTP server on 127.0.0.1 for tests of uploads: records each request and answers it with
// a fixed status, or with what a responder gives. Runs on its own thread until destroyed.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellora::testing {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string headers;  // the raw header block, lower-cased
  std::string body;
};

struct LoopbackAnswer {
  int status = 200;
  std::string body;
};

class LoopbackHttpServer {
public:
  // Runs on the server's thread once a request is whole; it may block to hold the answer back.
  using Responder = std::function<LoopbackAnswer(const RecordedRequest&)>;

  explicit LoopbackHttpServer(int status = 200);
  explicit LoopbackHttpServer(Responder responder);
  ~LoopbackHttpServer();

  std::string url(const std::string& path) const;
  std::vector<RecordedRequest> requests();

private:
  void run();
  void serve(int client);

  int _listener = -1;
  int _stopPipe[2] = {-1, -1};
  int _port = 0;
  Responder _responder;
  std::mutex _mutex;
  std::vector<RecordedRequest> _requests;
  std::thread _thread;
};

}  // namespace vellora::testing

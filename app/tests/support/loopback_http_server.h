// A small HTTP server on 127.0.0.1 for tests of uploads: records each request and answers it with
// a fixed status. Runs on its own thread until destroyed.
#pragma once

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

class LoopbackHttpServer {
public:
  explicit LoopbackHttpServer(int status = 200);
  ~LoopbackHttpServer();

  std::string url(const std::string& path) const;
  std::vector<RecordedRequest> requests();

private:
  void run();
  void serve(int client);

  int _listener = -1;
  int _stopPipe[2] = {-1, -1};
  int _port = 0;
  int _status;
  std::mutex _mutex;
  std::vector<RecordedRequest> _requests;
  std::thread _thread;
};

}  // namespace vellora::testing

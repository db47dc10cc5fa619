/*
 * Accepts one connection at a time on a background thread, reads a request up to its declared
 * length, records it and writes back the responder's answer. The constructor binds and listens
 * before it starts the thread, so a client can connect as soon as the object exists. The recorded
 * requests are shared with the test's thread under a mutex. A pipe wakes the thread from its wait
 * when the server is destroyed.
 */
#include "app/tests/support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vellora::testing {

LoopbackHttpServer::LoopbackHttpServer(int status)
    : LoopbackHttpServer([status](const RecordedRequest&) { return LoopbackAnswer{status, ""}; }) {}

LoopbackHttpServer::LoopbackHttpServer(Responder responder) : _responder(std::move(responder)) {
  _listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, so tests running side by side don't collide;
  // getsockname below reads back which one it was.
  address.sin_port = 0;
  if (bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(_listener, 8) != 0 ||
      pipe(_stopPipe) != 0) {
    throw std::runtime_error("cannot start the loopback server");
  }
  socklen_t length = sizeof address;
  getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
  _port = ntohs(address.sin_port);
  // Started last, because run() uses the listener and the pipe at once.
  _thread = std::thread([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // One byte makes the pipe readable and ends the poll in run(). The join comes before the closes
  // so that the thread is done with the descriptors; a responder that still blocks holds up the
  // join.
  const char stop = 'x';
  [[maybe_unused]] auto written = write(_stopPipe[1], &stop, 1);
  _thread.join();
  close(_listener);
  close(_stopPipe[0]);
  close(_stopPipe[1]);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(_port) + path;
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() {
  std::lock_guard lock(_mutex);
  return _requests;
}

void LoopbackHttpServer::run() {
  for (;;) {
    pollfd fds[2] = {{_listener, POLLIN, 0}, {_stopPipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // Checked before the listener, so a stop wins over a connection that is waiting.
    if (fds[1].revents) return;
    if (fds[0].revents & POLLIN) {
      const int client = accept(_listener, nullptr, nullptr);
      if (client >= 0) serve(client);
    }
  }
}

void LoopbackHttpServer::serve(int client) {
  std::string data;
  char buffer[4096];
  std::size_t headerEnd = std::string::npos;
  std::size_t contentLength = 0;
  for (;;) {
    const ssize_t n = read(client, buffer, sizeof buffer);
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
    if (headerEnd == std::string::npos) {
      headerEnd = data.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        std::string lower = data.substr(0, headerEnd);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (auto at = lower.find("content-length:"); at != std::string::npos) {
          // 15 is the length of "content-length:". stoul skips the space after it and stops at the
          // line's end, so "content-length: 42" gives 42.
          contentLength = std::stoul(lower.substr(at + 15));
        }
      }
    }
    // The 4 covers the blank line's "\r\n\r\n": with headerEnd at 100 and a body of 42 bytes,
    // reading stops at 146.
    if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) break;
  }
  LoopbackAnswer answer{400, ""};
  if (headerEnd != std::string::npos) {
    RecordedRequest request;
    std::string head = data.substr(0, headerEnd);
    const auto space = head.find(' ');
    request.method = head.substr(0, space);
    // For "GET /up HTTP/1.1" the spaces are at 3 and 7, so this takes 7 - 3 - 1 = 3 characters
    // from 4: "/up".
    request.path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    // Lower-cased only after method and path are cut out, which keep their case.
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    request.headers = head;
    request.body = data.substr(headerEnd + 4, contentLength);
    {
      std::lock_guard lock(_mutex);
      _requests.push_back(request);
    }
    // Runs outside the lock and after the recording, so a test can already read the request while
    // the responder holds the answer back.
    answer = _responder(request);
  }
  const std::string text = "HTTP/1.1 " + std::to_string(answer.status) + " Status\r\nContent-Length: " +
                           std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
  [[maybe_unused]] auto written = write(client, text.data(), text.size());
  close(client);
}

}  // namespace vellora::testing

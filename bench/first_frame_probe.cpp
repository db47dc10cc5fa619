// A whole process from start to the engine's first frame of a document, the way a viewer opens a
// file it is given: the benchmarks time it beside a whole `mutool draw` process.
//
//     first_frame_probe FILE ZOOM
#include <glib.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orvane.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: first_frame_probe FILE ZOOM\n");
    return 2;
  }
  ORVANE_Start("", nullptr, nullptr);
  static bool loaded = false, framed = false;
  ClientBlock block{};
  block.user = &block;
  block.connection = &block;  // a host connection that is there to take frames
  block.message = [](void*, const uint8_t* data, size_t length) {
    const std::string_view text(reinterpret_cast<const char*>(data), length);
    if (text.find("\"/DidFinishLoading\"") == std::string_view::npos) return;
    if (text.find("\"_success\":true") == std::string_view::npos) std::_Exit(1);
    loaded = true;
  };
  block.frame = [](void*, orvane_frame_t* frame) {
    OrvaneFrame_Destroy(frame);
    framed = true;
  };
  const nlohmann::json params = {{"isDark", false},        {"backgroundColor", "ffe0e0e0"},
                                 {"pageBorderColor", "ffbdbdbd"}, {"grayScaleShift", "14"},
                                 {"url", argv[1]},         {"password", ""}};
  orvane_connection_t connection = ORVANE_CreateConnection(0, params.dump().c_str(), &block);
  const std::string view = nlohmann::json{{"_name", "/DidChangeView"}, {"_id", 1}, {"target", ""},
                                          {"zoom", std::atof(argv[2])}, {"pixelRatio", 1.0}, {"width", 1000.0},
                                          {"height", 800.0}, {"x", 0.0}, {"y", 0.0}}
                               .dump();
  // As a viewer does: the view follows the document's dimensions.
  while (!loaded) g_main_context_iteration(nullptr, TRUE);
  ORVANE_Send(connection, view.data(), view.size());
  while (!framed) g_main_context_iteration(nullptr, TRUE);
  // The frame is what the user waits for; the engine's shutdown is not.
  std::fflush(nullptr);
  std::_Exit(0);
}

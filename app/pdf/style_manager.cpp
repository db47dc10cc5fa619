/*
 * Translates between the engine's style indices and styles held in memory. ensureLoaded() goes
 * from index to style and asks the engine only when _styles has no entry; ensure() goes from style
 * to index and stores the result in the same map, so a later ensureLoaded() of that index needs no
 * request. Both work through static coroutines that check the shared _alive flag after a wait
 * before they use the manager again.
 */
#include "app/pdf/style_manager.h"

#include "app/base/logger.h"
#include "app/base/string_ex.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_channel.h"

namespace vellora {
namespace {

constexpr const char* kStyleHandler = "STYLE";

}  // namespace

// Without a face the text starts with the slash.
std::string PDFTextStyle::toString() const { return (face ? face->name : std::string()) + "/" + formatDouble(fontSize); }

// Known answers come back as finished futures. Two calls for an unknown index may both post a
// request, since the map is filled only at the end of load().
ui::Future<std::optional<PDFTextStyle>> StyleManager::ensureLoaded(std::int64_t index) {
  if (index < 0) return ui::Future<std::optional<PDFTextStyle>>::value(std::nullopt);
  if (auto it = _styles.find(index); it != _styles.end()) return ui::Future<std::optional<PDFTextStyle>>::value(it->second);
  return load(this, _alive, index);
}

ui::Future<std::optional<PDFTextStyle>> StyleManager::load(StyleManager* self, std::shared_ptr<bool> alive, std::int64_t index) {
  PDFChannel* channel = self->_editor.channel();
  if (!channel) co_return std::nullopt;
  ui::Json request = ui::Json::object({{"_name", "/Style.Load"}, {"styleIndex", index}});
  PostOptions options{.handler = std::string(kStyleHandler)};
  NativeMessage reply = co_await channel->post(std::move(request), std::move(options));
  if (!*alive) co_return std::nullopt;
  const ui::Json& style = reply["style"];
  if (!replySucceeded(reply) || !style.isObject()) {
    Logger::warn("[style] /Style.Load 拿不到样式 #" + std::to_string(index) + ": " + reply.toString());
    co_return std::nullopt;
  }
  // The face name is the one field a style cannot do without; a missing size or color becomes 0.
  if (!style["faceName"].isString()) {
    Logger::warn("[style] 样式 #" + std::to_string(index) + " 没有 faceName: " + style.dump());
    co_return std::nullopt;
  }
  const std::string faceName = style["faceName"].asString();
  const double fontSize = style["fontSize"].doubleOr(0);
  const ui::Json& fill = style["fillColor"];
  // The cast keeps the low 32 bits, so 4278190080 and -16777216 both give 0xFF000000.
  const auto argb = static_cast<std::uint32_t>(fill.isInt() ? fill.asInt() : 0);
  FacePtr face = co_await faceManager().findFaceAsync(faceName);
  // Finding the face is a second wait, so the flag has to be checked again before _styles is
  // touched.
  if (!*alive) co_return std::nullopt;
  // Another load of the same index may have finished meanwhile: the first one stays.
  auto [it, inserted] = self->_styles.emplace(index, PDFTextStyle{face, fontSize, ui::Color(argb), false});
  // Returns the stored entry, so loads that overlapped give the same style.
  co_return it->second;
}

ui::Future<std::int64_t> StyleManager::ensure(PDFTextStyle style) { return doEnsure(this, _alive, std::move(style)); }

ui::Future<std::int64_t> StyleManager::doEnsure(StyleManager* self, std::shared_ptr<bool> alive, PDFTextStyle style) {
  PDFChannel* channel = self->_editor.channel();
  if (!channel) co_return -1;
  ui::Json request = ui::Json::object({{"_name", "/Style.Ensure"},
                                       {"faceName", style.face ? style.face->name : std::string()},
                                       {"fontSize", style.fontSize},
                                       {"fillColor", static_cast<std::int64_t>(style.color.value)},
                                       {"strokeColor", 0}});
  PostOptions options{.handler = std::string(kStyleHandler)};
  NativeMessage reply = co_await channel->post(std::move(request), std::move(options));
  if (!*alive) co_return -1;
  const ui::Json& index = reply["index"];
  if (!replySucceeded(reply) || !index.isInt()) {
    Logger::warn("[style] /Style.Ensure 失败: " + reply.toString());
    co_return -1;
  }
  // copyWith() clears `local`, as the engine now knows the style. An index that is already in the
  // map keeps its entry.
  self->_styles.emplace(index.asInt(), style.copyWith(style.face, style.color, style.fontSize));
  co_return index.asInt();
}

}  // namespace vellora

/*
 * Keeps a window's signature samples in step with the host's settings, and draws them. A change
 * edits the list in memory first, then waits in a queue that one coroutine drains: it reads the
 * stored list, merges the front change into it, writes, and reads again until nothing is left to
 * merge. The list so confirmed is then adopted as the one in memory. Samples carry no id, so
 * merging and adopting both match them by equal strokes. Coroutines that touch the manager hold
 * their own copy of its `_alive` flag and test it after each wait.
 */
#include "app/pdf/annotation/signature_samples.h"

#include <algorithm>
#include <cmath>

#include "app/base/app_context.h"
#include "app/message/channel.h"
#include "app/storage/storage.h"
#include "toolkit/base/instance.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"

namespace vellora {
namespace {

struct SampleStore : ui::InstanceData {
  SignatureSampleManager manager;
};

// Strokes alone identify a sample, because colour and thickness can change while a write is
// waiting. Two samples with the same strokes therefore count as one in the store.
bool sameStrokes(const SignatureSample& a, const SignatureSample& b) { return a.pathList.strokes == b.pathList.strokes; }

ui::Json loadRequest() {
  return ui::Json::object({{"_name", "/Config.Load"}, {"name", SignatureSampleManager::kStorageName}});
}

ui::Json updateRequest(ui::Json list) {
  return ui::Json::object({{"_name", "/Config.Update"},
                           {"name", SignatureSampleManager::kStorageName},
                           {"key", SignatureSampleManager::kDataKey},
                           {"value", std::move(list)}});
}

}  // namespace

std::optional<SignatureSample> SignatureSample::unpack(const ui::Json& object) {
  if (!object.isObject()) return std::nullopt;
  const ui::Json& color = object["color"];
  const ui::Json& thickness = object["thickness"];
  const ui::Json& paths = object["pathList"];
  if (!color.isInt() || !thickness.isNumber() || !paths.isArray()) return std::nullopt;
  PathList pathList = PathList::unpack(paths);
  if (pathList.strokes.empty()) return std::nullopt;
  // The colour is cut to its low 32 bits: a stored 4278190080 becomes 0xFF000000.
  return SignatureSample{ui::Color(static_cast<std::uint32_t>(color.asInt())), thickness.asDouble(), std::move(pathList)};
}

ui::Json SignatureSample::pack() const {
  // The colour goes out as a 64-bit integer, since an opaque one such as 0xFF000000 (4278190080)
  // does not fit a signed 32-bit number.
  return ui::Json::object(
      {{"color", static_cast<std::int64_t>(color.value)}, {"thickness", thickness}, {"pathList", pathList.pack()}});
}

// `paintColor` is used in place of the sample's own colour, while thickness and strokes come from
// the sample. The painter gets copies, so a later change to the sample shows only once the widget
// is built again. A size of 100 by 40 leaves 92 by 32 for the strokes.
ui::WidgetRef SignatureSample::buildWidget(ui::Color paintColor, Size size) const {
  return ui::SizedBox({.width = size.width,
                       .height = size.height,
                       .child = ui::Padding({.padding = ui::EdgeInsets::all(4),
                                             .child = ui::CustomPaint({.painter = std::make_shared<SignaturePainter>(
                                                                           paintColor, thickness, pathList.size, pathList.strokes,
                                                                           SignaturePainter::Alignment::centerLeft)})})});
}

SignatureSampleManager::SignatureSampleManager() = default;
// Waiting coroutines share ownership of the flag, so they can still read it here after the
// manager's members are gone.
SignatureSampleManager::~SignatureSampleManager() { *_alive = false; }

ui::Future<std::optional<ui::Json>> SignatureSampleManager::readStored() {
  // Braced temporaries inside a coroutine's expressions trip this compiler: the request is named.
  ui::Json request = loadRequest();
  NativeMessage reply = co_await settingsChannel().send(std::move(request));
  const ui::Json& values = reply["values"];
  // A failed exchange answers nothing: the stored list is unknown.
  if (!values.isObject()) co_return std::nullopt;
  // None means that the exchange failed; an exchange that worked yields a value even if it is not
  // a list. Callers rely on the difference: the first forbids a write, the second counts as an
  // empty list.
  std::optional<ui::Json> data = values[kDataKey];
  co_return data;
}

ui::Future<void> SignatureSampleManager::loadImpl() {
  // A local copy, because `_alive` itself cannot be read once the manager is destroyed.
  auto alive = _alive;
  std::optional<ui::Json> stored = co_await readStored();
  // Must come before any use of a member, the logger included.
  if (!*alive) co_return;
  if (!stored) {
    logWarn("[signature] 读不到签名库");
    co_return;
  }
  if (stored->isArray()) {
    for (const ui::Json& entry : stored->asArray()) {
      // Entries that do not unpack are skipped; the others keep their stored order.
      if (std::optional<SignatureSample> sample = SignatureSample::unpack(entry)) {
        _samples.push_back(std::make_shared<SignatureSample>(std::move(*sample)));
      }
    }
  }
}

// Compares addresses, not contents: callers must pass a reference obtained from samples(). A copy
// with equal strokes is not found, and the calling method then does nothing and returns a
// completed future.
std::shared_ptr<SignatureSample> SignatureSampleManager::find(const SignatureSample& sample) const {
  for (const auto& s : _samples) {
    if (s.get() == &sample) return s;
  }
  return nullptr;
}

ui::Future<void> SignatureSampleManager::add(SignatureSample sample) {
  auto added = std::make_shared<SignatureSample>(std::move(sample));
  // The list and the queued change share one object, which lets adoptStored recognise it by
  // pointer. It is packed only when its turn to be written comes, so a colour set in the meantime
  // is already included.
  _samples.push_back(added);
  return save({.kind = Change::Kind::add, .sample = added});
}

ui::Future<void> SignatureSampleManager::updateColor(const SignatureSample& sample, ui::Color color) {
  std::shared_ptr<SignatureSample> held = find(sample);
  if (!held) return ui::Future<void>::value();
  held->color = color;
  // The change carries its own copy of the colour. If red and then blue are set quickly, the queue
  // still writes red first and blue last, whatever the sample holds by then.
  return save({.kind = Change::Kind::color, .sample = held, .color = color});
}

ui::Future<void> SignatureSampleManager::updateThickness(const SignatureSample& sample, double thickness) {
  std::shared_ptr<SignatureSample> held = find(sample);
  if (!held) return ui::Future<void>::value();
  held->thickness = thickness;
  return save({.kind = Change::Kind::thickness, .sample = held, .thickness = thickness});
}

ui::Future<void> SignatureSampleManager::remove(const SignatureSample& sample) {
  // `sample` may refer to the very object the list owns. `held` keeps it alive past the erase, and
  // the queued change keeps it for merge, which needs its strokes.
  std::shared_ptr<SignatureSample> held = find(sample);
  if (!held) return ui::Future<void>::value();
  _samples.erase(std::find(_samples.begin(), _samples.end(), held));
  // Runs after the erase and before the save, so listeners see the shorter list without waiting
  // for the host.
  notifyListeners();
  return save({.kind = Change::Kind::remove, .sample = held});
}

ui::Future<void> SignatureSampleManager::save(Change change) {
  ui::Completer<void> done;
  ui::Future<void> future = done.future();
  _queue.emplace_back(std::move(change), std::move(done));
  // A writer that is already running reaches the new change through its own loop. Starting a
  // second one would let two writes overlap.
  if (!_writing) ui::unawaited(writeQueued(this, _alive));
  return future;
}

// One write at a time, each merged into what the host holds now. Another window may write between
// the read and the write, so the list is read again until it shows the change.
ui::Future<void> SignatureSampleManager::writeQueued(SignatureSampleManager* self, std::shared_ptr<bool> alive) {
  self->_writing = true;
  // `*alive` is tested first, so that `self` is read only while the manager exists.
  while (*alive && !self->_queue.empty()) {
    // This reference stays valid across the waits: save only appends to the deque, which moves no
    // elements, and the front is popped only below.
    const Change& change = self->_queue.front().first;
    std::optional<ui::Json> list;
    // With kWriteAttempts at 4 there are at most five reads and four writes. Rounds 0 to 3 may
    // write; round 4 only checks whether the last write held.
    for (int attempt = 0; attempt <= kWriteAttempts; ++attempt) {
      std::optional<ui::Json> stored = co_await readStored();
      if (!*alive) co_return;
      if (!stored) {
        // Writing the list without knowing the stored one could drop other windows' samples.
        self->logWarn("[signature] 读不到签名库,这次改动没有保存");
        break;
      }
      ui::Json merged = stored->isArray() ? *stored : ui::Json::array();
      // False in the first round means that there was nothing to write; after a write it is the
      // confirmation. Either way the list just read is the one to adopt.
      if (!merge(merged, change)) {
        list = std::move(merged);
        break;
      }
      if (attempt == kWriteAttempts) {
        self->logWarn("[signature] 签名库一直被别的窗口改写,这次改动没有保存");
        break;
      }
      ui::Json update = updateRequest(std::move(merged));
      // The reply is not looked at: the next round's read decides whether the write took effect.
      co_await settingsChannel().send(std::move(update));
      if (!*alive) co_return;
    }
    ui::Completer<void> done = std::move(self->_queue.front().second);
    // Popped before adoptStored, which treats everything in the queue as still waiting. `change`
    // refers to this entry and must not be used from here on.
    self->_queue.pop_front();
    // Without a confirmed list the samples in memory stay as they are. The future completes in
    // both cases, so it tells that the attempt is over, not that it succeeded.
    if (list) self->adoptStored(*list);
    done.complete();
  }
  self->_writing = false;
}

// Edits the raw JSON, so entries that do not unpack stay in the list untouched. Only the first
// entry with equal strokes is changed or removed.
bool SignatureSampleManager::merge(ui::Json& list, const Change& change) {
  ui::Json::Array& entries = list.asArray();
  auto entry = std::find_if(entries.begin(), entries.end(), [&](const ui::Json& e) {
    std::optional<SignatureSample> s = SignatureSample::unpack(e);
    return s && sameStrokes(*s, *change.sample);
  });
  switch (change.kind) {
    case Change::Kind::add:
      if (entry != entries.end()) return false;
      entries.push_back(change.sample->pack());
      return true;
    case Change::Kind::color: {
      // A sample gone from the store (removed elsewhere) stays gone.
      const ui::Json color(static_cast<std::int64_t>(change.color.value));
      if (entry == entries.end() || (*entry)["color"] == color) return false;
      // Sets this one field and leaves the rest of the entry, so a thickness written by another
      // window survives a colour change made here.
      entry->set("color", color);
      return true;
    }
    case Change::Kind::thickness: {
      const ui::Json thickness(change.thickness);
      if (entry == entries.end() || (*entry)["thickness"] == thickness) return false;
      entry->set("thickness", thickness);
      return true;
    }
    case Change::Kind::remove:
      if (entry == entries.end()) return false;
      entries.erase(entry);
      return true;
  }
  return false;
}

void SignatureSampleManager::adoptStored(const ui::Json& stored) {
  std::vector<std::shared_ptr<SignatureSample>> samples;
  bool arrived = false;
  for (const ui::Json& entry : stored.asArray()) {
    std::optional<SignatureSample> read = SignatureSample::unpack(entry);
    if (!read) continue;
    // A removal still waiting for its write keeps the sample out.
    if (std::any_of(_queue.begin(), _queue.end(), [&](const auto& change) {
          return change.first.kind == Change::Kind::remove && sameStrokes(*change.first.sample, *read);
        })) {
      continue;
    }
    auto held = std::find_if(_samples.begin(), _samples.end(), [&](const auto& s) { return sameStrokes(*s, *read); });
    if (held != _samples.end()) {
      // The held object is reused to keep its address. It also keeps its own colour and thickness,
      // which may be newer than the stored ones while a change waits.
      samples.push_back(*held);
    } else {
      samples.push_back(std::make_shared<SignatureSample>(std::move(*read)));
      arrived = true;
    }
  }
  // Samples added here whose own write is still waiting stay at the end.
  for (const auto& change : _queue) {
    if (change.first.kind == Change::Kind::add &&
        std::find(samples.begin(), samples.end(), change.first.sample) == samples.end()) {
      samples.push_back(change.first.sample);
    }
  }
  // Compared by pointer. With A and B held and B and C stored, the result is B and C: C arrived
  // and A was removed, so listeners are told. A mere change of order does not notify.
  const bool removed = std::any_of(_samples.begin(), _samples.end(), [&](const auto& s) {
    return std::find(samples.begin(), samples.end(), s) == samples.end();
  });
  _samples = std::move(samples);
  // Samples from another window, or gone from the store: the list views must follow.
  if (arrived || removed) notifyListeners();
}

SignatureSampleManager& signatureSampleManager() { return appContext().extension<SampleStore>().manager; }

// The smaller ratio wins, so the whole extent stays inside the box. A 200 by 100 path in a 92 by
// 32 box has ratios 0.46 and 0.32: the scale is 0.32, and centring shifts it by (92 / 0.32 - 200)
// / 2 = 43.75 stroke units. When the width limits the scale, the path is centred vertically under
// either alignment.
SignaturePainter::Fit SignaturePainter::fit(Size path, Size box, Alignment alignment) {
  const double sx = box.width / path.width, sy = box.height / path.height;
  Fit f;
  if (sx < sy) {
    f.scale = sx;
    f.shift = {0, (box.height / sx - path.height) / 2};
  } else {
    f.scale = sy;
    if (alignment == Alignment::center) f.shift = {(box.width / sy - path.width) / 2, 0};
  }
  return f;
}

void SignaturePainter::paint(ui::Canvas& canvas, ui::Size size) {
  canvas.save();
  if (pathSize) {
    const Fit f = fit(*pathSize, size, alignment);
    // A vertical line has no width, so its infinite `sx` loses to `sy` and it still fits. A single
    // dot makes both ratios infinite and is drawn unscaled.
    if (std::isfinite(f.scale) && f.scale > 0) {
      // Scale comes before translate because the shift is in stroke units. The stroke width is
      // scaled along: 4 at a scale of 0.32 shows as 1.28.
      canvas.scale(f.scale, f.scale);
      canvas.translate(f.shift.dx, f.shift.dy);
    }
  }
  const ui::Paint paint{.color = color, .style = ui::PaintingStyle::stroke, .strokeWidth = strokeWidth,
                        .strokeCap = ui::StrokeCap::round, .strokeJoin = ui::StrokeJoin::round};
  for (const Stroke& stroke : strokes) {
    if (stroke.empty()) continue;
    ui::Path path;
    path.moveTo(stroke[0].dx, stroke[0].dy);
    for (std::size_t i = 1; i < stroke.size(); ++i) path.lineTo(stroke[i].dx, stroke[i].dy);
    // A dot has no length: it shows as a round cap.
    if (stroke.size() == 1) path.lineTo(stroke[0].dx, stroke[0].dy);
    canvas.drawPath(path, paint);
  }
  canvas.restore();
}

bool SignaturePainter::shouldRepaint(const ui::CustomPainter& old) const {
  // The cast requires `old` to be a SignaturePainter as well.
  const auto& o = static_cast<const SignaturePainter&>(old);
  return o.color != color || o.strokeWidth != strokeWidth || o.pathSize != pathSize || o.strokes != strokes ||
         o.alignment != alignment;
}

}  // namespace vellora

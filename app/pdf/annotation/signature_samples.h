// The saved signature samples that every tab of a window offers: strokes, colour and thickness,
// kept in the host's settings ("signatures", key "data"). Other windows write the same list, so
// every write reads the stored list again and merges its own change into it.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "app/base/logger.h"
#include "app/pdf/annotation/path_list.h"
#include "app/storage/load_once.h"
#include "toolkit/painting/color.h"
#include "toolkit/rendering/clip.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

struct SignatureSample {
  ui::Color color;
  double thickness = 0;
  PathList pathList;

  // None unless "color" is an integer, "thickness" a number and "pathList" a list holding at least
  // one readable point.
  static std::optional<SignatureSample> unpack(const ui::Json& object);
  ui::Json pack() const;
  // The strokes fitted into `size` less 4 on every side, kept in proportion, at the left.
  ui::WidgetRef buildWidget(ui::Color color, Size size) const;
};

class SignatureSampleManager : public LoadOnce, public Logging {
public:
  static constexpr const char* kStorageName = "signatures";
  static constexpr const char* kDataKey = "data";

  SignatureSampleManager();
  ~SignatureSampleManager() override;

  // In the order they were added; a sample keeps its address while it stays in the list.
  const std::vector<std::shared_ptr<SignatureSample>>& samples() const { return _samples; }

  // These change the list at once and save it; they do not notify (their views rebuild
  // themselves). The futures complete when the host has the list.
  ui::Future<void> add(SignatureSample sample);
  ui::Future<void> updateColor(const SignatureSample& sample, ui::Color color);
  ui::Future<void> updateThickness(const SignatureSample& sample, double thickness);
  // Takes the sample out of the list and the store, and notifies: the active sample may change.
  ui::Future<void> remove(const SignatureSample& sample);

protected:
  ui::Future<void> loadImpl() override;

private:
  struct Change {
    enum class Kind { add, color, thickness, remove } kind;
    std::shared_ptr<SignatureSample> sample;
    ui::Color color;
    double thickness = 0;
  };
  // How often a change is written again when another window's write keeps hiding it.
  static constexpr int kWriteAttempts = 4;

  ui::Future<void> save(Change change);
  // Applies the change to the stored list; false when the list already shows it.
  static bool merge(ui::Json& list, const Change& change);
  static ui::Future<void> writeQueued(SignatureSampleManager* self, std::shared_ptr<bool> alive);
  static ui::Future<std::optional<ui::Json>> readStored();
  // The stored entries again, with the samples this window holds in their stored order.
  void adoptStored(const ui::Json& stored);
  std::shared_ptr<SignatureSample> find(const SignatureSample& sample) const;

  std::vector<std::shared_ptr<SignatureSample>> _samples;
  std::deque<std::pair<Change, ui::Completer<void>>> _queue;
  bool _writing = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The window's sample store, shared by every tab's annotation mode.
SignatureSampleManager& signatureSampleManager();

// Draws strokes into a box: fitted and centred when their extent is given, else as they are.
class SignaturePainter final : public ui::CustomPainter {
public:
  enum class Alignment { center, centerLeft };

  SignaturePainter(ui::Color color, double strokeWidth, std::optional<Size> pathSize, std::vector<Stroke> strokes,
                   Alignment alignment = Alignment::center)
      : color(color), strokeWidth(strokeWidth), pathSize(pathSize), strokes(std::move(strokes)), alignment(alignment) {}

  void paint(ui::Canvas& canvas, ui::Size size) override;
  bool shouldRepaint(const ui::CustomPainter& old) const override;

  // The scale and the shift (in stroke units) that fit `path` into `box`.
  struct Fit {
    double scale = 1;
    Offset shift;
  };
  static Fit fit(Size path, Size box, Alignment alignment);

  const ui::Color color;
  const double strokeWidth;
  const std::optional<Size> pathSize;
  const std::vector<Stroke> strokes;
  const Alignment alignment;
};

}  // namespace vellora

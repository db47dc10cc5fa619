// The small bars that float beside the selected element: their common base and placement, the
// button that opens a popup panel anchored to a bar, and the bars of annotations, notes, images,
// links and text. The container that picks, measures and places them fills the arena's top layer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/base/geometry.h"
#include "app/pdf/viewport.h"
#include "toolkit/base/future.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/edge_insets.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class Annotation;
class AnnotationLink;
class AnnotationNote;
class ContentImage;
class Editor;
class PDFElement;
class TextStorage;

// Where a bar `width` wide goes in a container of `container` size beside an element whose box,
// in the container's coordinates, is `element`; `gap` is the space kept from the element. An
// element outside the container puts the bar out of sight.
Rect floatingbarBounds(ui::Size container, const Rect& element, double gap, double width);
// The note panel's place: beside the note where there is room, over it otherwise.
Rect notePanelBounds(ui::Size container, const Rect& element, bool elementVisible, double gap, double width);

class Floatingbar : public ui::StatefulWidget {
public:
  static constexpr double kHeight = 38;
  // Bars this narrow or narrower are never shown.
  static constexpr double kMinimumWidth = 32;

  Floatingbar(PDFElement& element, ui::Key key) : StatefulWidget(std::move(key)), element(element) {}
  PDFElement& element;

  // The bar's rectangle in the container `context` builds, for a bar measured `width` wide.
  virtual Rect computeBounds(const ui::BuildContext& context, const PDFElement& element, double width) const;
  virtual ui::EdgeInsets padding() const { return ui::EdgeInsets::fromLTRB(8, 0, 8, 0); }

  // The element's box in the coordinates of the container that `context` builds.
  static Rect elementBox(const ui::BuildContext& context, const PDFElement& element);
  static ui::Size containerSize(const ui::BuildContext& context);
  static double gapFor(const PDFElement& element);
  // What, besides the element, may change the bar's width while it is measured too narrow to show
  // (a text bar waits for its storage to know its styles).
  virtual ui::ChangeNotifier* remeasureSource() const { return nullptr; }
};

struct FloatingbarDialogButtonProps {
  std::string name;                              // the popup's name
  const ui::BuildContext* anchor = nullptr;      // the bar's context, under which the popup opens
  std::string icon;
  double iconSize = 16;
  ui::WidgetBuilder child;                       // the panel
  std::optional<std::string> tooltip;
  bool openOnFirstBuild = false;
  ui::Key key;
};

// A bar button that opens a popup panel below the bar; disabled and drawn selected while it is open.
class FloatingbarDialogButton final : public ui::StatefulWidget {
public:
  static constexpr ui::Duration kAutoOpenDelay = std::chrono::milliseconds(100);
  static constexpr ui::Duration kCloseDelay = std::chrono::milliseconds(300);
  explicit FloatingbarDialogButton(FloatingbarDialogButtonProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const FloatingbarDialogButtonProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class FloatingbarDialogButtonState final : public ui::State<FloatingbarDialogButton> {
public:
  ~FloatingbarDialogButtonState() override { *_alive = false; }
  bool open() const { return _open; }

protected:
  ui::WidgetRef build(ui::BuildContext& context) override;
  void dispose() override;

private:
  static ui::Future<void> onPressed(FloatingbarDialogButtonState* self, std::shared_ptr<bool> alive);
  bool _firstBuild = true;
  bool _open = false;
  std::optional<ui::TimerId> _timer;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The quick colours of the annotation bars, in their order.
inline constexpr std::uint32_t kQuickColors[] = {0xFFFF5252, 0xFFFDD835, 0xFF4CAF50, 0xFF2196F3};

// Every annotation kind without a bar of its own: colours, line thickness and endings where the
// kind has them, copy and delete.
class AnnotationFloatingbar final : public Floatingbar {
public:
  AnnotationFloatingbar(Annotation& annotation, Editor& editor);
  Annotation& annotation;
  Editor& editor;
  std::unique_ptr<ui::StateBase> createState() const override;
  static ui::Key quickColorKey(std::uint32_t color);
};

// A note's panel: its colours, its comment, its author and date.
class AnnotationNoteFloatingbar final : public Floatingbar {
public:
  static constexpr double kWidth = 320;
  static constexpr double kHeight = 360;
  AnnotationNoteFloatingbar(AnnotationNote& note, Editor& editor);
  AnnotationNote& note;
  Editor& editor;
  Rect computeBounds(const ui::BuildContext& context, const PDFElement& element, double width) const override;
  ui::EdgeInsets padding() const override { return ui::EdgeInsets::all(0); }
  std::unique_ptr<ui::StateBase> createState() const override;
  static ui::Key commentKey() { return ui::ValueKey("annotation_note_floatingbar/comment"); }
};

// "2024-03-05", or empty.
std::string noteDateText(const AnnotationNote& note);

class ImageFloatingbar final : public Floatingbar {
public:
  explicit ImageFloatingbar(ContentImage& image);
  ContentImage& image;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// Shown instead of the image bar while the image is being cropped.
class ImageCropFloatingbar final : public Floatingbar {
public:
  explicit ImageCropFloatingbar(ContentImage& image);
  ContentImage& image;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// A link's bar: its target editor, opened by itself for a link just drawn, and Remove.
class LinkActionbar final : public Floatingbar {
public:
  LinkActionbar(AnnotationLink& link, Editor& editor);
  AnnotationLink& link;
  Editor& editor;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// The page number typed for a link: a whole number from 1 to the page count, else none.
std::optional<int> linkPageNumber(const std::string& text, int pageCount);

struct LocationEditingDialogProps {
  AnnotationLink* link = nullptr;  // outlives the panel
  Editor* editor = nullptr;
  // Picks a spot in the document; the page locator when unset.
  std::function<ui::Future<std::optional<Destination>>(Editor&, std::optional<Destination>)> locate;
  ui::Key key;
};

// The panel that sets where a link leads: a page, typed or picked in the page locator, or a web
// address. What it holds becomes the link's target when the panel closes.
class LocationEditingDialog final : public ui::StatefulWidget {
public:
  static constexpr double kWidth = 320;
  static constexpr double kHeight = 176;
  static const ui::Key pageTabKey;
  static const ui::Key webTabKey;
  static const ui::Key pageFieldKey;
  static const ui::Key urlFieldKey;
  static const ui::Key locateKey;
  static const ui::Key openKey;
  static const ui::Key thumbKey;

  explicit LocationEditingDialog(LocationEditingDialogProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const LocationEditingDialogProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// The bar of text being edited, a text block or a free text: family, size, bold, italic, colour,
// alignment and remove. Empty until the installed fonts are known and the storage its styles.
class TextEditingFloatingbar final : public Floatingbar {
public:
  TextEditingFloatingbar(PDFElement& element, TextStorage& storage, std::function<void()> onRemove);
  TextStorage& storage;
  std::function<void()> onRemove;
  ui::ChangeNotifier* remeasureSource() const override;
  std::unique_ptr<ui::StateBase> createState() const override;

  static ui::Key traitKey(const std::string& label) { return ui::ValueKey("floatingbar_para/" + label); }
  static ui::Key alignKey(const std::string& name) { return ui::ValueKey("floatingbar_para/align_" + name); }
  static ui::Key sizeKey() { return ui::ValueKey("floatingbar_para/size"); }
  static ui::Key familyKey() { return ui::ValueKey("floatingbar_para/family"); }
  static ui::Key removeKey() { return ui::ValueKey("floatingbar_para/remove"); }
};

// The bar for an element, or none when its kind shows none.
std::shared_ptr<const Floatingbar> floatingbarFor(PDFElement& element, Editor& editor);

}  // namespace vellora

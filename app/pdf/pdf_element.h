// Annotations and editable content objects of a page: the element kinds, the attributes an element
// reads and writes through its attribute set, the element base that sends its changes to the engine
// with undo, and the bucket that holds a page's elements of one domain.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/geometry.h"
#include "app/base/logger.h"
#include "app/base/undo_manager.h"
#include "app/pdf/compound_attribute.h"
#include "app/pdf/draggable_area.h"
#include "app/message/native_message.h"
#include "app/storage/load_once.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/future.h"
#include "toolkit/base/json.h"
#include "toolkit/painting/color.h"

namespace vellora {

class Bucket;
class DragSession;
class PDFElement;
class PDFPage;

struct ElementType {
  std::string key;      // the engine's name of the kind, sent as "_activeType"
  std::string label;    // used in undo labels
  std::string icon;
  std::optional<std::string> secondIcon;
  std::string intent;   // the command that makes this kind the active tool
  std::string handler;  // "ANNOTATION" or "CONTENT", sent as "_handler"
};

enum class Attribute { rect, color, thickness, ending, text };
// The attribute's usual key in the engine's properties.
const char* attributeName(Attribute attribute);

// Where an attribute set finds its raw properties: the element's map, or three callbacks.
class PropSource {
public:
  using Read = std::function<ui::Json(const std::string& key)>;
  using Write = std::function<ui::Json(const std::string& key, ui::Json value)>;
  using Test = std::function<bool(const std::string& key)>;

  explicit PropSource(ui::Json* map) : _map(map) {}
  PropSource(Read read, Write write, Test test) : _read(std::move(read)), _write(std::move(write)), _test(std::move(test)) {}

  ui::Json get(const std::string& key) const;
  ui::Json set(const std::string& key, ui::Json value);
  bool has(const std::string& key) const;

private:
  ui::Json* _map = nullptr;
  Read _read;
  Write _write;
  Test _test;
};

class AttributeSet : public ui::ChangeNotifier {
public:
  // The attribute, its old and new value, and the engine properties that changed.
  using ChangeCallback = std::function<void(Attribute, const ui::Json& oldValue, const ui::Json& newValue, ui::Json changed)>;

  AttributeSet(const ElementType& kind, PropSource source) : kind(kind), source(std::move(source)) {}
  ~AttributeSet() override = default;

  // Null when the kind has no such attribute.
  virtual ui::Json getValue(Attribute attribute) const = 0;
  virtual std::vector<Attribute> inspectable() const = 0;

  // Sets through the kind, then reports the change and notifies.
  void setValue(Attribute attribute, ui::Json value);

  std::optional<Rect> rect() const;
  void setRect(const Rect& rect);
  std::optional<double> thickness() const;
  void setThickness(double value) { setValue(Attribute::thickness, value); }
  std::optional<ui::Color> color() const;
  void setColor(ui::Color color) { setValue(Attribute::color, static_cast<std::int64_t>(color.value)); }
  std::optional<EndingAttribute> ending() const;
  void setEnding(const EndingAttribute& ending) { setValue(Attribute::ending, ending.toJson()); }
  std::optional<TextAttribute> text() const;
  void setText(const TextAttribute& text) { setValue(Attribute::text, text.toJson()); }

  const ElementType& kind;
  PropSource source;
  ChangeCallback onChange;

protected:
  // Stores the value; the engine properties that changed.
  virtual ui::Json setValueImpl(Attribute attribute, ui::Json value) = 0;
};

// What elements and buckets need of their editing session: its undo, its channel for a kind, its
// element selection and its current mode and insert session.
class ElementHost {
public:
  virtual ~ElementHost() = default;
  virtual UndoManager& elementUndoManager() = 0;
  // Posts for the kind when given, else for the handler.
  virtual ui::Future<NativeMessage> postElementRequest(ui::Json request, const std::string& handler,
                                                       const ElementType* kind) = 0;
  virtual PDFElement* selectedElement() const = 0;
  virtual void selectElement(PDFElement* element) = 0;
  virtual ui::Future<void> clearElementSelection() = 0;
  virtual bool isEditingSelection() const = 0;
  virtual ui::Future<void> endEditSelectedElement() { return ui::Future<void>::value(); }
  virtual bool isInsertingElement(const PDFElement& element) const = 0;
  virtual bool contentModeIsCurrent() const = 0;
  virtual void onBucketChanged(PDFPage& page, bool annotationBucket) = 0;
  // The bucket and its elements are going: forget any of them without running their hooks.
  virtual void onBucketDisposed(Bucket& bucket) = 0;
  // How elements make their draggable areas; none while no document view makes them.
  virtual const DraggableAreaFactory* draggableAreaFactory() const { return nullptr; }
};

// A reply counts as failed when "_success" is false or it holds "_error".
bool elementReplyFailed(const NativeMessage& reply);

class PDFElement : public ui::ChangeNotifier, public Logging {
public:
  static constexpr double kMinimumSize = 8;

  PDFElement(const ElementType& kind, Bucket& bucket, ui::Json properties);
  ~PDFElement() override;
  PDFElement(const PDFElement&) = delete;
  PDFElement& operator=(const PDFElement&) = delete;

  const ElementType& kind;
  Bucket& bucket;
  ui::Json properties;
  bool inserted = false;
  bool deleted = false;

  std::int64_t id() const { return properties["id"].intOr(0); }
  virtual Rect rect() const;
  // The rect in document, viewport and window coordinates (the rect itself without a viewport),
  // and whether the view shows any of it.
  Rect documentRect() const;
  Rect viewportRect() const { return pageToViewportRect(rect()); }
  Rect pageToViewportRect(const Rect& pageRect) const;
  Rect globalRect() const;
  bool isVisible() const;
  PDFPage& page() const;
  ElementHost& host() const;
  const std::string& domain() const;
  bool isSelected() const;
  bool isEditing() const;
  bool isInserting() const;
  virtual std::string clipboardFormat() const { return "text"; }
  virtual double itemPaddingForDragging() const { return 4; }
  // The run-time class name, used in undo labels.
  std::string className() const;
  // For logs: the class name and the id.
  std::string toString() const;

  virtual AttributeSet& attributes() = 0;
  virtual bool hitTest(Offset pagePoint) const { return rect().contains(pagePoint); }
  virtual void setRect(const Rect& rect);
  virtual void onMoved(Offset offset) { setRect(rect().shift(offset)); }
  virtual bool keepAspectRatio() const { return false; }
  virtual void onAttributeChanged(Attribute) {}
  virtual void willCommitUpdate() {}
  virtual void onUpdateReply(const ui::Json&) {}
  virtual void onDidInsert() {}
  virtual bool recordsAttributeUndo() const { return true; }
  virtual bool canCopy() const { return true; }
  // The element's public clipboard data: its text, or the path of an image file for the format
  // "image/*"; empty when it has none.
  virtual ui::Future<std::string> copy() { return ui::Future<std::string>::value(std::string()); }
  bool canCut() const { return canCopy(); }
  virtual ui::Future<void> willInsert() { return ui::Future<void>::value(); }
  virtual void onSelected() {}
  virtual void onUnselected() {}
  virtual void onStartEdit() {}
  virtual ui::Future<void> onEndEdit() { return ui::Future<void>::value(); }
  virtual bool handleUndo() { return false; }
  virtual bool handleRedo() { return false; }
  // The body area's name ("none": no body) and the names of the handle areas: by default the
  // four sides and the four corners.
  virtual std::string draggableBodyName() const { return "move"; }
  virtual std::vector<std::string> draggableHandleNames() const {
    return {"left", "right", "top", "bottom", "topLeft", "topRight", "bottomLeft", "bottomRight"};
  }
  // False while the element's own editing (an image's crop) takes the pointer from its areas.
  virtual bool draggableAreasEnabled() const { return true; }
  // Makes the areas that are missing and moves the others to the current rect.
  virtual void buildDraggableAreas();
  void resetDraggableAreas();
  // Built on first demand; none without a body or a maker of areas.
  DraggableArea* draggableBody();
  const std::vector<std::unique_ptr<DraggableArea>>& handleAreas() const { return _handleAreas; }

  // Merges properties and sends them with "/Update"; inside an attribute change they join its
  // request instead.
  virtual ui::Future<void> updateAndCommit(ui::Json props, std::function<void(ui::Json&)> modifier = {});
  // Adds properties to the request of the attribute change being handled.
  void addPendingChanges(const ui::Json& props);
  ui::Future<NativeMessage> postMessage(ui::Json request);
  void updateLocal(const ui::Json& props);
  void onNativeRectUpdated(const Rect& rect);
  enum class Direction { left, right, up, down };
  void move(Direction direction);
  // A drag session over one of the element's areas, made the editor's current one.
  std::shared_ptr<DragSession> createDragSession(DraggableArea& area);
  virtual void onDragStart(DragSession&) {}
  // Follows the session's rectangle.
  virtual void onDragUpdate(DragSession& session);
  virtual void onDragEnd(DragSession& session);
  // A finished drag from `start` over the area called `areaName`; the rect is already set.
  void recordDragUndo(const Rect& start, const std::string& areaName);

  ui::Future<void> remove();  // `delete`
  ui::Future<void> deleteNoUndo();
  ui::Future<void> undelete();
  void handleInsertReply(const NativeMessage& reply);

  // Tests: whether the one-time report of a non-finite rect was made.
  static void resetNaNReportForTesting();

protected:
  // Derived classes wire their attribute set to the element's change step.
  void connectAttributes();
  // The area called `name` around `rect`, made by the document view's factory; a kind whose areas
  // do not follow its rect makes its own.
  virtual std::unique_ptr<DraggableArea> makeDraggableArea(const std::string& name, const Rect& rect);
  // False once the element is gone; for undo entries that outlive it.
  const std::shared_ptr<bool>& aliveFlag() const { return _alive; }

private:
  void onAttributeSet(Attribute attribute, const ui::Json& oldValue, const ui::Json& newValue, ui::Json changed);
  static ui::Future<void> commit(PDFElement* self, std::shared_ptr<bool> alive, ui::Json request,
                                 std::vector<std::string> changedKeys);

  std::optional<ui::Json> _pendingChanges;
  std::unique_ptr<DraggableArea> _bodyArea;
  std::vector<std::unique_ptr<DraggableArea>> _handleAreas;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The elements of one domain on one page, loaded from the engine once.
class Bucket : public LoadOnce, public Logging {
public:
  // Makes the element of one engine item, or none.
  using Decoder = std::function<std::unique_ptr<PDFElement>(Bucket& bucket, const ui::Json& item)>;

  Bucket(ElementHost& host, PDFPage& page, bool annotation, Decoder decoder);
  ~Bucket() override;

  ElementHost& host;
  PDFPage& page;
  const bool annotation;
  const std::string& domain() const;
  // The mode's name in undo labels.
  std::string mode() const { return annotation ? "Annotation" : "Content"; }

  bool loaded() const { return isLoaded(); }
  // False once the bucket is gone; for steps that may run after it (undo entries).
  std::shared_ptr<bool> aliveFlag() const { return _alive; }
  // Starts the load once; later calls wait for the same load.
  ui::Future<void> load();
  ui::Future<std::vector<PDFElement*>> elements();
  std::vector<PDFElement*> elementsNow() const;

  ui::Future<bool> insert(std::unique_ptr<PDFElement> element);
  ui::Future<void> remove(PDFElement& element, bool canUndo = true);  // `delete`
  ui::Future<void> undelete(PDFElement& element);
  ui::Future<PDFElement*> didFinishPasting(std::int64_t id);
  void selectNext();
  PDFElement* getElementAtPointNow(Offset pagePoint) const;

protected:
  ui::Future<void> loadImpl() override;

private:
  static ui::Future<void> loadElements(Bucket* self, std::shared_ptr<bool> alive);
  void decodeLoadReply(const NativeMessage& reply);
  PDFElement* decode(const ui::Json& item);
  void changed();
  std::ptrdiff_t indexOf(const PDFElement& element) const;

  Decoder _decoder;
  // Live elements in order; removed ones stay owned so undo can bring them back.
  std::vector<PDFElement*> _list;
  std::vector<std::unique_ptr<PDFElement>> _owned;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora

// The editor's modes: reading (None), annotating and editing content. A mode decides which bucket
// of a page is active, which elements a pointer can hit and which tool (element kind) is chosen.
#pragma once

#include <memory>
#include <string>

#include "toolkit/base/change_notifier.h"

namespace vellora {

class AppLocalizations;
class AttributeSet;
class Editor;
struct ElementType;

enum class ModeLabel { none, annotation, content };
// Looked up when asked, so that it follows the window's language.
std::string modeLabelName(ModeLabel label, const AppLocalizations& texts);

class Mode : public ui::ChangeNotifier {
public:
  static constexpr const char* kNone = "NONE";
  static constexpr const char* kAnnotation = "ANNOTATION";
  static constexpr const char* kContent = "CONTENT";

  explicit Mode(Editor& editor) : editor(editor) {}
  ~Mode() override = default;
  Mode(const Mode&) = delete;
  Mode& operator=(const Mode&) = delete;

  Editor& editor;

  virtual std::string domain() const = 0;
  virtual void onActive() {}
  virtual void onInactive() {}
  // The attribute set of a kind's defaults in this mode, for the inspector; none without defaults.
  virtual std::unique_ptr<AttributeSet> getAttributes(const ElementType&) { return nullptr; }

  bool isNone() const { return domain() == kNone; }
  bool isAnnotation() const { return domain() == kAnnotation; }
  bool isContent() const { return domain() == kContent; }
  ModeLabel label() const;
  std::string toString() const { return domain(); }

  // The chosen tool; none without one.
  const ElementType* activeType() const { return _activeType; }
  // Stores the tool, tells the listeners and clears the editor's selection.
  void setActiveType(const ElementType* kind);

private:
  const ElementType* _activeType = nullptr;
};

class NoneMode : public Mode {
public:
  using Mode::Mode;
  std::string domain() const override { return kNone; }
  void onActive() override;
};

// An annotation or content mode without steps of its own on activation, for an editor whose
// element kinds bring no mode of their own.
class PlainElementMode : public Mode {
public:
  PlainElementMode(Editor& editor, std::string domain) : Mode(editor), _domain(std::move(domain)) {}
  std::string domain() const override { return _domain; }
  void onActive() override;

private:
  std::string _domain;
};

}  // namespace vellora

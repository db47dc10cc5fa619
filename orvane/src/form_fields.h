// The form field that has the focus: a click focuses a field (check boxes and radio buttons
// toggle), text fields take characters and editing keys within their limits, and their text
// can be selected, copied, cut, pasted and undone. Document scripts never run.
#pragma once

#include "mupdf.h"
#include "page_text.h"

#include <string>
#include <vector>

namespace orvane {

class FormFields {
 public:
  explicit FormFields(fz_context* ctx) : _ctx(ctx) {}
  ~FormFields() { setDocument(nullptr); }
  FormFields(const FormFields&) = delete;
  FormFields& operator=(const FormFields&) = delete;

  void setDocument(pdf_document* document);

  enum class Press { None, Focused, Changed };
  // Focuses the field under a point (committing the one before); Changed when a button toggled.
  Press press(const PagePoint& at);
  // The kind of the field under a point (see focusedKind), or -1 for none.
  int kindAt(const PagePoint& at);
  void unfocus();

  bool focused() const { return _widget != nullptr; }
  bool textFocused() const;
  // The field's kind as the module numbers it (0 none, 2 check box, 6 text, ...).
  int focusedKind() const { return _kind; }
  int focusedPage() const { return _pageIndex; }
  fz_rect focusedRect() const;

  // Text editing of the focused text field; each returns whether the value changed.
  bool insert(const std::string& utf8);
  bool key(int code, int modifiers);
  bool cut(std::string& removed);
  bool undo();
  bool redo();
  void selectAll();
  std::string selectedText() const;

 private:
  struct Snapshot {
    std::u32string text;
    size_t caret;
  };
  bool replaceSelection(const std::u32string& text);
  // Undo and redo: the state on top of `from` comes back, the current one goes onto `to`.
  bool step(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
  void write();
  pdf_annot* widgetAt(const PagePoint& at, Page& page);

  fz_context* _ctx;
  pdf_document* _document = nullptr;
  Page _held;
  int _heldIndex = -1;
  Page _page;
  pdf_annot* _widget = nullptr;
  int _pageIndex = -1;
  int _kind = 0;
  std::u32string _text;
  size_t _caret = 0, _anchor = 0;
  int _maxLength = 0;
  bool _multiline = false;
  std::vector<Snapshot> _undo, _redo;
};

}  // namespace orvane

// The form field that has the focus: a click focuses a field (check boxes and radio buttons
// toggle, list boxes take the option clicked, combo boxes open their list), text fields take
// characters and editing keys within their limits, and their text can be selected, copied, cut,
// pasted and undone. Read-only fields take the focus but no change. Document scripts never run.
#pragma once

#include "mupdf.h"
#include "page_text.h"
#include "renderer.h"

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
  // Focuses the field under a point (committing the one before) and acts on it: the caret of a
  // text field goes there (two clicks take a word, three the whole text), a button toggles, a
  // list box takes the option there, a combo box opens or closes its list, whose options a press
  // chooses. Changed when the field's value changed.
  Press press(const PagePoint& at, int clickCount);
  // The button is still down after a press in the focused text field: its selection follows.
  void dragTo(const PagePoint& at);
  // The kind of the field under a point (see focusedKind), or -1 for none.
  int kindAt(const PagePoint& at);
  // Whether a point lies on the open list of the focused combo box.
  bool onOpenList(const PagePoint& at) const;
  void unfocus();

  bool focused() const { return _widget != nullptr; }
  bool textFocused() const;
  bool choiceFocused() const;
  // The field's kind as the module numbers it (0 none, 2 check box, 6 text, ...).
  int focusedKind() const { return _kind; }
  int focusedPage() const { return _pageIndex; }
  fz_rect focusedRect() const;

  // Editing of the focused text field, choosing in the focused choice field; each returns
  // whether the value changed.
  bool insert(const std::string& utf8);
  bool key(int code, int modifiers);
  bool cut(std::string& removed);
  bool undo();
  bool redo();
  void selectAll();
  std::string selectedText() const;

  // What frames show of the focused field beyond its appearance, on its page: the caret and the
  // selection of a text field, the chosen option of a list box, the open list of a combo box.
  std::vector<Highlight> marks();

 private:
  struct Snapshot {
    std::u32string text;
    size_t caret;
  };
  // A line of the text field as MuPDF lays it out, in the widget's PDF space (y up).
  struct Glyph {
    size_t index;
    float x0, x1;
  };
  struct Line {
    float x, baseline, size;
    size_t start;
    std::vector<Glyph> glyphs;
  };
  bool replaceSelection(const std::u32string& text);
  // Undo and redo: the state on top of `from` comes back, the current one goes onto `to`.
  bool step(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
  void write();
  pdf_annot* widgetAt(const PagePoint& at, Page& page);
  void focusText();
  void focusChoice();

  std::vector<Line> textLines(fz_matrix& toPage);
  size_t indexAt(const PagePoint& at);
  void selectWordAt(size_t index);

  bool choose(int option);
  // The rows of the list box's options shown in the field, or of the combo box's open list, in
  // page space; `first` is the option of the first row.
  std::vector<fz_rect> optionRows(int& first) const;
  int optionAt(const PagePoint& at) const;

  fz_context* _ctx;
  pdf_document* _document = nullptr;
  Page _held;
  int _heldIndex = -1;
  Page _page;
  pdf_annot* _widget = nullptr;
  int _pageIndex = -1;
  int _kind = 0;
  bool _readOnly = false;
  // Text fields.
  std::u32string _text;
  size_t _caret = 0, _anchor = 0;
  int _maxLength = 0;
  bool _multiline = false;
  std::vector<Snapshot> _undo, _redo;
  // Choice fields.
  std::vector<std::string> _labels, _values;
  int _chosen = -1;
  bool _open = false;
};

}  // namespace orvane

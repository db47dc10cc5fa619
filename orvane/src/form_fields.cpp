/*
 * Keeps the one form field that has the focus and edits it from presses, keys and typed text. A
 * press finds the widget under the point, holds on to its page and copies the field's text or
 * options into members; later edits change these copies and write the value back to the document.
 * Typed and deleted text meets in replaceSelection and picked options in choose, and both turn
 * read-only fields away. The marks and the hit tests share textLines and optionRows, so the places
 * shown and the places pressed agree.
 */
#include "form_fields.h"

#include "text_search.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace orvane {

namespace {

// The module's numbering of field kinds.
int kindOf(enum pdf_widget_type type) {
  // A type without a number here gives 0, which differs from the -1 that kindAt answers where
  // there is no field.
  switch (type) {
    case PDF_WIDGET_TYPE_BUTTON: return 1;
    case PDF_WIDGET_TYPE_CHECKBOX: return 2;
    case PDF_WIDGET_TYPE_RADIOBUTTON: return 3;
    case PDF_WIDGET_TYPE_COMBOBOX: return 4;
    case PDF_WIDGET_TYPE_LISTBOX: return 5;
    case PDF_WIDGET_TYPE_TEXT: return 6;
    case PDF_WIDGET_TYPE_SIGNATURE: return 7;
    default: return 0;
  }
}

// These repeat numbers from kindOf and must change together with them.
constexpr int kComboKind = 4, kListKind = 5, kTextKind = 6;
// An undo step holds a copy of the whole text, so their number is bounded.
constexpr size_t kMaxUndo = 100;
constexpr size_t kMaxOptions = 1000;

// Editing keys (Windows virtual-key codes).
constexpr int kBackspace = 8, kEnter = 13, kEscape = 27, kEnd = 35, kHome = 36, kLeft = 37, kUp = 38, kRight = 39,
              kDown = 40, kDelete = 46;
constexpr int kShift = 1;

// How the marks look: the selection as the page's text selection, a black caret, and the open
// list of a combo box in black on white with a grey border.
constexpr uint32_t kSelectionTint = 0x99c9ff, kCaret = 0x000000, kListText = 0x000000, kListPaper = 0xffffff,
                   kListBorder = 0x9e9e9e;

using LayoutBlock = Handle<fz_layout_block, fz_drop_layout>;

// Beyond ASCII the answer depends on the process's C locale: in the plain "C" locale accented
// letters may not count as part of a word.
bool isWordCharacter(char32_t c) { return c == U'_' || (c < 0x80 ? std::isalnum(static_cast<int>(c)) : std::iswalnum(static_cast<wint_t>(c))); }

}  // namespace

// The widget belongs to its page, so the caller gets the page too and must keep it for as long as
// it uses the widget. Null means no document, no field at the point, or a page MuPDF cannot read.
pdf_annot* FormFields::widgetAt(const PagePoint& at, Page& page) {
  if (_document == nullptr || at.page < 0) return nullptr;
  fz_context* c = _ctx;
  fz_document* document = &_document->super;
  const int index = at.page;
  try {
    // The page under the pointer is kept, so that moves over it do not load it again.
    if (_heldIndex != index || !_held) {
      // `_heldIndex` is set after the load has succeeded. If the load throws, `_held` stays empty,
      // and the next call tries again instead of using a page that is not there.
      _held.reset();
      _held = Page(c, call(c, [&] { return fz_load_page(c, document, index); }));
      _heldIndex = index;
    }
    // A reference of its own for the caller, whose page then survives when `_held` moves on to
    // another page.
    page = Page(c, fz_keep_page(c, _held.get()));
    pdf_page* p = reinterpret_cast<pdf_page*>(page.get());
    const fz_point point = at.point;
    return call(c, [&] {
      for (pdf_annot* w = pdf_first_widget(c, p); w != nullptr; w = pdf_next_widget(c, w)) {
        if (fz_is_point_inside_rect(point, pdf_bound_widget(c, w))) return w;
      }
      return static_cast<pdf_annot*>(nullptr);
    });
  } catch (const MuError&) {
    // Broken fields are not there for the pointer.
    return nullptr;
  }
}

int FormFields::kindAt(const PagePoint& at) {
  Page page;
  pdf_annot* widget = widgetAt(at, page);
  if (widget == nullptr) return -1;
  fz_context* c = _ctx;
  try {
    return kindOf(call(c, [&] { return pdf_widget_type(c, widget); }));
  } catch (const MuError&) {
    return 0;
  }
}

// Changed means that the document was altered, Focused that a field has the focus without a
// change, None that the press hit no field and the focus is gone.
FormFields::Press FormFields::press(const PagePoint& at, int clickCount) {
  // The open list lies over whatever is below the combo box.
  if (_open && at.page == _pageIndex) {
    if (const int option = optionAt(at); option >= 0) {
      // Picking closes the list even when nothing changes, as with the option already chosen or a
      // read-only field; choose then returns false.
      _open = false;
      return choose(option) ? Press::Changed : Press::Focused;
    }
  }
  Page page;
  pdf_annot* widget = widgetAt(at, page);
  if (widget == nullptr) {
    unfocus();
    return Press::None;
  }
  fz_context* c = _ctx;
  // A press in the field that already has the focus skips this block, so its text, undo steps and
  // options stay as they are.
  if (widget != _widget) {
    unfocus();
    const enum pdf_widget_type type = call(c, [&] { return pdf_widget_type(c, widget); });
    // Holding the page here keeps `_widget` valid for as long as the field has the focus. It comes
    // after unfocus, which would drop it again.
    _page = std::move(page);
    _widget = widget;
    _pageIndex = at.page;
    _kind = kindOf(type);
    _readOnly = call(c, [&] { return pdf_widget_is_readonly(c, widget); }) != 0;
    if (type == PDF_WIDGET_TYPE_TEXT) focusText();
    if (type == PDF_WIDGET_TYPE_COMBOBOX || type == PDF_WIDGET_TYPE_LISTBOX) focusChoice();
    if ((type == PDF_WIDGET_TYPE_CHECKBOX || type == PDF_WIDGET_TYPE_RADIOBUTTON) && !_readOnly) {
      pdf_page* p = reinterpret_cast<pdf_page*>(_page.get());
      const bool toggled = call(c, [&] {
        const int changed = pdf_toggle_widget(c, widget);
        pdf_update_page(c, p);
        return changed;
      }) != 0;
      return toggled ? Press::Changed : Press::Focused;
    }
  }
  if (textFocused()) {
    // A single click sets both ends and so clears the selection; a second one widens it to the
    // word, a third to the whole text.
    _caret = _anchor = indexAt(at);
    if (clickCount == 2) selectWordAt(_caret);
    if (clickCount >= 3) selectAll();
  } else if (_kind == kComboKind) {
    // A press on the combo box opens its list, and the next one closes it.
    _open = !_open;
  } else if (_kind == kListKind) {
    if (const int option = optionAt(at); option >= 0 && choose(option)) return Press::Changed;
  }
  return Press::Focused;
}

void FormFields::focusText() {
  fz_context* c = _ctx;
  pdf_annot* widget = _widget;
  const char* value = call(c, [&] { return pdf_field_value(c, pdf_annot_obj(c, widget)); });
  _text = decodeUtf8(value != nullptr ? value : "");
  _caret = _anchor = _text.size();
  // Zero or less means no limit; replaceSelection checks for that.
  _maxLength = call(c, [&] { return pdf_text_widget_max_len(c, widget); });
  _multiline = (call(c, [&] { return pdf_field_flags(c, pdf_annot_obj(c, widget)); }) & PDF_TX_FIELD_IS_MULTILINE) != 0;
}

void FormFields::focusChoice() {
  fz_context* c = _ctx;
  pdf_annot* widget = _widget;
  // The first pass reads the labels shown to the user, the second the values stored in the file.
  // Both are cut at the same limit, so an index means the same option in either list.
  for (int exportValues : {0, 1}) {
    std::vector<std::string>& out = exportValues ? _values : _labels;
    // Called with a null list MuPDF just counts the options; the second call fills a list of that
    // size.
    const int count = call(c, [&] { return pdf_choice_widget_options(c, widget, exportValues, nullptr); });
    if (count <= 0) continue;
    std::vector<const char*> options(static_cast<size_t>(count), nullptr);
    const char** list = options.data();
    call(c, [&] { pdf_choice_widget_options(c, widget, exportValues, list); });
    for (size_t i = 0; i < options.size() && i < kMaxOptions; ++i) out.emplace_back(options[i] ? options[i] : "");
  }
  const char* value = call(c, [&] { return pdf_field_value(c, pdf_annot_obj(c, widget)); });
  const std::string current = value != nullptr ? value : "";
  // The stored values are searched first, and the labels just when no value matched, as a file may
  // hold the label instead. With the values "de", "fr" and the labels "German", "French", a field
  // holding "French" gets option 1.
  for (const auto* list : {&_values, &_labels}) {
    auto it = std::find(list->begin(), list->end(), current);
    if (it != list->end() && _chosen < 0) _chosen = static_cast<int>(it - list->begin());
  }
}

// The focus and the held page belong to the old document, so both go before the new pointer is
// taken. Null detaches the form from any document.
void FormFields::setDocument(pdf_document* document) {
  unfocus();
  _held.reset();
  _heldIndex = -1;
  _document = document;
}

// The undo steps go with the focus: they are texts of this field and would be written into the
// next one. `_held` stays, as it serves the pointer and not the focus.
void FormFields::unfocus() {
  _widget = nullptr;
  _page.reset();
  _pageIndex = -1;
  _kind = 0;
  _readOnly = false;
  _text.clear();
  _caret = _anchor = 0;
  _undo.clear();
  _redo.clear();
  _labels.clear();
  _values.clear();
  _chosen = -1;
  _open = false;
}

bool FormFields::textFocused() const { return _widget != nullptr && _kind == kTextKind; }

bool FormFields::choiceFocused() const { return _widget != nullptr && (_kind == kComboKind || _kind == kListKind); }

// May throw a MuError; optionAt and marks catch it, for the rows they ask for are built from this
// rectangle.
fz_rect FormFields::focusedRect() const {
  if (_widget == nullptr) return fz_empty_rect;
  fz_context* c = _ctx;
  pdf_annot* widget = _widget;
  return call(c, [&] { return pdf_bound_widget(c, widget); });
}

// Stores the whole text, not the edit alone, and then has MuPDF update the page so that the
// field's appearance follows the new value.
void FormFields::write() {
  fz_context* c = _ctx;
  pdf_annot* widget = _widget;
  pdf_page* page = reinterpret_cast<pdf_page*>(_page.get());
  const std::string value = encodeUtf8(_text, 0, _text.size());
  const char* text = value.c_str();
  call(c, [&] {
    pdf_set_text_field_value(c, widget, text);
    pdf_update_page(c, page);
  });
}

// The way for typing, deleting and cutting: an empty `inserted` removes the selection. False means
// the document was not touched.
bool FormFields::replaceSelection(const std::u32string& inserted) {
  if (!textFocused() || _readOnly) return false;
  const size_t from = std::min(_caret, _anchor), to = std::max(_caret, _anchor);
  std::u32string text = inserted;
  if (!_multiline) std::replace(text.begin(), text.end(), U'\n', U' ');
  // A field with a maximum length (a comb field has one too) takes what fits.
  const size_t kept = _text.size() - (to - from);
  // With a limit of 10, a text of 8 and 2 characters selected, 6 are kept, and 7 inserted ones are
  // cut to 4. A text already at or over the limit takes none.
  if (_maxLength > 0 && kept + text.size() > static_cast<size_t>(_maxLength)) {
    text.resize(kept >= static_cast<size_t>(_maxLength) ? 0 : _maxLength - kept);
  }
  if (text.empty() && from == to) return false;
  // The state before the edit is saved, and the oldest step goes once there are more than 100. The
  // redo steps led on from a text that this edit replaces, so they are dropped.
  _undo.push_back({_text, _caret});
  if (_undo.size() > kMaxUndo) _undo.erase(_undo.begin());
  _redo.clear();
  _text.replace(from, to - from, text);
  _caret = _anchor = from + text.size();
  write();
  return true;
}

bool FormFields::insert(const std::string& utf8) {
  std::u32string text = decodeUtf8(utf8);
  if (choiceFocused()) {
    // A space opens or closes the list of a combo box. The value is the same afterwards, hence
    // false.
    if (text == U" " && _kind == kComboKind) {
      _open = !_open;
      return false;
    }
    // Typing picks the next option that starts with the character.
    if (text.size() != 1 || _labels.empty()) return false;
    const int count = static_cast<int>(_labels.size());
    for (int step = 1; step <= count; ++step) {
      // Starts behind the chosen option and wraps around, so typing a letter again goes on to the
      // next match. With 4 options and 2 chosen the order is 3, 0, 1, 2; with none chosen it is 0,
      // 1, 2, 3.
      const int option = ((_chosen < 0 ? -1 : _chosen) + step) % count;
      const std::u32string label = decodeUtf8(_labels[static_cast<size_t>(option)]);
      if (!label.empty() && foldCase(label[0]) == foldCase(text[0])) return choose(option);
    }
    return false;
  }
  // Enter comes as a carriage return: a new line in a multi-line field, nothing in others.
  std::replace(text.begin(), text.end(), U'\r', U'\n');
  // Here a single-line field loses its line breaks; those that reach replaceSelection by another
  // way become spaces.
  if (!_multiline) text.erase(std::remove(text.begin(), text.end(), U'\n'), text.end());
  // Removes the other control characters, tabs included. Carriage returns have to be turned into
  // line breaks before this, or they would be lost here.
  text.erase(std::remove_if(text.begin(), text.end(), [](char32_t ch) { return ch < 0x20 && ch != U'\n'; }),
             text.end());
  if (text.empty()) return false;
  return replaceSelection(text);
}

// True means that the value changed. A moved caret or a closed list returns false even though the
// marks differ.
bool FormFields::key(int code, int modifiers) {
  if (choiceFocused()) {
    // Without options this is -1, which choose refuses. With nothing chosen yet, both arrow keys
    // pick option 0.
    const int last = static_cast<int>(_labels.size()) - 1;
    switch (code) {
      case kUp: return choose(std::max(0, _chosen - 1));
      case kDown: return choose(std::min(last, _chosen + 1));
      case kHome: return choose(0);
      case kEnd: return choose(last);
      case kEnter:
      case kEscape: _open = false; return false;
      default: return false;
    }
  }
  if (!textFocused()) return false;
  // Extends the selection for Shift alone; together with another modifier the anchor follows the
  // caret.
  const bool extend = modifiers == kShift;
  auto moveTo = [&](size_t position) {
    _caret = std::min(position, _text.size());
    if (!extend) _anchor = _caret;
  };
  switch (code) {
    case kBackspace:
      // Tested before the anchor moves: replaceSelection would refuse too, but the field would be
      // left with a character selected.
      if (_readOnly) return false;
      // Without a selection, the character before the caret is selected and then removed: at caret
      // 3 the anchor goes to 2. At the start nothing gets selected, and replaceSelection returns
      // false.
      if (_caret == _anchor && _caret > 0) --_anchor;
      return replaceSelection(U"");
    case kDelete:
      if (_readOnly) return false;
      if (_caret == _anchor && _caret < _text.size()) ++_anchor;
      return replaceSelection(U"");
    case kLeft:
      // Without Shift a selection collapses to its left end, and the caret does not go further.
      // Right does the same toward the other end.
      if (!extend && _caret != _anchor) moveTo(std::min(_caret, _anchor));
      else moveTo(_caret > 0 ? _caret - 1 : 0);
      return false;
    case kRight:
      // One past the end is allowed here, as moveTo limits the position to the length of the text.
      if (!extend && _caret != _anchor) moveTo(std::max(_caret, _anchor));
      else moveTo(_caret + 1);
      return false;
    case kHome:
      // Home and End go to the ends of the whole text, also in a field of several lines.
      moveTo(0);
      return false;
    case kEnd:
      moveTo(_text.size());
      return false;
    case kEnter:
    default:
      // Enter comes again as a character.
      return false;
  }
}

bool FormFields::cut(std::string& removed) {
  removed = selectedText();
  // A read-only field gives no text here even if some is selected, so the caller does not take it
  // for cut.
  if (removed.empty() || _readOnly) {
    removed.clear();
    return false;
  }
  return replaceSelection(U"");
}

bool FormFields::undo() { return step(_undo, _redo); }

bool FormFields::redo() { return step(_redo, _undo); }

// Serves undo and redo with the stacks swapped: the present text goes on one stack, and the last
// one of the other takes its place. The selection is not restored, just the caret.
bool FormFields::step(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
  if (!textFocused() || from.empty()) return false;
  to.push_back({_text, _caret});
  _text = from.back().text;
  _caret = _anchor = std::min(from.back().caret, _text.size());
  from.pop_back();
  write();
  return true;
}

void FormFields::selectAll() {
  _anchor = 0;
  _caret = _text.size();
}

std::string FormFields::selectedText() const {
  if (!textFocused()) return "";
  // The anchor may lie on either side of the caret, depending on the way the selection was made.
  return encodeUtf8(_text, std::min(_caret, _anchor), std::max(_caret, _anchor));
}

// The caret and the selection ------------------------------------------------------------------

std::vector<FormFields::Line> FormFields::textLines(fz_matrix& toPage) {
  std::vector<Line> lines;
  // Set before the early returns, so the caller has a usable matrix even when there are no lines.
  toPage = fz_identity;
  if (!textFocused()) return lines;
  fz_context* c = _ctx;
  pdf_annot* widget = _widget;
  // The handle frees the layout at the end; the lines take numbers from it and no pointers.
  LayoutBlock block(c, call(c, [&] { return pdf_layout_text_widget(c, widget); }));
  const fz_layout_block* layout = block.get();
  if (layout == nullptr || layout->head == nullptr) return lines;
  toPage = layout->matrix;
  // Where each character of the text starts in the laid out value, which is the text in UTF-8.
  std::vector<size_t> starts;
  size_t offset = 0;
  // MuPDF points at bytes while the caret counts characters. For "aé€b" the characters of 1, 2, 3
  // and 1 bytes start at 0, 1, 3 and 6.
  for (size_t i = 0; i < _text.size(); ++i) {
    starts.push_back(offset);
    offset += encodeUtf8(_text, i, i + 1).size();
  }
  auto indexOf = [&](const char* p) {
    const size_t at = static_cast<size_t>(std::max<std::ptrdiff_t>(0, p - layout->head->p));
    // Finds the first character that starts at or after the byte, so byte 3 in that text is
    // character 2. A pointer to the end of the text gives its length.
    return static_cast<size_t>(std::lower_bound(starts.begin(), starts.end(), at) - starts.begin());
  };
  for (const fz_layout_line* l = layout->head; l != nullptr; l = l->next) {
    Line line{l->x, l->y, l->font_size > 0 ? l->font_size : 12, indexOf(l->p), {}};
    for (const fz_layout_char* ch = l->text; ch != nullptr; ch = ch->next) {
      line.glyphs.push_back({indexOf(ch->p), ch->x, ch->x + ch->advance});
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Where the text cannot be laid out or has no lines, the caret goes to its end.
size_t FormFields::indexAt(const PagePoint& at) {
  fz_matrix toPage;
  std::vector<Line> lines;
  try {
    lines = textLines(toPage);
  } catch (const MuError&) {
    return _text.size();
  }
  if (lines.empty()) return _text.size();
  const fz_point p = fz_transform_point(at.point, fz_invert_matrix(toPage));
  // The line whose text the point is nearest to, then the nearer side of the glyph under it.
  const Line* nearest = &lines.front();
  for (const Line& line : lines) {
    // 0.3 of the size is the middle of the box that marks draws for a line, which reaches from
    // -0.2 to 0.8 around the baseline.
    auto distance = [&](const Line& l) { return std::fabs(p.y - (l.baseline + 0.3f * l.size)); };
    if (distance(line) < distance(*nearest)) nearest = &line;
  }
  for (const Glyph& glyph : nearest->glyphs) {
    // For a glyph from 10 to 20, a point at 14 puts the caret before it, and one at 16 leaves it
    // to the next glyph.
    if (p.x < (glyph.x0 + glyph.x1) / 2) return glyph.index;
  }
  // Right of the last glyph the caret goes behind it; a line without glyphs gives its own start.
  return std::min(_text.size(), nearest->glyphs.empty() ? nearest->start : nearest->glyphs.back().index + 1);
}

void FormFields::selectWordAt(size_t index) {
  size_t from = std::min(index, _text.size()), to = from;
  // The index lies between two characters, and a word on either side will do. In "foo bar" index 3
  // is before the space but still selects "foo", from 0 to 3. Between two other characters the
  // selection stays as it was.
  const bool word = (from < _text.size() && isWordCharacter(_text[from])) ||
                    (from > 0 && isWordCharacter(_text[from - 1]));
  if (!word) return;
  while (from > 0 && isWordCharacter(_text[from - 1])) --from;
  while (to < _text.size() && isWordCharacter(_text[to])) ++to;
  _anchor = from;
  _caret = to;
}

void FormFields::dragTo(const PagePoint& at) {
  if (!textFocused() || at.page != _pageIndex) return;
  // Just the caret follows the pointer; the anchor stays where the press set it, and the text
  // between them is the selection.
  _caret = indexAt(at);
}

// Choice fields --------------------------------------------------------------------------------

bool FormFields::choose(int option) {
  // The range is that of the stored values, since one of them is written. The option already
  // chosen counts as no change, so the document is not altered for it.
  if (!choiceFocused() || option < 0 || option >= static_cast<int>(_values.size()) || option == _chosen) return false;
  if (_readOnly) return false;
  fz_context* c = _ctx;
  pdf_annot* widget = _widget;
  pdf_page* page = reinterpret_cast<pdf_page*>(_page.get());
  const char* value = _values[static_cast<size_t>(option)].c_str();
  call(c, [&] {
    pdf_set_choice_field_value(c, widget, value);
    pdf_update_page(c, page);
  });
  // Set after the write, so a failure in MuPDF leaves the old choice in place.
  _chosen = option;
  return true;
}

// `first` receives the option shown in the first row, which callers add to a row number to get the
// option. There are no rows for a closed combo box.
std::vector<fz_rect> FormFields::optionRows(int& first) const {
  std::vector<fz_rect> rows;
  first = 0;
  if (!choiceFocused() || _labels.empty()) return rows;
  fz_context* c = _ctx;
  pdf_annot* widget = _widget;
  const fz_rect field = focusedRect();
  if (_kind == kListKind) {
    // As MuPDF draws the options: one line each from the top index on, 1.116 font sizes apart,
    // inside a padding of twice the border.
    float size = 12, border = 0;
    int top = 0;
    call(c, [&] {
      const char* font = nullptr;
      float colour[4];
      int n = 0;
      pdf_annot_default_appearance(c, widget, &font, &size, &n, colour);
      border = pdf_annot_border(c, widget);
      top = pdf_dict_get_int(c, pdf_annot_obj(c, widget), PDF_NAME(TI));
    });
    if (size <= 0) size = 12;
    // The top index comes from the file and may lie outside the list. The list is not empty here,
    // so the upper bound is at least 0.
    first = std::clamp(top, 0, static_cast<int>(_labels.size()) - 1);
    // With a field top of 100, a border of 1 and a size of 10, the rows start at 104 and 115.16.
    const float step = 1.116f * size, y0 = field.y0 + 2 * border + 0.2f * size;
    for (int i = first; i < static_cast<int>(_labels.size()); ++i) {
      const float y = y0 + static_cast<float>(i - first) * step;
      // A row that starts inside the field but ends below it is kept and cut at the field's edge.
      if (y >= field.y1) break;
      rows.push_back(fz_make_rect(field.x0, y, field.x1, std::min(field.y1, y + step)));
    }
    return rows;
  }
  if (!_open) return rows;
  // The open list of a combo box: rows as tall as the field, below it, or above it when the page
  // has more room there; as many as fit.
  fz_page* page = _page.get();
  const fz_rect bounds = call(c, [&] { return fz_bound_page(c, page); });
  const float step = std::clamp(field.y1 - field.y0, 12.0f, 24.0f);
  const float below = bounds.y1 - field.y1, above = field.y0 - bounds.y0;
  // With 10 rows of 20, 150 free below and 300 above, the list opens upward, and 15 rows would
  // fit. When neither side holds the whole list, the larger side is used, and the options that do
  // not fit are left out.
  const bool down = below >= step * static_cast<float>(_labels.size()) || below >= above;
  const int fit = static_cast<int>(std::floor((down ? below : above) / step));
  const int count = std::min(fit, static_cast<int>(_labels.size()));
  for (int i = 0; i < count; ++i) {
    // Upward the first option still stands at the top, and the last row touches the field.
    const float y = down ? field.y1 + static_cast<float>(i) * step : field.y0 - static_cast<float>(count - i) * step;
    rows.push_back(fz_make_rect(field.x0, y, field.x1, y + step));
  }
  return rows;
}

int FormFields::optionAt(const PagePoint& at) const {
  int first = 0;
  std::vector<fz_rect> rows;
  try {
    rows = optionRows(first);
  } catch (const MuError&) {
    return -1;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (fz_is_point_inside_rect(at.point, rows[i])) return first + static_cast<int>(i);
  }
  return -1;
}

bool FormFields::onOpenList(const PagePoint& at) const {
  return _open && at.page == _pageIndex && optionAt(at) >= 0;
}

std::vector<Highlight> FormFields::marks() {
  std::vector<Highlight> out;
  try {
    if (textFocused()) {
      fz_matrix toPage;
      const std::vector<Line> lines = textLines(toPage);
      // The box of a stretch of a line, turned into page space. It becomes a quad because the
      // field may be rotated, which a plain rectangle could not show.
      auto box = [&](float x0, float x1, const Line& line) {
        return fz_transform_quad(
            fz_quad_from_rect(fz_make_rect(x0, line.baseline - 0.2f * line.size, x1, line.baseline + 0.8f * line.size)),
            toPage);
      };
      const size_t from = std::min(_caret, _anchor), to = std::max(_caret, _anchor);
      for (const Line& line : lines) {
        float x0 = 0, x1 = 0;
        bool any = false;
        for (const Glyph& glyph : line.glyphs) {
          // Glyphs outside the selection are skipped, and the rest of the line is joined into one
          // mark. With an empty selection `from` equals `to`, so no glyph passes.
          if (glyph.index < from || glyph.index >= to) continue;
          x0 = any ? std::min(x0, glyph.x0) : glyph.x0;
          x1 = any ? std::max(x1, glyph.x1) : glyph.x1;
          any = true;
        }
        if (any) out.push_back({box(x0, x1, line), kSelectionTint});
      }
      // The caret sits before the glyph at its place, else at the end of the line it ends.
      const Line* caretLine = nullptr;
      float x = 0;
      for (const Line& line : lines) {
        for (const Glyph& glyph : line.glyphs) {
          if (glyph.index == _caret && caretLine == nullptr) {
            caretLine = &line;
            x = glyph.x0;
          }
        }
      }
      if (caretLine == nullptr && !lines.empty()) {
        for (const Line& line : lines) {
          // Takes the last line that starts at or before the caret. With lines starting at 0 and 3
          // and no glyph for the break between them, a caret at 2 belongs at the end of the first.
          if (line.start <= _caret || caretLine == nullptr) caretLine = &line;
        }
        x = caretLine->glyphs.empty() ? caretLine->x : caretLine->glyphs.back().x1;
      }
      // A box without width serves as the caret.
      if (caretLine != nullptr) out.push_back({box(x, x, *caretLine), kCaret});
      return out;
    }
    int first = 0;
    const std::vector<fz_rect> rows = optionRows(first);
    if (rows.empty()) return out;
    if (_kind == kComboKind) {
      fz_rect list = rows.front();
      for (const fz_rect& row : rows) list = fz_union_rect(list, row);
      // The border is the list's rectangle grown by 1 on each side; the paper listed after it
      // leaves just that edge uncovered.
      out.push_back({fz_quad_from_rect(fz_expand_rect(list, 1)), kListBorder, Highlight::Paint::Fill});
      out.push_back({fz_quad_from_rect(list), kListPaper, Highlight::Paint::Fill});
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      // The tint is listed before the row's text. A list box gets no text marks, since the field
      // itself already shows its options.
      if (first + static_cast<int>(i) == _chosen) out.push_back({fz_quad_from_rect(rows[i]), kSelectionTint});
      if (_kind == kComboKind) {
        out.push_back({fz_quad_from_rect(rows[i]), kListText, Highlight::Paint::Text,
                       _labels[static_cast<size_t>(first) + i]});
      }
    }
  } catch (const MuError&) {
    // A field MuPDF cannot lay out shows no marks.
  }
  return out;
}

}  // namespace orvane

#include "form_fields.h"

#include "text_search.h"

#include <algorithm>

namespace orvane {

namespace {

// The module's numbering of field kinds.
int kindOf(enum pdf_widget_type type) {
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

constexpr int kTextKind = 6;
constexpr size_t kMaxUndo = 100;

// Editing keys (Windows virtual-key codes).
constexpr int kBackspace = 8, kEnter = 13, kEnd = 35, kHome = 36, kLeft = 37, kRight = 39, kDelete = 46;
constexpr int kShift = 1;

}  // namespace

pdf_annot* FormFields::widgetAt(const PagePoint& at, Page& page) {
  if (_document == nullptr || at.page < 0) return nullptr;
  fz_context* c = _ctx;
  fz_document* document = &_document->super;
  const int index = at.page;
  try {
    // The page under the pointer is kept, so that moves over it do not load it again.
    if (_heldIndex != index || !_held) {
      _held.reset();
      _held = Page(c, call(c, [&] { return fz_load_page(c, document, index); }));
      _heldIndex = index;
    }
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

FormFields::Press FormFields::press(const PagePoint& at) {
  Page page;
  pdf_annot* widget = widgetAt(at, page);
  if (widget == nullptr) {
    unfocus();
    return Press::None;
  }
  if (widget == _widget) return Press::Focused;
  unfocus();
  fz_context* c = _ctx;
  const enum pdf_widget_type type = call(c, [&] { return pdf_widget_type(c, widget); });
  _page = std::move(page);
  _widget = widget;
  _pageIndex = at.page;
  _kind = kindOf(type);
  if (type == PDF_WIDGET_TYPE_CHECKBOX || type == PDF_WIDGET_TYPE_RADIOBUTTON) {
    pdf_page* p = reinterpret_cast<pdf_page*>(_page.get());
    const bool toggled = call(c, [&] {
      const int changed = pdf_toggle_widget(c, widget);
      pdf_update_page(c, p);
      return changed;
    }) != 0;
    return toggled ? Press::Changed : Press::Focused;
  }
  if (type == PDF_WIDGET_TYPE_TEXT) {
    const char* value = call(c, [&] { return pdf_field_value(c, pdf_annot_obj(c, widget)); });
    _text = decodeUtf8(value != nullptr ? value : "");
    _caret = _anchor = _text.size();
    _maxLength = call(c, [&] { return pdf_text_widget_max_len(c, widget); });
    _multiline = (call(c, [&] { return pdf_field_flags(c, pdf_annot_obj(c, widget)); }) & PDF_TX_FIELD_IS_MULTILINE) != 0;
  }
  return Press::Focused;
}

void FormFields::setDocument(pdf_document* document) {
  unfocus();
  _held.reset();
  _heldIndex = -1;
  _document = document;
}

void FormFields::unfocus() {
  _widget = nullptr;
  _page.reset();
  _pageIndex = -1;
  _kind = 0;
  _text.clear();
  _caret = _anchor = 0;
  _undo.clear();
  _redo.clear();
}

bool FormFields::textFocused() const { return _widget != nullptr && _kind == kTextKind; }

fz_rect FormFields::focusedRect() const {
  if (_widget == nullptr) return fz_empty_rect;
  fz_context* c = _ctx;
  pdf_annot* widget = _widget;
  return call(c, [&] { return pdf_bound_widget(c, widget); });
}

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

bool FormFields::replaceSelection(const std::u32string& inserted) {
  if (!textFocused()) return false;
  const size_t from = std::min(_caret, _anchor), to = std::max(_caret, _anchor);
  std::u32string text = inserted;
  if (!_multiline) std::replace(text.begin(), text.end(), U'\n', U' ');
  // A field with a maximum length (a comb field has one too) takes what fits.
  const size_t kept = _text.size() - (to - from);
  if (_maxLength > 0 && kept + text.size() > static_cast<size_t>(_maxLength)) {
    text.resize(kept >= static_cast<size_t>(_maxLength) ? 0 : _maxLength - kept);
  }
  if (text.empty() && from == to) return false;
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
  // Enter comes as a carriage return: a new line in a multi-line field, nothing in others.
  std::replace(text.begin(), text.end(), U'\r', U'\n');
  if (!_multiline) text.erase(std::remove(text.begin(), text.end(), U'\n'), text.end());
  text.erase(std::remove_if(text.begin(), text.end(), [](char32_t ch) { return ch < 0x20 && ch != U'\n'; }),
             text.end());
  if (text.empty()) return false;
  return replaceSelection(text);
}

bool FormFields::key(int code, int modifiers) {
  if (!textFocused()) return false;
  const bool extend = modifiers == kShift;
  auto moveTo = [&](size_t position) {
    _caret = std::min(position, _text.size());
    if (!extend) _anchor = _caret;
  };
  switch (code) {
    case kBackspace:
      if (_caret == _anchor && _caret > 0) --_anchor;
      return replaceSelection(U"");
    case kDelete:
      if (_caret == _anchor && _caret < _text.size()) ++_anchor;
      return replaceSelection(U"");
    case kLeft:
      if (!extend && _caret != _anchor) moveTo(std::min(_caret, _anchor));
      else moveTo(_caret > 0 ? _caret - 1 : 0);
      return false;
    case kRight:
      if (!extend && _caret != _anchor) moveTo(std::max(_caret, _anchor));
      else moveTo(_caret + 1);
      return false;
    case kHome:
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
  if (removed.empty()) return false;
  return replaceSelection(U"");
}

bool FormFields::undo() { return step(_undo, _redo); }

bool FormFields::redo() { return step(_redo, _undo); }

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
  return encodeUtf8(_text, std::min(_caret, _anchor), std::max(_caret, _anchor));
}

}  // namespace orvane

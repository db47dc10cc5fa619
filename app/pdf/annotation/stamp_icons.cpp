/*
 * Writes the PDF drawing operators for a fixed set of word stamps. rectangleStream puts together
 * the colours, the outline from rectanglePath and the text. Each stamp is a function-local static,
 * built on first use, so the pointers that all() and find() hand out stay valid while the program
 * runs.
 */
#include "app/pdf/annotation/stamp_icons.h"

#include "app/pdf/annotation/pdf_number.h"

namespace vellora {
namespace {

const std::string kStreamIndent(12, ' ');

}  // namespace

std::string StampIconData::flatColor(ui::Color color) {
  return pdfNumberText(color.red() / 255.0) + " " + pdfNumberText(color.green() / 255.0) + " " +
         pdfNumberText(color.blue() / 255.0);
}

std::string StampIconData::rectanglePath(Size size) {
  // For a 112 by 40 box the right edge lies at 109.2, the corner curves begin at 102, the top is
  // 39 and the upper corners start at 32.2. The width must be above 20, or `inner` falls left of
  // the starting x of 10.
  const std::string right = pdfNumberText(size.width - 2.8), inner = pdfNumberText(size.width - 10);
  const std::string top = pdfNumberText(size.height - 1), upper = pdfNumberText(size.height - 7.8);
  const std::string lines[] = {
      "10 0.600 m",
      inner + " 0.600 l",
      right + " 0.600 " + right + " 7.800 v",
      right + " " + upper + " l",
      right + " " + top + " " + inner + " " + top + " v",
      "10.041 " + top + " l",
      "2.8 " + top + " 2.8 " + upper + " v",
      "2.8 7.800 l",
      "2.8 0.600 10 0.600 v",
  };
  std::string path = kStreamIndent;
  for (const std::string& line : lines) path += line + "\n" + kStreamIndent;
  return path;
}

std::string StampIconData::rectangleStream() const {
  const std::string stroke = flatColor(kStrokeColor), fill = flatColor(kFillColor);
  const std::string path = rectanglePath(size);
  // The outline is given twice because painting a path with `f` also ends it. The fill comes first
  // so that it does not cover the inner half of the border. The `q` and `Q` around it all keep the
  // colours and line width from affecting later content. `text` is not escaped, so it must hold no
  // backslash or unbalanced parenthesis.
  const std::string lines[] = {
      fill + " rg",
      path + " h f",
      stroke + " RG " + pdfNumberText(3) + " w",
      path + " h S",
      "BT",
      stroke + " rg 7.8 9.926 Td /F1 " + pdfNumberText(28) + " Tf (" + text + ") Tj",
      "ET",
      "Q",
  };
  std::string stream = "q ";
  for (const std::string& line : lines) stream += "\n" + kStreamIndent + line;
  return stream;
}

namespace StampIcons {

const StampIconData& draft() {
  static const StampIconData entry("SBDraft", "DRAFT", {112, 40});
  return entry;
}
const StampIconData& approved() {
  static const StampIconData entry("SBApproved", "APPROVED", {174, 40});
  return entry;
}
const StampIconData& notApproved() {
  static const StampIconData entry("SBNotApproved", "NOT APPROVED", {240, 40});
  return entry;
}
const StampIconData& expired() {
  static const StampIconData entry("SBExpired", "EXPIRED", {138, 40});
  return entry;
}
const StampIconData& sold() {
  static const StampIconData entry("SBSold", "SOLD", {106, 40});
  return entry;
}

const std::vector<const StampIconData*>& all() {
  static const std::vector<const StampIconData*> entries{&draft(), &approved(), &notApproved(), &expired(), &sold()};
  return entries;
}

const StampIconData* find(const std::string& name) {
  for (const StampIconData* entry : all()) {
    if (entry->name == name) return entry;
  }
  return nullptr;
}

}  // namespace StampIcons

}  // namespace vellora

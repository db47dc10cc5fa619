// Writes the sample document `make run` opens when no file is given: two A4 pages of text.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The first string becomes the 28 point heading at height 760, the rest 14 point lines from 720
// down in steps of 22, so the third string stands at 698. `lines` must not be empty, and the text
// goes between the parentheses unescaped, so it must hold no backslash or unpaired parenthesis.
std::string PageContent(const std::vector<std::string>& lines) {
  std::ostringstream content;
  content << "BT /F1 28 Tf 72 760 Td (" << lines[0] << ") Tj ET\n";
  double y = 720;
  for (std::size_t i = 1; i < lines.size(); ++i, y -= 22) content << "BT /F1 14 Tf 72 " << y << " Td (" << lines[i] << ") Tj ET\n";
  return content.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_pdf OUTPUT\n");
    return 2;
  }
  const std::vector<std::vector<std::string>> pages = {
      {"Welcome to Vellora", "This sample document was made when the program was built.",
       "Open your own PDF files with the open command or by dropping them on the window."},
      {"Second page", "Scroll, zoom and select text to try the reader."},
  };
  std::vector<std::string> objects;
  std::string kids;
  // Objects 1 and 2 are the catalog and the page tree, so page i is object 3 + 2i and its content
  // the next one. Two pages give pages 3 and 5, contents 4 and 6, and font 7; the pushes below
  // must keep that order.
  const std::size_t first_page = 3;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(first_page + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  const std::size_t font = first_page + 2 * pages.size();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::string content = PageContent(pages[i]);
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 " +
                      std::to_string(font) + " 0 R >> >> /Contents " + std::to_string(first_page + 2 * i + 1) +
                      " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  }
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");

  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The table counts the free entry 0 too: seven objects make eight entries.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char entry[24];
    // A cross-reference entry must be exactly 20 bytes, the space before the newline included.
    std::snprintf(entry, sizeof(entry), "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";

  // Written beside the target and renamed, so a failed write leaves no half document under the
  // output's name. The inner block closes the stream before the rename.
  const std::string temporary = std::string(argv[1]) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << pdf;
    if (!out.flush()) return 1;
  }
  return std::rename(temporary.c_str(), argv[1]) == 0 ? 0 : 1;
}

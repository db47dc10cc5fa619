/*
 * Builds a PDF as a list of object bodies and leaves the file structure around them to
 * handWrittenPdf. Objects 1 and 2 are the catalog and the page tree, followed by two objects per
 * page.
 */
#include "host/gui/tests/support/test_pdf.h"

#include <string>

#include "pdf_factory.h"

namespace gui::testing {

void WriteTestPDF(const std::filesystem::path& path, const std::vector<TestPage>& pages) {
  std::vector<std::string> objects;  // object n is objects[n - 1]
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page i is object 3 + 2i and its content 4 + 2i, so two pages give "3 0 R 5 0 R ". The loop
  // below must add objects in that order.
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  for (size_t i = 0; i < pages.size(); ++i) {
    const TestPage& page = pages[i];
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(page.width) + " " +
                      std::to_string(page.height) + "] /Rotate " + std::to_string(page.rotate) + " /Contents " +
                      std::to_string(4 + 2 * i) + " 0 R >>");
    // Integer division rounds an odd width down: 201 gives a rectangle 100 wide.
    const std::string content =
        "0 0 0 rg 0 0 " + std::to_string(page.width / 2) + " " + std::to_string(page.height) + " re f\n";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  }
  orvane::testing::writeFile(path.string(), orvane::testing::handWrittenPdf(objects));
}

}  // namespace gui::testing

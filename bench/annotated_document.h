// A long annotated document for the benchmarks, on the real engine: blank pages with body text,
// the same kinds of annotation on each, made through the engine and saved; then opened afresh.
#pragma once

#include <string>
#include <vector>

#include "app/base/json_ex.h"
#include "app/pdf/annotation/annotation_bucket.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/element_kinds.h"
#include "app/pdf/document.h"
#include "app/tests/pdf/support/engine_test.h"

namespace vellora::testing {

class AnnotatedDocumentHarness : public EngineTest {
public:
  void TestBody() override {}

  // Writes `pages` pages with one annotation of each of `kinds` on every page, made through the
  // engine and saved to `path`; false when it could not be had.
  bool prepare(int pages, const std::vector<const ElementType*>& kinds) {
    const std::string blank = dir.path("blank.pdf");
    std::vector<orvane::testing::PageSpec> specs = orvane::testing::letterPages(pages);
    for (auto& page : specs) page.extraLines = 6;
    orvane::testing::writePdf(blank, specs);
    if (!openFresh(blank)) return false;
    const int perPage = static_cast<int>(kinds.size());
    for (int p = 0; p < pages; ++p) {
      Bucket& bucket = *editor->getPageAtIndex(p)->annotationBucket;
      for (int i = 0; i < perPage; ++i) {
        // Markups over one of the body lines (9 points, 11 apart from 320 points down), the others beside them.
        const double line = 5 + 4.0 / 3 * (317 + 11 * (i % 6)), left = 5 + 4.0 / 3 * (60 + 40 * (i % 4));
        ui::Json props = ui::Json::object({{"rect", JSONRect::toJSON(Rect::fromLTWH(left, line - 40, 40, 30))},
                                           {"Contents", i % 3 == 0 ? "" : "Comment " + std::to_string(p * perPage + i)}});
        if (AnnotationType::isTextMarkup(*kinds[i])) {
          props.set("@selection", ui::Json::object({{"start", ui::Json::array({left, line})},
                                                    {"end", ui::Json::array({left + 200, line})}}));
        }
        if (kinds[i] == &AnnotationTypes::link()) props.set("A", ui::Json::object({{"type", 2}, {"uri", "https://example.com"}}));
        AnnotationBucket::CreateOptions options;
        options.initialProps = std::move(props);
        ui::Future<Annotation*> made = AnnotationBucket::createAndInsert(bucket, *kinds[i], std::move(options));
        if (!pumpUntil([&] { return made.isCompleted(); }) || !made.get() || !made.get()->inserted) return false;
      }
    }
    path = dir.path("annotated.pdf");
    ui::Future<bool> saving = editor->save(path);
    if (!pumpUntil([&] { return saving.isCompleted(); }) || !saving.get()) return false;
    return close();
  }

  bool openFresh(const std::string& file) {
    Editor& e = open(file, "", elementKinds());
    return pumpUntil([&] { return e.loaded(); }) && e.success();
  }
  bool close() {
    ui::Future<void> closing = editor->close();
    const bool closed = pumpUntil([&] { return closing.isCompleted(); });
    editor.reset();
    return closed;
  }
  Document& document() const { return editor->document(); }

  std::string path;
};

}  // namespace vellora::testing

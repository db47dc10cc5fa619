// Drawing a new text block or image: a placeholder box follows the pointer and the object is
// inserted once, at the release.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/pdf/insert_session.h"

namespace vellora {

class ContentInsertSession : public InsertSession {
public:
  static constexpr double kClickSlop = 4;
  static constexpr double kClickTextWidth = 200;
  // An inserted image keeps this far from the page's edges.
  static constexpr double kImageMargin = 32;

  using InsertSession::InsertSession;

  // The rectangle an image of `pixels` takes on a page of `page` size, centred on `centre`: at
  // most half the page, kept 32 units from the edges.
  static Rect fitImage(Size pixels, Size page, Offset centre);

protected:
  ui::Future<void> onEnd() override;

private:
  ui::Future<PDFElement*> insert();
  struct ChosenImage {
    std::string path;
    Rect rect;
  };
  // The image file the user chooses, fitted around `centre`; none when nothing usable was chosen.
  ui::Future<std::optional<ChosenImage>> chooseImage(Offset centre);
};

}  // namespace vellora

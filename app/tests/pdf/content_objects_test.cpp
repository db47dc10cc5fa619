// A page's images as objects against the scripted engine: moves and resizes of the visible part
// when cropped, crops that only shrink, quarter turns from the loaded rotation, copies through a
// temporary export, and frame areas that step aside while cropping.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/base/app_context.h"
#include "app/base/json_ex.h"
#include "app/base/temp_path.h"
#include "app/pdf/annotation/element_kinds.h"
#include "app/pdf/content/content_image.h"
#include "app/pdf/content/content_text.h"
#include "app/tests/pdf/support/document_view_test.h"

namespace vellora {
namespace {

class ContentImageTest : public testing::DocumentViewTest {
protected:
  // The default reply hands the request's props back, so it agrees with what the element has
  // already set. A test that needs the engine to settle on something else replaces this handler.
  ContentImageTest() : DocumentViewTest("content-image") {
    registry = elementKinds();
    // The engine takes every change and reports the props it was given.
    engine->answerWith("/Update", [](const ui::Json& request) {
      return ui::Json::object({{"data", ui::Json::object({{"props", request["props"]}})}});
    });
  }

  // Loads a page with one image, 200 x 100 at the origin, and selects it. Keys in extra are added
  // to the item or replace its own, and must be in place before start(), which is why they are
  // passed in here. Loading and selecting finish only when pumped.
  ContentImage& image(ui::Json extra = ui::Json::object()) {
    ui::Json item = ui::Json::object({{"id", 23}, {"type", "Image"}, {"rect", JSONRect::toJSON(Rect::fromLTRB(0, 0, 200, 100))}});
    for (const auto& [key, value] : extra.asObject()) item.set(key, value);
    contents = {item};
    start();
    auto loaded = page().contentBucket->elements();
    pump();
    auto* found = dynamic_cast<ContentImage*>(loaded.get().at(0));
    EXPECT_NE(found, nullptr);
    ui::unawaited(editor->select(found));
    pump();
    // Drops the requests made by loading and selecting, so that a test sees just its own.
    engine->clearRequests();
    return *found;
  }
  // An update without a number under "degrees" shows up as -1, which no sum of quarter turns can
  // give.
  std::vector<std::int64_t> degreesSent() {
    std::vector<std::int64_t> degrees;
    for (const ui::Json& props : updates()) degrees.push_back(props["degrees"].intOr(-1));
    return degrees;
  }
  // Props of the updates in the order they were sent. Reading uses them up: the cropped move below
  // calls this twice without clearing and expects only the newer update the second time.
  std::vector<ui::Json> updates() {
    std::vector<ui::Json> props;
    for (const ui::Json& request : sent("/Update")) props.push_back(request["props"]);
    return props;
  }
};

ui::Json rectJson(double l, double t, double r, double b) { return JSONRect::toJSON(Rect::fromLTRB(l, t, r, b)); }

// The update is looked for without a pump, so setRect has to send it and change rect() before any
// reply arrives.
TEST_F(ContentImageTest, MovingAnUncroppedImageSendsOnlyItsRect) {
  ContentImage& picture = image();
  picture.setRect(picture.rect().shift({10, 0}));
  EXPECT_EQ(updates(), (std::vector<ui::Json>{ui::Json::object({{"rect", rectJson(10, 0, 210, 100)}})}));
  EXPECT_EQ(picture.rect(), Rect::fromLTRB(10, 0, 210, 100));
}

// A cropped image has two rectangles: rect() is the visible part, ContentElement::rect() the whole
// image. Callers move the first, while the engine is sent the second.
TEST_F(ContentImageTest, ACroppedImageMovesItsVisiblePartAndTheWholeImageFollows) {
  ContentImage& picture = image();
  picture.startCrop();
  EXPECT_TRUE(editor->isEditingSelection());
  EXPECT_FALSE(picture.draggableAreasEnabled());
  picture.setCroppingRect(Rect::fromLTRB(50, 0, 150, 100));
  ui::unawaited(picture.submitCrop());
  EXPECT_FALSE(editor->isEditingSelection());
  EXPECT_TRUE(picture.draggableAreasEnabled());
  EXPECT_EQ(updates(), (std::vector<ui::Json>{ui::Json::object({{"cropRegion", rectJson(50, 0, 150, 100)}})}));

  // The visible part goes from (50, 0) to (60, 10), a shift of 10 both ways, so the whole image
  // goes from 0, 0, 200, 100 to 10, 10, 210, 110.
  picture.setRect(Rect::fromLTRB(60, 10, 160, 110));
  EXPECT_EQ(updates(), (std::vector<ui::Json>{ui::Json::object({{"rect", rectJson(10, 10, 210, 110)}})}));
  EXPECT_EQ(picture.rect(), Rect::fromLTRB(60, 10, 160, 110));
  EXPECT_EQ(picture.ContentElement::rect(), Rect::fromLTRB(10, 10, 210, 110));

  // A resize of the visible part scales the whole image by the same factors.
  picture.setRect(Rect::fromLTRB(60, 10, 260, 60));
  // The visible part went from 100 x 100 to 200 x 50, factors 2 and 0.5. The whole becomes 400 x
  // 50, and the 50 hidden on the left become 100, which puts the left edge at 60 - 100 = -40.
  EXPECT_EQ(picture.ContentElement::rect(), Rect::fromLTRB(-40, 10, 360, 60));
}

TEST_F(ContentImageTest, ASecondCropOnlyShrinksTheVisiblePart) {
  ContentImage& picture = image();
  picture.startCrop();
  picture.setCroppingRect(Rect::fromLTRB(50, 0, 150, 100));
  ui::unawaited(picture.submitCrop());
  pump();
  picture.startCrop();
  // A new crop starts from the visible part, not from the whole image.
  EXPECT_EQ(picture.croppingRect(), Rect::fromLTRB(50, 0, 150, 100));
  // Wider than the visible part: held to it.
  picture.setCroppingRect(Rect::fromLTRB(0, -50, 300, 300));
  EXPECT_EQ(picture.croppingRect(), Rect::fromLTRB(50, 0, 150, 100));
  picture.setCroppingRect(Rect::fromLTRB(100, 20, 200, 200));
  // Each edge is held separately: right and bottom come back from 200 to 150 and 100, while left
  // 100 and top 20 already lie inside and stay.
  EXPECT_EQ(picture.croppingRect(), Rect::fromLTRB(100, 20, 150, 100));
  // A rectangle without area (the crop box's body dragged) changes nothing.
  picture.setCroppingRect(Rect{});
  EXPECT_EQ(picture.croppingRect(), Rect::fromLTRB(100, 20, 150, 100));
  // Cancelled: the visible part stays as it was, nothing is sent.
  engine->clearRequests();
  // setCroppingRect changed only the pending rectangle, so dropping that is enough to get the old
  // visible part back.
  picture.cancelCrop();
  EXPECT_EQ(picture.rect(), Rect::fromLTRB(50, 0, 150, 100));
  EXPECT_TRUE(updates().empty());
  EXPECT_FALSE(editor->isEditingSelection());
}

TEST_F(ContentImageTest, TheCropHandlesFollowThePendingRectangle) {
  ContentImage& picture = image();
  picture.startCrop();
  std::vector<std::string> names;
  for (const auto& handle : picture.cropHandles()) names.push_back(handle->name());
  // The order matters to the lines below, which take the top left handle by its index 1.
  EXPECT_EQ(names, (std::vector<std::string>{"none", "topLeft", "topRight", "bottomLeft", "bottomRight"}));
  picture.setCroppingRect(Rect::fromLTRB(50, 0, 150, 100));
  const DraggableArea* corner = picture.cropHandles()[1].get();
  EXPECT_EQ(picture.cropHandles().size(), 5u);
  // The handles are moved, not rebuilt, when asked for again. The plain pointer held here depends
  // on that.
  EXPECT_EQ(picture.cropHandles()[1].get(), corner);
  // 7 units in from the pending corner at (50, 0) hits the handle; the same distance from the
  // image's own corner at (0, 0) no longer does.
  EXPECT_TRUE(corner->contains({50 + 7, 7}));
  EXPECT_FALSE(corner->contains({7, 7}));
}

// What is sent is the total, not the step: -90, then -90 + 90 = 0. There is no pump between the
// turns, so the second counts on from the first without waiting for its reply.
TEST_F(ContentImageTest, RotationsAreSentAsTheRunningTotal) {
  ContentImage& picture = image();
  ui::unawaited(picture.rotate(-90));
  ui::unawaited(picture.rotate(90));
  EXPECT_EQ(degreesSent(), (std::vector<std::int64_t>{-90, 0}));
}

// The loaded 90 counts as the start: 90 - 90 = 0, then 0 + 180 = 180.
TEST_F(ContentImageTest, RotationsStartFromTheLoadedDegrees) {
  ContentImage& picture = image(ui::Json::object({{"degrees", 90}}));
  ui::unawaited(picture.rotate(-90));
  ui::unawaited(picture.rotate(180));
  EXPECT_EQ(degreesSent(), (std::vector<std::int64_t>{0, 180}));
}

TEST_F(ContentImageTest, ATurnSettledByTheEngineMovesTheSelectionMarksAtOnce) {
  ContentImage& picture = image();
  // The engine turns the lying 200 x 100 image about its centre: it stands 100 x 200.
  engine->answerWith("/Update", [](const ui::Json& request) {
    // The reply adds a rect the request did not have. About the centre (100, 50), a 100 x 200
    // image spans 50 to 150 across and -50 to 150 down.
    ui::Json props = request["props"];
    props.set("rect", rectJson(50, -50, 150, 150));
    return ui::Json::object({{"data", ui::Json::object({{"props", props}})}});
  });
  const std::int64_t before = editor->selectionVersion().value();
  ui::unawaited(picture.rotate(90));
  pump();
  EXPECT_EQ(picture.rect(), Rect::fromLTRB(50, -50, 150, 150));
  EXPECT_GT(editor->selectionVersion().value(), before);
  const auto anyHandleAt = [&](Offset point) {
    for (const auto& handle : picture.handleAreas())
      if (handle->contains(point)) return true;
    return false;
  };
  // The bottom right corner after the turn has a handle, and the one from before the turn has none
  // left.
  EXPECT_TRUE(anyHandleAt({150, 150}));
  EXPECT_FALSE(anyHandleAt({200, 100}));

  // A reply that only repeats a move already shown tells no one again.
  engine->answerWith("/Update", [](const ui::Json& request) {
    return ui::Json::object({{"data", ui::Json::object({{"props", request["props"]}})}});
  });
  picture.setRect(picture.rect().shift({10, 0}));
  // Read after setRect, so anything the move itself announced is already counted and only the
  // reply, handled in the pump, could raise it further.
  const std::int64_t asked = editor->selectionVersion().value();
  pump();
  EXPECT_EQ(editor->selectionVersion().value(), asked);
}

TEST_F(ContentImageTest, ALoadedCropIsTheVisiblePart) {
  ContentImage& picture = image(ui::Json::object({{"cropRegion", rectJson(50, 0, 150, 100)}}));
  EXPECT_EQ(picture.rect(), Rect::fromLTRB(50, 0, 150, 100));
  EXPECT_TRUE(picture.hitTest({100, 50}));
  // This point is inside the whole image but left of the crop's edge at 50, so hidden parts cannot
  // be hit.
  EXPECT_FALSE(picture.hitTest({10, 50}));
  EXPECT_EQ(picture.logText(), "[Para][23] " + rectToString(Rect::fromLTRB(50, 0, 150, 100)));
}

TEST_F(ContentImageTest, CopyingExportsToATemporaryFileAndFailuresYieldNothing) {
  appContext().platformTemporaryDirectory = directory;
  ui::unawaited(ensureGlobalDirectories());
  ContentImage& picture = image();
  // Stands in for the engine's export by writing a file at the path it is given, since the test
  // checks that the copied path exists. An empty reply counts as success.
  engine->answerWith("/Export", [](const ui::Json& request) {
    std::ofstream(request["filePath"].asString()) << "png";
    return ui::Json::object();
  });
  engine->answer("/HasAlphaChannel", ui::Json::object({{"alpha", true}}));
  EXPECT_EQ(picture.clipboardFormat(), "image/*");
  auto copied = picture.copy();
  pump();
  ASSERT_TRUE(copied.isCompleted());
  const std::string path = copied.get();
  EXPECT_EQ(std::filesystem::path(path).parent_path(), temporaryDirectory());
  EXPECT_TRUE(std::filesystem::exists(path));
  const std::vector<ui::Json> exports = sent("/Export");
  ASSERT_EQ(exports.size(), 1u);
  EXPECT_EQ(exports[0]["id"], ui::Json(23));
  EXPECT_EQ(exports[0]["pageId"], ui::Json(page().pageId));
  EXPECT_EQ(exports[0]["saveAsBMP"], ui::Json(false));
  auto alpha = picture.hasAlphaChannel();
  pump();
  EXPECT_TRUE(alpha.get());

  // Both calls now fail, and neither passes the error on: copy yields an empty path and
  // hasAlphaChannel yields false, so a caller cannot tell a failed query from an image without
  // alpha.
  engine->answer("/Export", ui::Json::object({{"_success", false}, {"_error", "cannot write"}}));
  engine->answer("/HasAlphaChannel", ui::Json::object({{"_success", false}}));
  auto failed = picture.copy();
  auto noAlpha = picture.hasAlphaChannel();
  pump();
  EXPECT_EQ(failed.get(), "");
  EXPECT_FALSE(noAlpha.get());
}

// Only the path is sent, without rect or crop. The file need not exist, as the scripted engine
// just returns the props.
TEST_F(ContentImageTest, ReplacingSendsTheNewFile) {
  ContentImage& picture = image();
  ui::unawaited(picture.replace("/tmp/other.png"));
  EXPECT_EQ(updates(), (std::vector<ui::Json>{ui::Json::object({{"filePath", "/tmp/other.png"}})}));
}

}  // namespace
}  // namespace vellora

/*
 * Tests copying app objects and text through a fake clipboard. Setting data puts its text there
 * or, when it has none, a key that starts with a marker, while the object stays in the state of
 * the instance that set it. Reading starts from the clipboard's text: the held item's key gives
 * that item back, a foreign key gives nothing, and other text comes back as plain data.
 */
#include "app/base/ui_clipboard.h"

#include <gtest/gtest.h>

#include "app/tests/support/app_test.h"
#include "app/tests/support/fake_clipboard.h"

namespace vellora {
namespace {

struct OutlineEntry : UIClipboardObject {};

class UIClipboardTest : public testing::AppTest {
protected:
  // Shared, so that a second instance's fake clipboard can read what the first one wrote.
  std::shared_ptr<testing::ClipboardContents> contents = std::make_shared<testing::ClipboardContents>();
  testing::FakeClipboard clipboard{contents, &app.instance()};
};

TEST_F(UIClipboardTest, AnObjectComesBackInTheSameInstance) {
  auto data = std::make_shared<UIClipboardData>(std::nullopt, std::make_shared<OutlineEntry>());
  UIClipboard::setData(data);
  app.loop().runUntilIdle();
  ASSERT_TRUE(contents->text);
  EXPECT_EQ(*contents->text, data->key());
  EXPECT_TRUE(data->key().starts_with(std::string(UIClipboard::kMarker) + "-"));
  EXPECT_EQ(app.await(UIClipboard::getData()), data);
}

TEST_F(UIClipboardTest, DataWithTextPutsTheText) {
  UIClipboard::setData(std::make_shared<UIClipboardData>("Chapter 1", std::make_shared<OutlineEntry>()));
  EXPECT_EQ(contents->text, "Chapter 1");
}

TEST_F(UIClipboardTest, AnotherWindowsMarkerGivesNothing) {
  UIClipboard::setData(std::make_shared<UIClipboardData>(std::nullopt, std::make_shared<OutlineEntry>()));
  testing::TestInstance other;  // runs from here on
  testing::FakeClipboard otherClipboard{contents, &other.instance()};
  EXPECT_EQ(other.await(UIClipboard::getData()), nullptr);
}

TEST_F(UIClipboardTest, TextFromElsewhereAndForgettingTheItem) {
  auto data = std::make_shared<UIClipboardData>(std::nullopt, std::make_shared<OutlineEntry>());
  UIClipboard::setData(data);
  contents->text = "copied elsewhere";
  auto text = app.await(UIClipboard::getData());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "copied elsewhere");
  EXPECT_EQ(text->object, nullptr);
  EXPECT_EQ(app.state().clipboardItem, data);  // still held
  // A marker key that is not the held item's own shows that the clipboard has moved on, so this
  // read also drops the item.
  contents->text = std::string(UIClipboard::kMarker) + "-1";
  EXPECT_EQ(app.await(UIClipboard::getData()), nullptr);
  EXPECT_EQ(app.state().clipboardItem, nullptr);
  contents->text.reset();
  EXPECT_EQ(app.await(UIClipboard::getData()), nullptr);
}

}  // namespace
}  // namespace vellora

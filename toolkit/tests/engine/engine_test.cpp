/*
 * Drives Engine objects from the host's side and checks the traffic in both directions. Metrics,
 * lifecycle, settings, locales, ticks, pointers, keys and text edits travel to the module's loop,
 * where the PlatformDispatcher turns them into observable values and callbacks; frames, cursors,
 * clipboard calls and text input state travel back to a FakeEmbedderHost. Posted work takes effect
 * only when the loops are pumped, and a tick draws only if a frame was asked for. Calls that need
 * a current instance are wrapped in Instance::Scope, since a test body has none.
 */
#include "toolkit/engine/engine.h"

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include "toolkit/engine/platform_channels.h"
#include "toolkit/tests/engine/support/fake_embedder_host.h"

using namespace std::chrono_literals;

namespace ui {
namespace {

using testing::FakeEmbedderHost;
using testing::pumpAll;
using testing::testOptions;

void noEntry() {}

// What the sample module's entry saw; test code, reset by each test.
struct EntryRecord {
  // Kept for comparing identities only; the record owns nothing, and the pointers are of no use
  // once their engine is gone.
  Instance* instance = nullptr;
  PlatformDispatcher* dispatcher = nullptr;
  int calls = 0;
};
EntryRecord gEntry;

// Uses the lookups that give null when nothing is running, so a wrong context shows up as a null
// in the record and not as an exception.
void recordingEntry() {
  ++gEntry.calls;
  gEntry.instance = Instance::current();
  gEntry.dispatcher = PlatformDispatcher::maybeOf();
}

// A module that answers "//window" with its instance's name, as a real one answers its host.
void echoEntry() {
  // of() works here because the entry runs with its instance current; outside a running instance
  // it throws StateError.
  auto& dispatcher = PlatformDispatcher::of();
  dispatcher.messenger().setMessageHandler("//window", [](std::optional<Bytes> message, BinaryReply reply) {
    // The name is looked up at the time of the call, so the answer shows which instance was
    // running for this message: "a" sent to window 1 comes back as "window 1:a", and an absent
    // message as "window 1:-".
    reply(toBytes(Instance::require().name() + ":" + (message ? toText(*message) : "-")));
  });
}

// The engine is built but not run, so tests can put one with another entry in its place, and tests
// that work on the dispatcher directly show that messages are delivered without run(). host is
// declared first and outlives the engine.
class EngineTest : public ::testing::Test {
protected:
  void SetUp() override { gEntry = {}; }
  void pump() { pumpAll(host, {engine.get()}); }

  FakeEmbedderHost host;
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(host, testOptions("window 1", noEntry));
};

TEST_F(EngineTest, RunCallsTheEntryOnTheEnginesOwnInstanceOnce) {
  // The new engine is built before the old one is destroyed, so for a moment two engines share the
  // host.
  engine = std::make_unique<Engine>(host, testOptions("window 1", recordingEntry));
  EXPECT_FALSE(engine->isRunning());
  engine->run();
  EXPECT_TRUE(engine->isRunning());
  // No pump was needed: run() calls the entry before it returns.
  EXPECT_EQ(gEntry.calls, 1);
  EXPECT_EQ(gEntry.instance, &engine->instance());
  EXPECT_EQ(gEntry.dispatcher, &engine->dispatcher());
  EXPECT_EQ(Instance::current(), nullptr) << "the instance runs only while its work does";
  EXPECT_EQ(PlatformDispatcher::maybeOf(), nullptr);
  EXPECT_THROW(PlatformDispatcher::of(), StateError);
  // The second run is refused before it reaches the entry, as the unchanged call count below
  // confirms.
  EXPECT_THROW(engine->run(), EngineError);
  EXPECT_EQ(gEntry.calls, 1);
}

TEST_F(EngineTest, AFailingEntryGoesToTheInstancesErrorHandler) {
  engine = std::make_unique<Engine>(host, testOptions("window 1", [] { throw std::runtime_error("start-up broke"); }));
  std::vector<std::string> errors;
  // Has to be in place before run(), because the entry is called inside run() and its exception
  // goes to this handler from there, not to the caller.
  engine->instance().loop().setErrorHandler([&](std::exception_ptr e) {
    try {
      // An exception_ptr can't be read directly; throwing it again is the way to get at its
      // message.
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      errors.push_back(x.what());
    }
  });
  EXPECT_NO_THROW(engine->run());
  EXPECT_EQ(errors, std::vector<std::string>{"start-up broke"});
}

TEST_F(EngineTest, WindowAndSystemStateReachTheModuleWithNotification) {
  auto& d = engine->dispatcher();
  int metricsHeard = 0, lifecycleHeard = 0, brightnessHeard = 0, scaleHeard = 0, localesHeard = 0;
  std::vector<Instance*> runningInListeners;
  // Makes a listener for one counter. The inner lambda refers to the caller's int and not to the
  // parameter, so it stays valid after note has returned.
  auto note = [&](int& counter) {
    return [&] {
      ++counter;
      runningInListeners.push_back(Instance::current());
    };
  };
  auto s1 = d.metrics().listen(note(metricsHeard));
  auto s2 = d.lifecycleState().listen(note(lifecycleHeard));
  auto s3 = d.platformBrightness().listen(note(brightnessHeard));
  auto s4 = d.textScaleFactor().listen(note(scaleHeard));
  auto s5 = d.locales().listen(note(localesHeard));

  const WindowMetrics metrics{.width = 800, .height = 600, .devicePixelRatio = 2};
  engine->setMetrics(metrics);
  engine->setLifecycleState(AppLifecycleState::resumed);
  // One settings message carries two changed values, and each of them notifies its own listeners
  // once.
  engine->setSystemSettings({.textScaleFactor = 1.25, .platformBrightness = Brightness::dark});
  // The POSIX spelling with an encoding suffix is accepted: "de_DE.UTF-8" comes out below as the
  // tag "de-DE". The order of the list is kept.
  engine->setLocales({*Locale::parse("de_DE.UTF-8"), *Locale::parse("en")});
  EXPECT_EQ(metricsHeard + lifecycleHeard + brightnessHeard, 0) << "delivered on the module's loop, later";
  pump();

  EXPECT_EQ(d.metrics().value(), metrics);
  EXPECT_EQ(d.lifecycleState().value(), AppLifecycleState::resumed);
  EXPECT_EQ(d.platformBrightness().value(), Brightness::dark);
  EXPECT_DOUBLE_EQ(d.textScaleFactor().value(), 1.25);
  ASSERT_EQ(d.locales().value().size(), 2u);
  EXPECT_EQ(d.locales().value()[0].toLanguageTag(), "de-DE");
  EXPECT_EQ((std::vector<int>{metricsHeard, lifecycleHeard, brightnessHeard, scaleHeard, localesHeard}),
            (std::vector<int>{1, 1, 1, 1, 1}));
  for (Instance* running : runningInListeners) EXPECT_EQ(running, &engine->instance());

  // The same values again change nothing.
  engine->setMetrics(metrics);
  engine->setLifecycleState(AppLifecycleState::resumed);
  engine->setSystemSettings({.textScaleFactor = 1.25, .platformBrightness = Brightness::dark});
  pump();
  // Each of these four counters still stands at 1 from the first round: listeners hear of changes,
  // not of messages.
  EXPECT_EQ(metricsHeard + lifecycleHeard + brightnessHeard + scaleHeard, 4);

  engine->setLifecycleState(AppLifecycleState::hidden);
  pump();
  EXPECT_EQ(d.lifecycleState().value(), AppLifecycleState::hidden);
}

TEST_F(EngineTest, MalformedStateMessagesAreIgnored) {
  auto& d = engine->dispatcher();
  // A value other than the default is set first, so a junk message that reset the settings would
  // be noticed.
  engine->setSystemSettings({.textScaleFactor = 1.5});
  pump();
  // The junk ranges from text that isn't JSON to JSON of the wrong shape and an object whose field
  // has the wrong type, so it fails at different stages of reading.
  for (const char* junk : {"", "not json", "[1,2]", R"({"textScaleFactor":"big"})"}) {
    // Sent on the raw channels because the typed setters could not produce such messages. The null
    // callback means that no reply is wanted.
    engine->messenger().send(channels::kSettings, toBytes(junk), nullptr);
    engine->messenger().send(channels::kLifecycle, toBytes(junk), nullptr);
    engine->messenger().send(channels::kLocalization, toBytes(junk), nullptr);
  }
  pump();
  EXPECT_DOUBLE_EQ(d.textScaleFactor().value(), 1.5);
  // The lifecycle has no value until a valid state arrives, so nullopt shows that none of the junk
  // was taken for one.
  EXPECT_EQ(d.lifecycleState().value(), std::nullopt);
  EXPECT_TRUE(d.locales().value().empty());
}

TEST_F(EngineTest, FramesAreRenderedOnlyWhenSomethingAskedForOne) {
  auto& d = engine->dispatcher();
  int drawn = 0;
  std::vector<Duration> ticks;
  // The time given to beginFrame arrives here unchanged as t, together with the metrics that the
  // image has to fit.
  d.onDrawFrame = [&](Duration t, const WindowMetrics& m) {
    ++drawn;
    ticks.push_back(t);
    EXPECT_EQ(Instance::current(), &engine->instance());
    EXPECT_EQ(m.width, 40);
    // paintImage makes the surface in device pixels, 40 x 30 at ratio 2 giving 80 x 60, while the
    // painter goes on working in window units.
    return PlatformDispatcher::paintImage(m, [](cairo_t* cr) {
      cairo_set_source_rgb(cr, 1, 0, 0);
      cairo_rectangle(cr, 0, 0, 10, 10);  // logical units
      cairo_fill(cr);
    });
  };

  engine->beginFrame(16ms);
  pump();
  EXPECT_EQ(drawn, 0) << "nothing asked for a frame";
  EXPECT_TRUE(host.frames.empty());

  engine->setMetrics({.width = 40, .height = 30, .devicePixelRatio = 2});
  pump();
  EXPECT_EQ(host.frameRequests, 1) << "a new size needs a frame";
  // This is the same call that drew nothing before; the difference is the request left pending by
  // the new metrics.
  engine->beginFrame(32ms);
  pump();
  ASSERT_EQ(host.frames.size(), 1u);
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(ticks, std::vector<Duration>{32ms});
  const auto& frame = *host.frames[0];
  EXPECT_EQ(frame.number, 1u);
  EXPECT_EQ(frame.metrics.devicePixelRatio, 2);
  // The engine keeps the very frame that it handed to the host, not a copy.
  EXPECT_EQ(engine->lastFrame(), host.frames[0]);
  cairo_surface_t* s = frame.surface.get();
  ASSERT_EQ(cairo_image_surface_get_width(s), 80);
  ASSERT_EQ(cairo_image_surface_get_height(s), 60);
  auto pixel = [&](int x, int y) {
    // The stride is counted in bytes, so the row is found before the cast to 32-bit pixels.
    const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
  };
  EXPECT_EQ(pixel(19, 19), 0xffff0000u) << "10 logical units are 20 pixels";
  // Column and row 19 are the last ones covered, and 21 is outside. The value 0 is fully
  // transparent, so the surface starts out clear.
  EXPECT_EQ(pixel(21, 21), 0u);

  // Another tick with nothing new renders nothing.
  engine->beginFrame(48ms);
  pump();
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(host.frames.size(), 1u);

  // Asking twice before the tick is one request and one frame.
  {
    Instance::Scope scope(engine->instance());
    d.scheduleFrame();
    d.scheduleFrame();
  }
  pump();
  EXPECT_EQ(host.frameRequests, 2);
  // The first tick uses up the pending request, so the second draws nothing: drawn goes from 1 to
  // 2, not to 3.
  engine->beginFrame(64ms);
  engine->beginFrame(80ms);
  pump();
  EXPECT_EQ(drawn, 2);
  ASSERT_EQ(host.frames.size(), 2u);
  // Frames are numbered from 1, and the ticks that drew nothing left no gap.
  EXPECT_EQ(host.frames[1]->number, 2u);
}

TEST_F(EngineTest, ADrawingThatChangedNothingPresentsNothing) {
  auto& d = engine->dispatcher();
  int drawn = 0;
  d.onDrawFrame = [&](Duration, const WindowMetrics&) {
    ++drawn;
    // A null surface means that the drawing found nothing to change: the callback has run, yet the
    // host gets no frame and lastFrame() stays null.
    return std::shared_ptr<cairo_surface_t>();
  };
  engine->setMetrics({.width = 10, .height = 10});
  pump();
  engine->beginFrame(16ms);
  pump();
  EXPECT_EQ(drawn, 1);
  EXPECT_TRUE(host.frames.empty());
  EXPECT_EQ(engine->lastFrame(), nullptr);
}

TEST_F(EngineTest, AnEmptyWindowGetsNoFrame) {
  int drawn = 0;
  engine->dispatcher().onDrawFrame = [&](Duration, const WindowMetrics&) {
    ++drawn;
    return std::shared_ptr<cairo_surface_t>();
  };
  engine->setMetrics({.width = 0, .height = 0, .devicePixelRatio = 1});
  {
    Instance::Scope scope(engine->instance());
    // An explicit request makes sure that the missing drawing is due to the empty size and not to
    // nobody having asked.
    engine->dispatcher().scheduleFrame();
  }
  pump();
  engine->beginFrame(16ms);
  pump();
  EXPECT_EQ(drawn, 0);
  EXPECT_TRUE(host.frames.empty());
}

TEST_F(EngineTest, PointerAndKeyInputReachTheModuleAndKeysAnswerWhetherHandled) {
  auto& d = engine->dispatcher();
  std::vector<PointerData> pointers;
  d.onPointerData = [&](const PointerData& p) {
    EXPECT_EQ(Instance::current(), &engine->instance());
    pointers.push_back(p);
  };
  // Accepts only "a", so the two keys sent below produce different answers.
  d.onKeyData = [&](const KeyEventData& k) { return k.character == "a"; };

  engine->dispatchPointer({.change = PointerChange::down, .x = 5, .y = 7, .buttons = kPrimaryButton});
  engine->dispatchPointer({.change = PointerChange::up, .x = 5, .y = 7});
  std::vector<bool> answers;
  // The answer comes back through the loops, so answers stays empty until the pump and then fills
  // in the order of sending.
  engine->dispatchKey({.type = KeyEventType::down, .character = "a"}, [&](bool handled) { answers.push_back(handled); });
  engine->dispatchKey({.type = KeyEventType::down, .character = "b"}, [&](bool handled) { answers.push_back(handled); });
  pump();
  ASSERT_EQ(pointers.size(), 2u);
  EXPECT_EQ(pointers[0].change, PointerChange::down);
  EXPECT_EQ(pointers[0].x, 5);
  EXPECT_EQ(pointers[0].buttons, kPrimaryButton);
  EXPECT_EQ(pointers[1].change, PointerChange::up);
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));

  d.onKeyData = nullptr;
  // "a" was handled a moment ago, so the changed answer can only come from the missing handler.
  engine->dispatchKey({.character = "a"}, [&](bool handled) { answers.push_back(handled); });
  pump();
  EXPECT_EQ(answers.back(), false) << "no key handler: the host may use the key";
}

TEST_F(EngineTest, CursorAndClipboardGoToTheHost) {
  auto& d = engine->dispatcher();
  std::vector<std::optional<std::string>> read;
  // Both references are passed as parameters so that the coroutine still has them after the
  // co_await; what they refer to outlives the test's pumps.
  auto readClipboard = [](PlatformDispatcher& dispatcher, std::vector<std::optional<std::string>>& out) -> Future<void> {
    out.push_back(co_await dispatcher.getClipboardText());
  };
  {
    Instance::Scope scope(engine->instance());
    d.setMouseCursor("pointer");
    d.setClipboardText("copied text");
  }
  pump();
  EXPECT_EQ(host.cursors, std::vector<std::string>{"pointer"});
  EXPECT_EQ(host.clipboard, "copied text");

  {
    Instance::Scope scope(engine->instance());
    unawaited(readClipboard(d, read));
  }
  pump();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0], "copied text");

  // The host answers when its clipboard does; then once with nothing, and once never.
  host.answerClipboardLater = true;
  {
    Instance::Scope scope(engine->instance());
    // Three reads are under way at once, and each has to complete through its own callback in
    // pendingReads.
    unawaited(readClipboard(d, read));
    unawaited(readClipboard(d, read));
    unawaited(readClipboard(d, read));
  }
  pump();
  ASSERT_EQ(host.pendingReads.size(), 3u);
  EXPECT_EQ(read.size(), 1u);
  // The fake only queued these callbacks, so the test now plays the host and answers them one by
  // one.
  host.pendingReads[0]("later");
  host.pendingReads[1](std::nullopt);
  // Destroying the callback completes the read with nullopt, so a silent host doesn't leave the
  // coroutine suspended for good.
  host.pendingReads.pop_back();  // dropped without an answer
  pump();
  // One read from before plus the three just completed, in the order in which they were started.
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[1], "later");
  EXPECT_EQ(read[2], std::nullopt);
  EXPECT_EQ(read[3], std::nullopt);
}

// A client of the module's text input that keeps what the input method made of its value.
class EditingClient : public TextInputClient {
public:
  TextEditingValue value;
  std::vector<std::string> actions;
  int closed = 0;
  TextEditingValue currentTextEditingValue() const override { return value; }
  void updateEditingValue(const TextEditingValue& v) override { value = v; }
  void updateEditingValueWithDeltas(const std::vector<TextEditingDelta>& deltas) override {
    // The deltas build on one another: each is applied to the result of the one before.
    for (const auto& d : deltas) value = d.apply(value);
  }
  void performAction(TextInputAction action) override { actions.push_back(textInputActionName(action)); }
  void connectionClosed() override { ++closed; }
};

TEST_F(EngineTest, TextInputFollowsTheClientAndTheInputMethodTypesIntoIt) {
  EditingClient client;
  std::unique_ptr<TextInputConnection> connection;
  // Sent while no client is attached but pumped only after the attach below, so the test also
  // covers a message that arrives late: it must not be typed into the new client.
  engine->updateEditingStateWithDeltas({TextEditingDelta::insertion(u"", 0, u"lost", TextSelection::collapsed(4))});
  {
    Instance::Scope scope(engine->instance());
    ASSERT_EQ(TextInput::maybeOf(), &engine->dispatcher().textInput());
    connection = TextInput::maybeOf()->attach(
        client, {.inputType = TextInputType::multiline, .inputAction = TextInputAction::newline});
    // Offsets count UTF-16 units, so the caret behind the fifth letter is at 5.
    client.value = {u"h\u00E9llo", TextSelection::collapsed(5), {}};
    connection->setEditingState(client.value);
    // Places the editable in the window. The caret rect that follows is relative to the editable,
    // so the host sees 100 + 10 = 110 and 50 + 2 = 52.
    connection->setEditableSizeAndTransform({200, 20}, Matrix4::translation(100, 50));
    connection->setCaretRect(Rect::fromLTWH(10, 2, 1, 14));
    connection->show();
  }
  pump();
  ASSERT_FALSE(host.textInputs.empty());
  const TextInputState& state = host.textInputs.back();
  EXPECT_TRUE(state.active);
  EXPECT_EQ(state.client, connection->id());
  EXPECT_EQ(state.inputType, "multiline");
  EXPECT_EQ(state.inputAction, "newline");
  EXPECT_EQ(state.text, "h\u00E9llo");
  // The host gets the text as UTF-8, where this word takes 6 bytes, but the offset is still the 5
  // of UTF-16 and is no index into that string.
  EXPECT_EQ(state.selectionBase, 5);
  EXPECT_EQ(state.editableWidth, 200);
  EXPECT_EQ(state.caretX, 110);  // in the window
  EXPECT_EQ(state.caretY, 52);
  EXPECT_EQ(state.caretHeight, 14);
  EXPECT_EQ(engine->textInputState(), state);
  EXPECT_EQ(client.value.text, u"h\u00E9llo") << "nothing was typed before the client came";

  // Pre-edit, then commit, as the input method's translation sends them.
  engine->updateEditingStateWithDeltas(
      {TextEditingDelta::insertion(u"h\u00E9llo", 5, u"\u306B", TextSelection::collapsed(6), {5, 6})});
  // Each delta names the text it was made from. The insertion left 6 units with 5 to 6 composing;
  // this one replaces that range with two characters, so the text has 7 units and the caret moves
  // to 7.
  engine->updateEditingStateWithDeltas(
      {TextEditingDelta::replacement(u"h\u00E9llo\u306B", {5, 6}, u"\u65E5\u672C", TextSelection::collapsed(7))});
  engine->performTextInputAction("newline");
  pump();
  EXPECT_EQ(client.value.text, u"h\u00E9llo\u65E5\u672C");
  EXPECT_EQ(client.value.selection, TextSelection::collapsed(7));
  EXPECT_EQ(client.actions, std::vector<std::string>{"newline"});
  // The host's view follows its own edits, which the client does not echo.
  EXPECT_EQ(engine->textInputState().text, "h\u00E9llo\u65E5\u672C");
  EXPECT_EQ(engine->textInputState().selectionExtent, 7);
  // -1 stands for no composing range: the replacement carried none, so the pre-edit ended with the
  // commit.
  EXPECT_EQ(engine->textInputState().composingBase, -1);

  // An edit of a text the client no longer has: refused, and the client's text comes back.
  {
    Instance::Scope scope(engine->instance());
    // Changed without setEditingState, so the host doesn't know and goes on editing the old text.
    client.value = {u"changed", TextSelection::collapsed(7), {}};
  }
  // Counted first so that back() below is known to be a new update, the correction, and not the
  // last one from before.
  const std::size_t updates = host.textInputs.size();
  engine->updateEditingStateWithDeltas(
      {TextEditingDelta::insertion(u"h\u00E9llo\u65E5\u672C", 7, u"!", TextSelection::collapsed(8))});
  pump();
  EXPECT_EQ(client.value.text, u"changed");
  ASSERT_GT(host.textInputs.size(), updates);
  EXPECT_EQ(host.textInputs.back().text, "changed");
  EXPECT_EQ(engine->textInputState().text, "changed");

  // This replaces the whole value and names no earlier text, so there is nothing to disagree with
  // and it is accepted where the stale delta was refused.
  engine->updateEditingState({u"replaced", {0, 8}, {}});
  pump();
  EXPECT_EQ(client.value.text, u"replaced");

  // One call from the host's side has to reach three places: the client is told once, the state
  // turns inactive and the connection reports itself detached.
  engine->closeTextInputConnection();
  pump();
  EXPECT_EQ(client.closed, 1);
  EXPECT_FALSE(host.textInputs.back().active);
  EXPECT_FALSE(connection->attached());
  engine->updateEditingState({u"after", {0, 0}, {}});
  pump();
  EXPECT_EQ(client.value.text, u"replaced") << "nothing is typed into a detached client";
  connection.reset();
}

TEST_F(EngineTest, TheClipboardOfTheInstanceReachesTheHost) {
  std::optional<std::string> read;
  {
    Instance::Scope scope(engine->instance());
    Clipboard* clipboard = Clipboard::maybeOf();
    ASSERT_NE(clipboard, nullptr);
    // The write and the read below are sent with no pump between them, so the result also shows
    // that they reach the host in order.
    clipboard->setText("copied");
    // The lambda is a temporary that is gone before the answer arrives. It captures nothing and
    // gets its pointers as arguments, which the coroutine keeps in its own frame across the
    // co_await.
    ui::unawaited([](Clipboard* c, std::optional<std::string>* out) -> Future<void> {
      *out = co_await c->getText();
    }(clipboard, &read));
  }
  pump();
  EXPECT_EQ(host.clipboard, "copied");
  EXPECT_EQ(read, "copied");
}

TEST_F(EngineTest, TwoEnginesSideBySideShareNoState) {
  auto second = std::make_unique<Engine>(host, testOptions("window 2", echoEntry));
  engine = std::make_unique<Engine>(host, testOptions("window 1", echoEntry));
  engine->run();
  second->run();
  // engine.get() is read at each call, so this helper is only for the time in which both engines
  // exist.
  auto pumpBoth = [&] { pumpAll(host, {engine.get(), second.get()}); };

  // Same channel name, separate handlers and instances.
  std::vector<std::string> replies;
  auto record = [&](std::optional<Bytes> r) { replies.push_back(r ? toText(*r) : "none"); };
  engine->messenger().send("//window", toBytes("a"), record);
  second->messenger().send("//window", toBytes("b"), record);
  pumpBoth();
  EXPECT_EQ(replies, (std::vector<std::string>{"window 1:a", "window 2:b"}));

  // Each its own dispatcher, found through its own running instance.
  EXPECT_NE(&engine->dispatcher(), &second->dispatcher());
  {
    Instance::Scope scope(second->instance());
    EXPECT_EQ(&PlatformDispatcher::of(), &second->dispatcher());
  }

  // State set on one stays there.
  engine->setMetrics({.width = 100, .height = 50, .devicePixelRatio = 1});
  engine->setSystemSettings({.platformBrightness = Brightness::dark});
  pumpBoth();
  // Compared with a default WindowMetrics: the second engine has never been given any.
  EXPECT_EQ(second->dispatcher().metrics().value(), WindowMetrics{});
  EXPECT_EQ(second->dispatcher().platformBrightness().value(), Brightness::light);

  // Textures: each registry counts its own ids and holds its own frames.
  const TextureId a = engine->textureRegistry().registerTexture();
  const TextureId b = second->textureRegistry().registerTexture();
  // The ids have to be equal for the next check to mean anything: with one shared table, the frame
  // published under a would also be found under b.
  EXPECT_EQ(a, b);
  auto frame = TextureFrame::allocate(2, 2);
  engine->textureRegistry().publishFrame(a, frame);
  EXPECT_EQ(second->textureRegistry().frame(b), nullptr);

  // A frame asked for by one renders only that one.
  int drawnFirst = 0, drawnSecond = 0;
  engine->dispatcher().onDrawFrame = [&](Duration, const WindowMetrics&) {
    ++drawnFirst;
    return std::shared_ptr<cairo_surface_t>();
  };
  second->dispatcher().onDrawFrame = [&](Duration, const WindowMetrics&) {
    ++drawnSecond;
    return std::shared_ptr<cairo_surface_t>();
  };
  // Only the first engine has a request pending, from its metrics above. That request is older
  // than the onDrawFrame set just now, which is enough, because the callback is needed only when
  // the tick is handled.
  engine->beginFrame(16ms);
  second->beginFrame(16ms);
  pumpBoth();
  EXPECT_EQ(drawnFirst, 1);
  EXPECT_EQ(drawnSecond, 0);

  // Ending one leaves the other working.
  engine.reset();
  replies.clear();
  second->messenger().send("//window", toBytes("c"), record);
  // pumpBoth would pass a null engine here, so the second one is pumped alone.
  pumpAll(host, {second.get()});
  EXPECT_EQ(replies, std::vector<std::string>{"window 2:c"});
}

TEST_F(EngineTest, WhenTheEngineEndsTheHostHearsNothingAndLateWorkIsDropped) {
  std::vector<BinaryReply> held;
  engine->dispatcher().messenger().setMessageHandler("//window",
                                                     [&](std::optional<Bytes>, BinaryReply reply) { held.push_back(reply); });
  std::vector<std::optional<Bytes>> replies;
  engine->messenger().send("//window", toBytes("/Window.OnShouldClose"), [&](auto r) { replies.push_back(r); });
  pump();
  // The module keeps the reply, so the host's question is still open when the engine ends.
  ASSERT_EQ(held.size(), 1u);

  // Work already on its way to the host when the engine goes.
  {
    Instance::Scope scope(engine->instance());
    engine->dispatcher().scheduleFrame();
  }
  // Runs the module's loop only. That moves the frame request on towards the host, where it waits;
  // a full pump would deliver it and leave nothing to drop.
  engine->instance().loop().runUntilIdle();
  held.clear();  // the module's copy goes with it
  engine.reset();
  // With the engine gone only the host's loop is left to run, and it must cope with the work that
  // the engine left behind.
  while (host.loop->runUntilIdle()) {
  }
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], std::nullopt);
  EXPECT_EQ(host.frameRequests, 0) << "the request of a gone engine is dropped";
}

TEST(EngineOnGlibTest, WithoutAVirtualClockTheModuleRunsFromTheGlibMainContext) {
  FakeEmbedderHost host;
  {
    // testOptions is not used here, so the module's loop gets no virtual clock and is driven by
    // GLib's default main context.
    Engine engine(host, EngineOptions{.name = "real", .entry = echoEntry});
    engine.run();
    std::optional<std::string> reply;
    engine.messenger().send("//window", toBytes("x"), [&](std::optional<Bytes> r) { reply = toText(*r); });
    // The limit of 100 turns makes a missing reply a failure instead of a hang. The message and
    // its answer cross between the two loops, so each turn runs both, and neither call blocks.
    for (int i = 0; i < 100 && !reply; ++i) {
      g_main_context_iteration(nullptr, FALSE);
      host.loop->runUntilIdle();
    }
    EXPECT_EQ(reply, "real:x");
  }  // ends cleanly: the GLib driver goes before the loop it drives
  // Anything still pending in the default context would be work left behind by the ended engine.
  EXPECT_FALSE(g_main_context_pending(nullptr));
}

TEST_F(EngineTest, TheClipboardTellsWhetherItHoldsText) {
  // The first two members set up the fake host, and has is the expected answer. A clipboard
  // holding "x" must give true with either value of readsToTell.
  struct Case {
    std::optional<std::string> contents;
    bool readsToTell;
    bool has;
  };
  for (const Case& c : {Case{"x", false, true}, Case{"", false, false}, Case{std::nullopt, false, false},
                        Case{"x", true, true}, Case{"", true, false}}) {
    // The cases share the same EXPECT line, so the trace is what names the one that failed.
    SCOPED_TRACE(::testing::Message() << c.contents.value_or("(none)") << " " << c.readsToTell);
    host.clipboard = c.contents;
    host.readsToTell = c.readsToTell;
    // Made anew for each case: if no answer arrives it stays nullopt, which equals neither true
    // nor false, so the check fails instead of passing by chance.
    std::optional<bool> has;
    {
      Instance::Scope scope(engine->instance());
      ui::unawaited([](Clipboard* clipboard, std::optional<bool>* out) -> Future<void> {
        *out = co_await clipboard->hasText();
      }(Clipboard::maybeOf(), &has));
    }
    pump();
    EXPECT_EQ(has, c.has);
  }
}

}  // namespace
}  // namespace ui

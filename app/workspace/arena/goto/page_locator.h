// The page locator: a modal dialog showing the document in a second, read-only view of its own
// (its own engine connection on the same file), in which a click picks a point on a page and
// answers it as a destination; the page field beside the view follows and moves it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/pdf/viewport.h"
#include "app/pdf/viewport_state.h"
#include "toolkit/base/future.h"
#include "toolkit/gestures/events.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class Editor;

// What the second view is driven by. All its operations act on the second editor, which the
// viewer makes when it starts; before that they do nothing.
class PDFViewerController {
public:
  PDFViewerController(Editor& backend, std::optional<Destination> initial,
                      std::function<void(int pageIndex)> onMostVisiblePage);

  Editor& backendEditor() const { return _backend; }
  Editor* editor() const { return _editor; }
  const std::optional<Destination>& initialDestination() const { return _initial; }

  void goTo(int pageIndex);
  void scroll(ScrollDirection direction, ScrollIncrement increment);
  void handlePointerEvent(const ui::PointerEvent& event);
  // The page point under a window point with zoom 1 and fit on; none off every page.
  std::optional<Destination> getDestination(Offset windowPoint) const;

private:
  friend class PDFViewerState;
  void attach(Editor* editor) { _editor = editor; }
  void mostVisiblePageChanged(int index) const {
    if (_onMostVisiblePage) _onMostVisiblePage(index);
  }

  Editor& _backend;
  std::optional<Destination> _initial;
  std::function<void(int)> _onMostVisiblePage;
  Editor* _editor = nullptr;
};

// Where the second view opens: at the main view's zoom fitted to the width, at the main view's
// position or, given a destination, at its point on its page (clamped to the document).
ViewportState pdfViewerInitialState(Editor& backend, const std::optional<Destination>& initial);

struct PDFViewerProps {
  PDFViewerController* controller = nullptr;  // outlives the viewer
  ui::Key key;
};

// The engine's rendering of the second editor and nothing else; the second editor lives as long
// as the viewer.
class PDFViewer final : public ui::StatefulWidget {
public:
  explicit PDFViewer(PDFViewerProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const PDFViewerProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

struct PageLocatorProps {
  Editor* editor = nullptr;  // the document's main editor; outlives the dialog
  std::optional<Destination> destination;
  ui::Key key;
};

class PageLocator final : public ui::StatefulWidget {
public:
  // A pick closes the dialog this long after the release, so that the ripple shows.
  static constexpr std::chrono::milliseconds kPickDelay{200};
  static constexpr double kColumnWidth = 180;
  static const ui::Key viewerKey;
  static const ui::Key fieldKey;
  static const ui::Key closeKey;

  explicit PageLocator(PageLocatorProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const PageLocatorProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// The dialog's size in a window of `window`.
ui::Size pageLocatorSize(ui::Size window);

// Shows the locator over the navigator of `context`, sized from the window `context` is in;
// completes with the picked destination, none when closed otherwise.
ui::Future<std::optional<Destination>> showPageLocatorDialog(Editor& editor, std::optional<Destination> destination,
                                                             const ui::BuildContext& context);
// The same over the window's root view; none while the window has none.
ui::Future<std::optional<Destination>> showPageLocatorDialog(Editor& editor, std::optional<Destination> destination);

}  // namespace vellora

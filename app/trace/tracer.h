// The trail of what the user did in the window, for crash reports: breadcrumbs of pages, routes,
// buttons and named events, named report contexts, the document in use, and how long a first-run
// user stayed. Nothing is traced while the crash reporter is disabled.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/base/logger.h"
#include "app/base/pdf_date.h"
#include "app/storage/storage.h"
#include "toolkit/base/clock.h"
#include "toolkit/base/future.h"
#include "toolkit/base/json.h"
#include "toolkit/widgets/navigator.h"

namespace vellora {

struct WindowCollaborators;

class Tracer : public ui::NavigatorObserver, public Logging {
public:
  // A new user who leaves sooner is a disappointed one: the report carries a window snapshot.
  static constexpr std::chrono::seconds kDisappointedBefore{300};

  Tracer();
  ~Tracer() override;

  // Called once by the window's start sequence: events fired before it are replayed after
  // "session_start".
  void start();
  bool started() const { return _started; }

  // `params`: an object whose values become a query; null for none.
  void fireEvent(const std::string& name, const ui::Json& params = nullptr);
  void setPageName(std::string name) { _pageName = std::move(name); }
  void addBreadcrumb(const std::string& message);

  void setContexts(const std::string& name, ui::Json value);
  // A copy of the custom contexts (the feedback report includes them).
  ui::Json customContexts() const { return _contexts; }
  void addSuccessfulFile(const std::string& path);
  void addFailedFile(const std::string& path);

  // The document of the selected tab ("" for the home tab); the host keeps it for its own reports.
  void setLastPDFDocumentURL(const std::string& path);
  const std::string& lastPDFDocumentURL() const { return _lastPDFDocumentURL; }

  // The window's close sequence.
  ui::Future<void> onShouldCloseWindow();
  ui::Future<void> onCancelCloseWindow();
  ui::Future<void> onWillCloseWindow();

  // The window's navigator.
  void didPush(ui::Route& route, ui::Route* previousRoute) override;
  void didReplace(ui::Route* newRoute, ui::Route* oldRoute) override;
  void didPop(ui::Route& route, ui::Route* previousRoute) override;

  bool isNewUser() const { return _isNewUser; }
  ui::Duration usageDuration() const;
  bool hasCloseSnapshot() const { return _closeSnapshot.has_value(); }

  // The lower-cased path of an event name, behind the current route or page when relative, with
  // `params` as a query.
  std::string normalizePath(const std::string& name, const ui::Json& params = nullptr) const;
  static std::string shortDurationBand(ui::Duration duration);

private:
  bool reporterEnabled() const;
  void setRouteName(ui::Route* route);
  ui::Future<void> checkFirstOpenTimeRecord();
  ui::Future<void> reportUserActivity(std::string kind, std::string band, std::optional<std::string> screenshot);
  bool isDisappointedNewUser() const;

  bool _isNewUser = false;
  DateTime _openedAt;
  ui::Duration _openedAtClock{};
  Storage _traces{"traces"};
  bool _started = false;
  std::vector<std::string> _pendingEvents;
  std::optional<std::string> _closeSnapshot;
  std::string _pageName;
  std::optional<std::string> _routeName;
  ui::Json _contexts = ui::Json::object();
  std::vector<std::string> _successfulFiles;
  std::vector<std::string> _failedFiles;
  std::string _lastPDFDocumentURL;
};

// The running instance's tracer, created on first use.
Tracer& tracer();

// Tracing from anywhere in the module; nothing happens outside a module instance.
void TRACE_EVENT(const std::string& name);
void TRACE_PAGE(const std::string& name, const ui::Json& params = nullptr);
void TRACE_BUTTON(const std::string& label);
void TRACE_CRUMB();

// "1000+", "500+", ... "10+", else the number itself: coarse counts for event names.
std::string getCountBand(std::int64_t n);

// Points the window's tracer hooks at the instance's tracer.
void connectTracer(WindowCollaborators& collaborators);

}  // namespace vellora

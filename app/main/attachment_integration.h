// Attaches a screenshot of the window and the document in use to error reports; each document
// travels with at most one report per run.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/base/crash_reporter.h"

namespace vellora {

class MyAttachmentIntegration : public std::enable_shared_from_this<MyAttachmentIntegration> {
public:
  static constexpr const char* kName = "myAttachmentIntegration";

  struct Sources {
    // JPEG bytes of the window, none when it gave none (default: the window's snapshot).
    std::function<ui::Future<std::optional<std::string>>()> takeSnapshot;
    // The document in use, empty for none (default: the tracer's last document).
    std::function<std::string()> lastDocumentPath;
  };
  explicit MyAttachmentIntegration(Sources sources = {});

  // Installs the hook into the client's options in front of the one there (which still runs first).
  void call(CrashReporter& options);
  // Puts the earlier hook back.
  void close();
  ui::Future<std::optional<CrashEvent>> _beforeSend(CrashEvent event, std::shared_ptr<CrashHint> hint);

  // Document paths and how many error reports named them this run.
  const std::map<std::string, int>& attachedDocuments() const { return _attachedDocuments; }

private:
  ui::Future<void> attach(std::shared_ptr<CrashHint> hint);

  Sources _sources;
  CrashReporter* _options = nullptr;
  CrashReporter::BeforeSend _previous;
  std::map<std::string, int> _attachedDocuments;
};

}  // namespace vellora

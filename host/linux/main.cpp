// The program `vellora`: the host with its windows, each running an instance of the module.
#include <cstdlib>

#include "host/gui/diagnostics.h"
#include "host/linux/app_delegate.h"
#include "host/linux/crash_report.h"
#include "host/linux/exception_reporter.h"

int main(int argc, char** argv) {
  gui::InstallExceptionReporter();
  gui::InstallCrashHandlers(gui::DefaultCrashReportDirectory());
  // Before GTK makes its first renderer, which reads the variable once.
  if (const std::string renderer = gui::PreferredRenderer(); !renderer.empty()) {
    setenv("GSK_RENDERER", renderer.c_str(), 0);
  }
  gui::HostAppDelegate delegate;
  return delegate.Run(argc, argv);
}

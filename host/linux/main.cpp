// The program `vellora`: the host with its windows, each running an instance of the module.
#include "host/linux/app_delegate.h"
#include "host/linux/crash_report.h"
#include "host/linux/exception_reporter.h"

int main(int argc, char** argv) {
  gui::InstallExceptionReporter();
  gui::InstallCrashHandlers(gui::DefaultCrashReportDirectory());
  gui::HostAppDelegate delegate;
  return delegate.Run(argc, argv);
}

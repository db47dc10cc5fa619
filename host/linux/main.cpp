// The program `vellora`: the host with its windows, each running an instance of the module.
#include <cstdlib>
#include <string>

#include "host/gui/diagnostics.h"
#include "host/linux/app_delegate.h"
#include "host/linux/crash_report.h"
#include "host/linux/exception_reporter.h"

namespace {

// Before GTK opens the display: it reads both variables once. Without a GPU, GDK would still load
// Mesa's software GL (about 50 MB and a dozen threads) only to choose visuals.
void ChooseRenderer() {
  if (gui::PreferredRenderer() != "cairo") return;
  setenv("GSK_RENDERER", "cairo", 0);
  const char* debug = getenv("GDK_DEBUG");
  const std::string flags = debug != nullptr && *debug != '\0' ? std::string(debug) + ",gl-disable" : "gl-disable";
  setenv("GDK_DEBUG", flags.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  gui::InstallExceptionReporter();
  gui::InstallCrashHandlers(gui::DefaultCrashReportDirectory());
  ChooseRenderer();
  gui::HostAppDelegate delegate;
  return delegate.Run(argc, argv);
}

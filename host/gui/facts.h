// Facts about the host and the machine, and the thread and random helpers of the core.
#pragma once

#include <string>

namespace gui {

std::string GetUserName();
std::string GetProductIdentifier();
// An identifier of this machine for this application: a keyed hash of /etc/machine-id, never the
// raw id. "SN-NOT-FOUND-MAC" when the machine has none.
std::string GetDeviceSN();
std::string DeviceSNFromMachineIdFile(const std::string& path);
std::string GetAppVersion();
// The build number reported beside the version.
std::string GetBuildNumber();
// The engine needs no separate Unicode data file here.
std::string GetICUDataFilePath();

// A uniformly drawn whole number in [0, n), as a real; n is truncated to 32 bits first.
double Rand(double n);
bool StringStartsWith(const std::string& text, const std::string& prefix);

bool IsMainThread();

}  // namespace gui

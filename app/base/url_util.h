// Opening web and mail links in the desktop's default application; other schemes are refused.
#pragma once

#include <string>
#include <string_view>

namespace vellora {

void openURL(std::string_view text);

// The desktop's link opener (GIO); the instance's `linkOpener` uses it unless a test replaces it.
void openWithDefaultApplication(const std::string& uri);

// The maker's web domain, a build setting.
std::string makerWebDomain();

}  // namespace vellora

/*
 * Checks how text from Linux system files turns into the facts of a diagnostics report. The first
 * tests pass text straight to single parsers through tables of cases, where an empty string, an
 * empty list or -1 means the value is unknown. The fixture tests then lay out a machine's /proc,
 * /sys and /etc below a temporary folder, with an environment of their own, and let the functions
 * that gather facts read from there. The last test reads the real machine and asks only for what
 * must be present on any.
 */
#include "host/gui/diagnostics.h"
#include "host/gui/facts.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "host/gui/tests/support/host_test.h"

namespace gui {
namespace {

// One row of a parser's table. The name is printed when the row fails, and as the loops use
// EXPECT, the remaining rows still run.
template <class T>
struct Case {
  std::string name;
  std::string input;
  T expected;
};

TEST(Diagnostics, CpuModel) {
  // The key must match whole and in its case: "model : 142" is a number on x86 and is passed over,
  // while "Model" names a board. The value starts after the first colon, so later colons belong to
  // it. The binary row gives its length explicitly, because a string literal would otherwise end
  // at the leading zero byte.
  const std::vector<Case<std::string>> cases = {
      {"x86", "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 142\n"
              "model name\t: Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz\nstepping\t: 11\n\nprocessor\t: 1\n"
              "model name\t: Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz\n",
       "Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz"},
      {"board model", "processor\t: 0\nBogoMIPS\t: 108.00\nHardware\t: BCM2835\nModel\t\t: Raspberry Pi 4 Model B Rev 1.4\n",
       "Raspberry Pi 4 Model B Rev 1.4"},
      {"mips", "system type\t\t: MT7621\ncpu model\t\t: MIPS 1004Kc V2.15\n", "MIPS 1004Kc V2.15"},
      {"CRLF and colon in value", "model name : AMD Ryzen 7 5800X: 8-Core\r\n", "AMD Ryzen 7 5800X: 8-Core"},
      {"empty value skipped", "model name\t:\nmodel name\t: Second\n", "Second"},
      {"no model", "processor\t: 0\nflags\t\t: fpu vme\n", ""},
      {"no colon", "model name Intel\n", ""},
      {"model is not model name", "model\t\t: 142\n", ""},
      {"empty", "", ""},
      {"binary", std::string("\0\xff\x01:", 4), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CpuModelFromCpuinfo(c.input), c.expected) << c.name;
}

TEST(Diagnostics, PrettyName) {
  // Quotes may be double, single or absent, and an unclosed one runs to the end of the line.
  // Escapes are undone but variables are not expanded: \$HOME becomes the plain text $HOME. A line
  // starting with # does not count, even if it holds the key.
  const std::vector<Case<std::string>> cases = {
      {"debian", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"later line", "NAME=Fedora\nPRETTY_NAME='Fedora Linux 39 (Workstation Edition)'\n",
       "Fedora Linux 39 (Workstation Edition)"},
      {"bare", "PRETTY_NAME=Arch\n", "Arch"},
      {"escapes", "PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"\n", "Say \"hi\" $HOME"},
      {"unclosed quote", "PRETTY_NAME=\"Broken Linux\n", "Broken Linux"},
      {"text after the closing quote", "PRETTY_NAME=\"Linux\" # comment\n", "Linux"},
      {"comment", "#PRETTY_NAME=\"Old\"\nNAME=x\n", ""},
      {"indented and CRLF", "  PRETTY_NAME=\"Mint 21\"\r\n", "Mint 21"},
      {"empty value", "PRETTY_NAME=\n", ""},
      {"only quotes", "PRETTY_NAME=\"\"\n", ""},
      {"single quote char", "PRETTY_NAME=\"\n", ""},
      {"missing", "NAME=\"Alpine Linux\"\n", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PrettyNameFromOsRelease(c.input), c.expected) << c.name;
}

TEST(Diagnostics, ResidentBytes) {
  // The kernel's kB are units of 1024, so 121480 kB becomes 124395520 bytes. Zero is a valid
  // answer, which is why an unknown value is -1. Of the two large numbers, the first does not fit
  // 64 bits at all, and the second fits but overflows when multiplied by 1024.
  const std::vector<Case<long long>> cases = {
      {"status", "Name:\tvellora\nVmPeak:\t  812344 kB\nVmSize:\t  802112 kB\nVmHWM:\t  133212 kB\n"
                 "VmRSS:\t  121480 kB\nRssAnon:\t   60912 kB\n",
       121480LL * 1024},
      {"zero", "VmRSS:\t0 kB\n", 0},
      {"no unit", "VmRSS: 12\n", 12 * 1024},
      {"kernel thread without VmRSS", "Name:\tkthreadd\nState:\tS (sleeping)\n", -1},
      {"not a number", "VmRSS:\t  abc kB\n", -1},
      {"negative", "VmRSS:\t-5 kB\n", -1},
      {"trailing garbage", "VmRSS:\t12x kB\n", -1},
      {"other unit", "VmRSS:\t12 MB\n", -1},
      {"empty value", "VmRSS:\n", -1},
      {"too large", "VmRSS:\t99999999999999999999 kB\n", -1},
      {"overflows when scaled", "VmRSS:\t9223372036854775807 kB\n", -1},
      {"empty", "", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ResidentBytesFromStatus(c.input), c.expected) << c.name;
}

TEST(Diagnostics, SystemUptime) {
  // Only the first of the two numbers is used. Number parsers commonly accept "inf" and "nan", and
  // 1e300 is finite but far beyond any integer of seconds, so these need refusing on their own.
  const std::vector<Case<double>> cases = {
      {"uptime", "35012.47 131205.20\n", 35012.47},
      {"whole", "12 40\n", 12},
      {"not a number", "abc 1\n", -1},
      {"negative", "-4.0 1\n", -1},
      {"infinite", "inf 1\n", -1},
      {"nan", "nan 1\n", -1},
      {"huge", "1e300 1\n", -1},
      {"trailing garbage", "12.5s 1\n", -1},
      {"empty", "", -1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(SystemUptimeFromProcUptime(c.input), c.expected) << c.name;
}

TEST(Diagnostics, ProcessUptime) {
  // Start time (field 22) of 150000 ticks at 100 per second: 1500 s after boot.
  const std::string fields = " S 1 4242 4242 0 -1 4194304 96013 6126 3 0 1180 344 5 1 20 0 13 0 150000 802112 30370";
  // A line of /proc/self/stat together with the two numbers needed to turn its start time into an
  // age in whole seconds.
  struct UptimeCase {
    std::string name;
    std::string stat;
    double system_uptime;
    long ticks;
    long long expected;
  };
  // The age is the system's uptime minus start ticks divided by the tick rate: 2000.9 - 150000 /
  // 100 = 500.9, cut to 500. At 250 ticks per second the start is at 600 s, which gives 1400. A
  // process name may itself hold blanks and parentheses, so fields can only be counted after the
  // last closing one. A tick rate of 0 must be refused before the division, and a start later than
  // the uptime gives -1 rather than a negative age.
  const std::vector<UptimeCase> cases = {
      {"plain name", "4242 (vellora)" + fields, 2000.9, 100, 500},
      {"name with blanks and parentheses", "4242 (a) b (c))" + fields, 2000, 100, 500},
      {"other tick rate", "4242 (vellora)" + fields, 2000, 250, 1400},
      {"started now", "4242 (vellora)" + fields, 1500, 100, 0},
      {"starts after the uptime", "4242 (vellora)" + fields, 1000, 100, -1},
      {"no name", "4242 vellora" + fields, 2000, 100, -1},
      {"too few fields", "4242 (vellora) S 1 4242", 2000, 100, -1},
      {"start time not a number", "4242 (vellora) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 x 1", 2000, 100, -1},
      {"negative start time", "4242 (vellora) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 -5 1", 2000, 100, -1},
      {"no tick rate", "4242 (vellora)" + fields, 2000, 0, -1},
      {"unknown system uptime", "4242 (vellora)" + fields, -1, 100, -1},
      {"infinite system uptime", "4242 (vellora)" + fields, std::numeric_limits<double>::infinity(), 100, -1},
      {"huge system uptime", "4242 (vellora)" + fields, 1e300, 100, -1},
      {"empty", "", 2000, 100, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProcessUptimeFromStat(c.stat, c.system_uptime, c.ticks), c.expected) << c.name;
}

TEST(Diagnostics, PreferredLanguages) {
  struct LanguageCase {
    std::string name;
    std::string list;
    std::string locale;
    json expected;
  };
  // Entries are separated by colons, lose their encoding and modifier, and get a hyphen for the
  // underscore: "sr@latin" becomes "sr". Repeats are dropped and the first place kept, so
  // "de:de_DE:de" gives "de", "de-DE". The locale counts only when the list yields no language, as
  // with "POSIX". Empty results are spelled json::array() because empty braces would make a null.
  const std::vector<LanguageCase> cases = {
      {"list", "de_DE:fr:en_GB", "de_DE.UTF-8", {"de-DE", "fr", "en-GB"}},
      {"list wins over locale", "pt_BR", "en_US.UTF-8", {"pt-BR"}},
      {"locale without a list", "", "de_DE.UTF-8@euro", {"de-DE"}},
      {"modifier", "sr@latin:en", "", {"sr", "en"}},
      {"empty entries", "::de::", "", {"de"}},
      {"repeats", "de:de_DE:de", "", {"de", "de-DE"}},
      {"blanks around entries", " de : fr ", "", {"de", "fr"}},
      {"malformed entries", "d e:../x:_x:fr", "", {"fr"}},
      {"C locale", "", "C.UTF-8", json::array()},
      {"POSIX list falls back", "POSIX", "ja_JP.UTF-8", {"ja-JP"}},
      {"nothing", "", "", json::array()},
  };
  for (const auto& c : cases) EXPECT_EQ(PreferredLanguages(c.list, c.locale), c.expected) << c.name;
}

// A machine's files below a folder of the test.
class DiagnosticsObjectTest : public ::testing::Test {
protected:
  // An unset variable reads as an empty string. The lambda refers to the fixture, so the result
  // must not outlive the test.
  DiagnosticsSources Sources() {
    return {.root = root.path().string(), .env = [this](const std::string& name) {
              auto it = env.find(name);
              return it == env.end() ? std::string() : it->second;
            }};
  }
  // Paths are given without a leading slash: joining an absolute path would replace the temporary
  // root and aim at the real system's files.
  void Write(const std::string& path, const std::string& text) { testing::WriteFile(root.path() / path, text); }

  testing::TempDir root;
  std::map<std::string, std::string> env;
};

TEST_F(DiagnosticsObjectTest, Shape) {
  // The start time below is written in this machine's own ticks. 1000 * ticks is 1000 s after boot
  // whatever the rate, so an uptime of 5000.75 s gives a process age of 4000 s.
  const long ticks = sysconf(_SC_CLK_TCK);
  Write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz\n");
  Write("sys/devices/virtual/dmi/id/product_name", "ThinkPad X1 Carbon\n");
  Write("etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  Write("proc/uptime", "5000.75 9000.00\n");
  Write("proc/self/status", "Name:\tvellora\nVmRSS:\t  2048 kB\n");
  Write("proc/self/stat", "77 (vellora) S 1 77 77 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 " + std::to_string(1000 * ticks) +
                              " 1000 10\n");
  // PCI bus 00 marks a built-in GPU, hence lowPower below; bus 01 marks a separate card. The
  // folder card0-eDP-1 is an output of card0, and card1 has none, which makes it headless.
  Write("sys/class/drm/card0/device/uevent", "DRIVER=i915\nPCI_CLASS=30000\nPCI_ID=8086:5917\nPCI_SLOT_NAME=0000:00:02.0\n");
  Write("sys/class/drm/card0/device/removable", "fixed\n");
  Write("sys/class/drm/card0-eDP-1/status", "connected\n");
  // Without a PCI_ID the name is the bare driver, and without a "removable" file the card counts
  // as not removable.
  Write("sys/class/drm/card1/device/uevent", "DRIVER=nouveau\nPCI_SLOT_NAME=0000:01:00.0\n");
  Write("sys/class/drm/card2/device/uevent", "MAJOR=226\n");  // no driver: left out
  Write("etc/timezone", "Europe/Berlin\n");
  // This file at the root is what makes the report say "sandboxed".
  Write(".flatpak-info", "[Application]\n");
  // HOME has to be an existing folder for diskFreeBytes to be reported; the test with malformed
  // files points it at a missing one and expects no such key.
  env = {{"LANGUAGE", "de_DE:en"}, {"LANG", "de_DE.UTF-8"}, {"HOME", root.path().string()}};

  const json facts = GetSystemDiagnostics(Sources());
  EXPECT_EQ(facts["model"], "ThinkPad X1 Carbon");
  EXPECT_EQ(facts["cpu"], "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz");
  EXPECT_EQ(facts["osVersion"], "Debian GNU/Linux 12 (bookworm)");
  // Fractions are cut off: 5000.75 becomes 5000.
  EXPECT_EQ(facts["systemUptimeSec"], 5000);
  EXPECT_EQ(facts["memoryFootprintBytes"], 2048 * 1024);
  EXPECT_EQ(facts["processUptimeSec"], 4000);
  EXPECT_EQ(facts["gpus"], json::parse(R"j([
    {"name": "i915 (8086:5917)", "lowPower": true, "removable": false, "headless": false},
    {"name": "nouveau", "lowPower": false, "removable": false, "headless": true}])j"));
  EXPECT_EQ(facts["sandboxed"], true);
  EXPECT_EQ(facts["preferredLanguages"], json::parse(R"(["de-DE", "en"])"));
  // The locale keeps its underscore and only loses the encoding, unlike the language tags above.
  EXPECT_EQ(facts["locale"], "de_DE");
  EXPECT_EQ(facts["timeZone"], "Europe/Berlin");
  for (const char* key : {"model", "cpu", "arch", "kernel", "osBuild", "osVersion", "bundleId", "shortVersion",
                          "bundleVersion", "locale", "timeZone"}) {
    EXPECT_TRUE(facts[key].is_string()) << key;
  }
  EXPECT_EQ(facts["bundleId"], GetProductIdentifier());
  EXPECT_EQ(facts["bundleVersion"], GetBuildNumber());
  EXPECT_FALSE(facts["bundleVersion"].get<std::string>().empty());
  EXPECT_EQ(facts["mergedPlatformUIThread"], 1);
  for (const char* key : {"cpuCount", "memoryBytes", "systemUptimeSec", "memoryFootprintBytes", "processUptimeSec",
                          "diskFreeBytes"}) {
    EXPECT_TRUE(facts[key].is_number_integer()) << key;
  }
  EXPECT_GT(facts["cpuCount"].get<std::int64_t>(), 0);
  EXPECT_GT(facts["memoryBytes"].get<std::int64_t>(), 0);
  // Each of the 21 keys is checked by name above, so a fact added to the report fails here until
  // this test covers it.
  EXPECT_EQ(facts.size(), 21u) << facts.dump();
}

// No /proc, /sys or /etc at all, and an empty environment: the object is still whole, with every
// fact that has no source left out or empty.
TEST_F(DiagnosticsObjectTest, NothingToRead) {
  const json facts = GetSystemDiagnostics(Sources());
  // Facts that may be missing are left out, so that no made-up 0 or -1 appears in the report. The
  // keys checked after this loop are present even when their value is empty.
  for (const char* key : {"model", "cpu", "systemUptimeSec", "memoryFootprintBytes", "processUptimeSec", "diskFreeBytes"})
    EXPECT_FALSE(facts.contains(key)) << key;
  EXPECT_EQ(facts["osVersion"], "");
  EXPECT_EQ(facts["gpus"], json::array());
  EXPECT_EQ(facts["sandboxed"], false);
  EXPECT_EQ(facts["preferredLanguages"], json::array());
  EXPECT_EQ(facts["locale"], "");
  EXPECT_EQ(facts["timeZone"], "");
  EXPECT_TRUE(facts["arch"].is_string());  // from the kernel, not from files
  EXPECT_TRUE(facts["bundleId"].is_string());
}

// Files that are there but hold nonsense count as missing.
TEST_F(DiagnosticsObjectTest, MalformedFiles) {
  Write("proc/uptime", "garbage\n");
  Write("proc/self/status", "VmRSS:\tlots kB\n");
  Write("proc/self/stat", "77 (vellora) S\n");
  Write("proc/cpuinfo", "\n\n");
  Write("etc/os-release", "PRETTY_NAME=\n");
  // Read because the file in /etc exists but gives an empty name.
  Write("usr/lib/os-release", "PRETTY_NAME='Fallback OS'\n");
  // The value is neither 0 nor 1, so it tells nothing. With no PCI slot name either, the card is
  // expected to count as built in.
  Write("sys/class/drm/card0/device/boot_vga", "maybe\n");
  Write("sys/class/drm/card0/device/uevent", "DRIVER=amdgpu\n");
  // The leading colon that TZ allows is not part of the zone's name and is removed.
  env = {{"TZ", ":America/New_York"}, {"HOME", (root.path() / "missing").string()}};
  const json facts = GetSystemDiagnostics(Sources());
  for (const char* key : {"cpu", "systemUptimeSec", "memoryFootprintBytes", "processUptimeSec", "diskFreeBytes"})
    EXPECT_FALSE(facts.contains(key)) << key;
  EXPECT_EQ(facts["osVersion"], "Fallback OS");
  EXPECT_EQ(facts["gpus"], json::parse(R"([{"name": "amdgpu", "lowPower": true, "removable": false, "headless": true}])"));
  EXPECT_EQ(facts["timeZone"], "America/New_York");
}

// Each GPU as Linux describes it: built in (on the root bus or no PCI device at all) or a card of
// its own, in an external enclosure or not, with outputs or none; and the GPU behind a screen's
// output, however the display server spells the output's name.
TEST_F(DiagnosticsObjectTest, GpusAndTheGpuOfAScreen) {
  Write("sys/class/drm/card0/device/uevent", "DRIVER=amdgpu\nPCI_ID=1002:73BF\nPCI_SLOT_NAME=0000:03:00.0\n");
  Write("sys/class/drm/card0/device/removable", "removable\n");
  Write("sys/class/drm/card0-HDMI-A-1/status", "connected\n");
  // An output with nothing plugged in still belongs to its card: it keeps the card from being
  // headless and can be looked up by name, as "DP2" shows below.
  Write("sys/class/drm/card0-DP-2/status", "disconnected\n");
  Write("sys/class/drm/card1/device/uevent", "DRIVER=i915\nPCI_ID=8086:9A49\nPCI_SLOT_NAME=0000:00:02.0\n");
  Write("sys/class/drm/card1/device/removable", "fixed\n");
  Write("sys/class/drm/card1-eDP-1/status", "connected\n");
  // Not a PCI device, so it has no slot name and counts as built in.
  Write("sys/class/drm/card2/device/uevent", "DRIVER=v3d\nOF_NAME=v3d\n");
  Write("sys/class/drm/renderD128/device/uevent", "DRIVER=amdgpu\n");  // a render node, no card
  Write("sys/class/drm/version", "drm 1.1.0 20060810\n");
  EXPECT_EQ(GetSystemDiagnostics(Sources())["gpus"], json::parse(R"j([
    {"name": "amdgpu (1002:73BF)", "lowPower": false, "removable": true, "headless": false},
    {"name": "i915 (8086:9A49)", "lowPower": true, "removable": false, "headless": false},
    {"name": "v3d", "lowPower": true, "removable": false, "headless": true}])j"));

  // Names are matched loosely: "HDMI-1" lacks the kernel's "A" and "DP2" the hyphen, yet both find
  // their card. "DisplayPort-0" matches no output here, and since both amdgpu and i915 have
  // outputs the answer stays empty. The card v3d has none and plays no part in that.
  const std::vector<std::pair<std::string, std::string>> screens = {
      {"eDP-1", "i915 (8086:9A49)"},
      {"HDMI-A-1", "amdgpu (1002:73BF)"},  // as the kernel and Wayland name it
      {"HDMI-1", "amdgpu (1002:73BF)"},    // as X's modesetting driver does
      {"DP2", "amdgpu (1002:73BF)"},       // as older X drivers do, whether connected or not
      {"DisplayPort-0", ""},               // two GPUs with outputs: no guessing
      {"", ""},                            // a virtual screen (Xvfb) names no output
  };
  for (const auto& [connector, gpu] : screens) EXPECT_EQ(GpuOfConnector(connector, Sources()), gpu) << connector;

  // With one GPU that has outputs, it drives every screen, whatever its output is called.
  std::filesystem::remove_all(root.path() / "sys/class/drm/card1-eDP-1");
  // With its only output gone, i915 no longer competes, so the name that had no answer above now
  // leads to amdgpu.
  EXPECT_EQ(GpuOfConnector("DisplayPort-0", Sources()), "amdgpu (1002:73BF)");
  std::filesystem::remove_all(root.path() / "sys/class/drm");
  EXPECT_EQ(GpuOfConnector("HDMI-A-1", Sources()), "");
}

// Cairo where nothing can draw in 3D; the user's own GSK_RENDERER always stands.
TEST_F(DiagnosticsObjectTest, PreferredRenderer) {
  EXPECT_EQ(PreferredRenderer(Sources()), "cairo");  // no /sys/class/drm at all (containers, Xvfb hosts)
  Write("sys/class/drm/card0/device/uevent", "DRIVER=bochs-drm\nPCI_ID=1234:1111\n");
  Write("sys/class/drm/card0-Virtual-1/status", "connected\n");
  EXPECT_EQ(PreferredRenderer(Sources()), "cairo");  // a virtual machine's display-only adapter
  // The display-only adapter is still there as card0; one card that can draw in 3D is enough. An
  // empty result means that no renderer is preferred.
  Write("sys/class/drm/card1/device/uevent", "DRIVER=amdgpu\nPCI_ID=1002:73BF\n");
  EXPECT_EQ(PreferredRenderer(Sources()), "");
  // Brings back the state that gave "cairo" at the start, so the empty answer below can only be
  // due to the variable.
  std::filesystem::remove_all(root.path() / "sys/class/drm");
  env["GSK_RENDERER"] = "ngl";
  EXPECT_EQ(PreferredRenderer(Sources()), "");
}

// The real machine: whatever it offers, the object comes back with its fixed keys.
TEST(Diagnostics, ThisMachine) {
  const json facts = GetSystemDiagnostics();
  ASSERT_TRUE(facts.is_object());
  // Model, CPU and similar facts are not asked for, because a container or an unusual machine may
  // lack their sources. The lists may be empty but must be lists.
  for (const char* key : {"osVersion", "bundleId", "shortVersion", "sandboxed", "gpus", "preferredLanguages", "locale",
                          "timeZone"}) {
    EXPECT_TRUE(facts.contains(key)) << key;
  }
  EXPECT_TRUE(facts["gpus"].is_array());
  EXPECT_TRUE(facts["preferredLanguages"].is_array());
}

}  // namespace
}  // namespace gui

/*
 * Keeps recent breadcrumbs, extra values and the last document in one process-wide state and
 * writes them out as JSON reports by two routes. Ordinary code builds a report under the mutex and
 * hands it to WriteReport; the signal handler must neither lock nor allocate, so it writes out a
 * tail that RefreshSnapshot serialized beforehand. State may be recorded before
 * InstallCrashHandlers, which takes the first snapshot; from then on each change refreshes it. The
 * `reported` flag joins the two routes, so that the abort after a written fatal report does not
 * produce a second one.
 */
#include "host/linux/crash_report.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "fileio/atomic_file.h"
#include "host/gui/json.h"
#include "host/gui/log.h"
#include "host/linux/exception_reporter.h"

namespace gui {

namespace {

constexpr std::size_t kMaxBreadcrumbs = 100;
constexpr std::size_t kSnapshotSize = 32 * 1024;
constexpr std::size_t kPathSize = 4096;
// One byte under 10 MiB, as the crash-report service takes it.
constexpr std::uintmax_t kAttachmentLimit = 10485759;
// The position in this list is also the index into CrashState::previous, so installing and
// restoring must walk it the same way.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What a report carries besides its cause. Guarded by `mutex`; the signal handler reads only
// `snapshots`, the tail of a report prepared in advance, through the atomic index.
struct CrashState {
  std::mutex mutex;
  bool enabled = false;
  std::filesystem::path directory;
  // Oldest first; AddCrashBreadcrumb drops from the front beyond kMaxBreadcrumbs.
  std::deque<json> breadcrumbs;
  json extras = json::object();
  std::string document;
  // Two buffers, so that a signal arriving in the middle of a refresh still finds the finished
  // one: RefreshSnapshot fills the buffer that `current` does not name and then switches.
  std::array<std::array<char, kSnapshotSize>, 2> snapshots{};
  std::array<std::size_t, 2> snapshot_lengths{};
  std::atomic<int> current{0};
  std::array<char, kPathSize> path_prefix{};  // "<directory>/crash-"
  std::size_t path_prefix_length = 0;
  // The actions in force before installation, which the handler puts back before it raises the
  // signal again.
  std::array<struct sigaction, std::size(kFatalSignals)> previous{};
  std::uint64_t written = 0;  // reports of this run, so that two in one second keep apart
  // Set once a report of this crash is written (the abort after an uncaught exception is the
  // same crash).
  std::atomic<bool> reported{false};
};

// Constructed on first use. InstallCrashHandlers calls this before it installs the handler, so the
// construction never happens inside a signal.
CrashState& State() {
  static CrashState state;
  return state;
}

// The part all reports share, without the `skip` oldest breadcrumbs. The caller holds the mutex.
// FatalExtras looks up the document's size on each call, so a snapshot carries the size as of its
// last refresh.
json Tail(CrashState& state, std::size_t skip) {
  json crumbs = json::array();
  for (std::size_t i = skip; i < state.breadcrumbs.size(); ++i) crumbs.push_back(state.breadcrumbs[i]);
  return {{"breadcrumbs", crumbs}, {"extra", FatalExtras(state.extras, state.document)}};
}

// Called with the mutex held: prepares the tail the signal handler writes.
void RefreshSnapshot(CrashState& state) {
  std::string tail;
  // Drops one more of the oldest breadcrumbs per round until the text fits. With 100 breadcrumbs
  // the last round has skip = 100, which leaves an empty list and the extras.
  for (std::size_t skip = 0; skip <= state.breadcrumbs.size(); ++skip) {
    tail = DumpJSON(Tail(state, skip));
    if (tail.size() < kSnapshotSize) break;
  }
  // The extras alone can be too large; an empty but well-formed tail then keeps the report
  // readable as JSON.
  if (tail.size() >= kSnapshotSize) tail = "{\"breadcrumbs\":[],\"extra\":{}}";
  // "{...}" becomes the members that follow the handler's own ones.
  tail.erase(0, 1);
  const int next = 1 - state.current.load();
  std::memcpy(state.snapshots[next].data(), tail.data(), tail.size());
  state.snapshot_lengths[next] = tail.size();
  // Stored last: text and length must be complete before the handler can see the new index.
  state.current.store(next);
}

// ---- the signal path: only async-signal-safe calls from here on ----

std::size_t AppendText(char* out, std::size_t at, std::size_t size, const char* text) {
  while (*text != '\0' && at + 1 < size) out[at++] = *text++;
  // No terminator is written. The `at + 1 < size` bound keeps one byte free, where the handler
  // puts the path's '\0'.
  return at;
}

// Collects the digits lowest first and copies them out in reverse: 305 is gathered as 5, 0, 3 and
// written "305". The do loop runs once even for 0, which gives "0". Bases up to 16 are the ones in
// use here, and 32 digits hold any 64-bit value in base 10 or 16.
std::size_t AppendNumber(char* out, std::size_t at, std::size_t size, unsigned long long value, int base = 10) {
  char digits[32];
  int count = 0;
  do {
    const int digit = static_cast<int>(value % static_cast<unsigned>(base));
    digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    value /= static_cast<unsigned>(base);
  } while (value != 0 && count < 32);
  while (count > 0 && at + 1 < size) out[at++] = digits[--count];
  return at;
}

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Continues after partial writes and interrupted calls. Any other error ends it silently, as the
// handler has no better place to report to.
void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Works from stack buffers and the prepared state, without the mutex, since the interrupted thread
// may be holding it. The report is named "<directory>/crash-<seconds>-<pid>.json".
void OnFatalSignal(int signal_number, siginfo_t* /*info*/, void* /*context*/) {
  CrashState& state = State();
  const int saved_errno = errno;
  char path[kPathSize + 64];
  std::size_t at = 0;
  // Needs no bounds check: the prefix was checked to be shorter than kPathSize, and the 64 extra
  // bytes hold both numbers and the longest suffix.
  std::memcpy(path, state.path_prefix.data(), state.path_prefix_length);
  at = state.path_prefix_length;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  at = AppendNumber(path, at, sizeof(path), static_cast<unsigned long long>(now.tv_sec));
  at = AppendText(path, at, sizeof(path), "-");
  at = AppendNumber(path, at, sizeof(path), static_cast<unsigned long long>(getpid()));
  // Remembers where the suffix starts, so that the same buffer can later name the ".stack.txt"
  // file.
  const std::size_t stem = at;
  at = AppendText(path, at, sizeof(path), ".json");
  path[at] = '\0';

  // The exchange lets only the first caller open a file. After a written exception report, or for
  // a second thread failing at the same time, fd is -1 and the signal is just passed on.
  const int fd = state.reported.exchange(true) ? -1 : open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    // Large enough for the deepest stack: 48 frames of at most 21 characters (comma, quotes, "0x",
    // 16 digits) take 1008 bytes, and the fixed text needs far less than the rest.
    char head[2048];
    std::size_t n = AppendText(head, 0, sizeof(head), "{\"level\":\"fatal\",\"exceptionType\":\"");
    n = AppendText(head, n, sizeof(head), SignalName(signal_number));
    n = AppendText(head, n, sizeof(head), "\",\"message\":\"the program received signal ");
    n = AppendNumber(head, n, sizeof(head), static_cast<unsigned long long>(signal_number));
    n = AppendText(head, n, sizeof(head), "\",\"time\":");
    n = AppendNumber(head, n, sizeof(head), static_cast<unsigned long long>(now.tv_sec));
    n = AppendText(head, n, sizeof(head), ",\"pid\":");
    n = AppendNumber(head, n, sizeof(head), static_cast<unsigned long long>(getpid()));
    n = AppendText(head, n, sizeof(head), ",\"stack\":[");
    void* frames[48];
    const int depth = backtrace(frames, 48);
    for (int i = 0; i < depth; ++i) {
      n = AppendText(head, n, sizeof(head), i == 0 ? "\"0x" : ",\"0x");
      n = AppendNumber(head, n, sizeof(head), reinterpret_cast<unsigned long long>(frames[i]), 16);
      n = AppendText(head, n, sizeof(head), "\"");
    }
    // The comma joins this text to the snapshot, whose opening brace was removed, so both writes
    // together form one JSON object.
    n = AppendText(head, n, sizeof(head), "],");
    WriteAll(fd, head, n);
    // Read once, so that the text and its length come from the same buffer.
    const int current = state.current.load();
    WriteAll(fd, state.snapshots[current].data(), state.snapshot_lengths[current]);
    close(fd);

    // The same frames with their symbols, beside the report.
    path[AppendText(path, stem, sizeof(path), ".stack.txt")] = '\0';
    const int stack_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (stack_fd >= 0) {
      // Writes straight to the descriptor; backtrace_symbols would allocate its result.
      backtrace_symbols_fd(frames, depth, stack_fd);
      close(stack_fd);
    }
  }
  if (fd >= 0) {
    const char line[] = "[crash] fatal signal, report written\n";
    WriteAll(STDERR_FILENO, line, sizeof(line) - 1);
  }

  // Whoever handled the signal before (the default action, a sanitizer) takes it from here.
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == signal_number) sigaction(signal_number, &state.previous[i], nullptr);
  }
  errno = saved_errno;
  // The signal is blocked while its handler runs, so this one stays pending and reaches the
  // restored action once the handler returns.
  raise(signal_number);
}

}  // namespace

std::filesystem::path DefaultCrashReportDirectory() {
  const char* state_home = std::getenv("XDG_STATE_HOME");
  // A relative value is ignored: "state" falls through to the folder under HOME, while
  // "/data/state" gives "/data/state/vellora/crashes".
  if (state_home != nullptr && state_home[0] == '/') return std::filesystem::path(state_home) / "vellora" / "crashes";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "state" / "vellora" / "crashes";
}

void InstallCrashHandlers(const std::filesystem::path& directory) {
  CrashState& state = State();
  std::lock_guard lock(state.mutex);
  // A second installation would save our own handler as the previous one, and the raise at the
  // handler's end would come back to it.
  if (state.enabled) return;
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  // Also narrows a folder that already existed, whose mode create_directories leaves alone.
  chmod(directory.c_str(), 0700);
  const std::string prefix = (directory / "crash-").string();
  if (prefix.size() >= kPathSize) {
    Log("[crash] the crash report folder's path is too long; no crash reports");
    return;
  }
  state.directory = directory;
  std::memcpy(state.path_prefix.data(), prefix.data(), prefix.size());
  state.path_prefix_length = prefix.size();
  // Before the handlers go in, so that the very first signal finds a complete tail.
  RefreshSnapshot(state);

  // backtrace() loads its unwinder on first use; that must not happen inside the handler.
  void* warm[2];
  backtrace(warm, 2);
  // A stack of its own, so that a stack overflow can still be reported.
  static std::array<char, 64 * 1024> alternate_stack;
  // The handler's own buffers (path 4160, head 2048 and 48 frame pointers) take under 7 KB of this
  // stack.
  stack_t alternate{};
  alternate.ss_sp = alternate_stack.data();
  alternate.ss_size = alternate_stack.size();
  sigaltstack(&alternate, nullptr);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    struct sigaction action {};
    action.sa_sigaction = &OnFatalSignal;
    // SA_ONSTACK is what moves the handler to the alternate stack; SA_SIGINFO selects its
    // three-argument form.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(kFatalSignals[i], &action, &state.previous[i]);
  }
  state.enabled = true;
}

// Takes the mutex, which is not recursive, so it must not be called with the mutex held.
bool CrashReportsEnabled() {
  CrashState& state = State();
  std::lock_guard lock(state.mutex);
  return state.enabled;
}

void AddCrashBreadcrumb(const std::string& text) {
  CrashState& state = State();
  std::lock_guard lock(state.mutex);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  state.breadcrumbs.push_back({{"message", text}, {"timestamp", seconds}});
  while (state.breadcrumbs.size() > kMaxBreadcrumbs) state.breadcrumbs.pop_front();
  // Breadcrumbs are collected even before installation; the first snapshot then picks them up.
  if (state.enabled) RefreshSnapshot(state);
}

void SetCrashExtra(const std::string& key, const json& value) {
  CrashState& state = State();
  std::lock_guard lock(state.mutex);
  state.extras[key] = value;
  if (state.enabled) RefreshSnapshot(state);
}

void SetCrashDocument(const std::string& path) {
  CrashState& state = State();
  std::lock_guard lock(state.mutex);
  state.document = path;
  if (state.enabled) RefreshSnapshot(state);
}

// Extras that are not an object count as empty. For "/docs/plan.pdf" the name is "plan.pdf"; the
// folder is left out of the report.
json FatalExtras(const json& extras, const std::string& document_path) {
  json result = extras.is_object() ? extras : json::object();
  if (document_path.empty()) return result;
  result["documentName"] = std::filesystem::path(document_path).filename().string();
  std::error_code error;
  const auto size = std::filesystem::file_size(document_path, error);
  result["documentSize"] = error ? json(-1) : json(static_cast<std::int64_t>(size));
  return result;
}

namespace {

// Writes `report` as "<stem>.json" in the report folder, with `attachment` beside it as
// "<stem>.attachment" when there is one; the report's path, or empty on failure. Mutex held.
std::filesystem::path WriteReport(CrashState& state, json report, const std::string& kind,
                                  const std::optional<std::string>& attachment) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  report["time"] = seconds;
  report["pid"] = getpid();
  // For example "message-1700000000-4242-3" for the third report of process 4242.
  const std::string stem = kind + "-" + std::to_string(seconds) + "-" + std::to_string(getpid()) + "-" +
                           std::to_string(++state.written);
  try {
    // The attachment is committed before the report that names it. If it fails, the exception
    // skips the report too, so no report refers to an attachment that was not written.
    if (attachment) {
      fileio::AtomicFile file(state.directory / (stem + ".attachment"), stem + ".attachment.", 0600);
      file.write(*attachment);
      file.commit();
      report["attachment"] = stem + ".attachment";
    }
    const std::filesystem::path target = state.directory / (stem + ".json");
    fileio::AtomicFile file(target, stem + ".json.", 0600);
    file.write(DumpJSON(report));
    file.commit();
    return target;
  } catch (const std::exception& e) {
    Log(std::string("[crash] cannot write a report: ") + e.what());
    return {};
  }
}

}  // namespace

// Lets no exception out, because the terminate handler calls it; any failure gives an empty path.
std::filesystem::path WriteFatalReport(const std::string& type, const std::string& message) {
  try {
    CrashState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.enabled) return {};
    json report = Tail(state, 0);
    report["level"] = "fatal";
    report["exceptionType"] = type;
    report["message"] = message;
    report["stack"] = CurrentStack(ExceptionReporter::kMaxStackFrames);
    const std::filesystem::path target = WriteReport(state, std::move(report), "crash", std::nullopt);
    if (target.empty()) return {};
    // Set only after success: when writing failed, the signal handler still gets its chance at the
    // abort that follows.
    state.reported.store(true);
    Log("[crash] report written: " + target.string());
    return target;
  } catch (...) {
    return {};
  }
}

void AddBreadcrumb(const std::string& text) {
  Log("crumb: " + text);
  AddCrashBreadcrumb(text);
}

void CaptureMessage(const std::string& message, const std::string& attachment_path) {
  if (!CrashReportsEnabled() || !IsValidUTF8(message)) return;
  std::optional<std::string> attachment;
  if (!attachment_path.empty()) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(attachment_path, error);
    std::string data;
    if (!error && size <= kAttachmentLimit) {
      std::ifstream in(attachment_path, std::ios::binary);
      data.resize(static_cast<std::size_t>(size));
      in.read(data.data(), static_cast<std::streamsize>(data.size()));
      // The file may have become shorter since its size was taken; only the bytes really read are
      // kept.
      data.resize(static_cast<std::size_t>(in.gcount()));
    }
    // `data` is still empty when the file was missing, unreadable, empty or over the limit. The
    // message is then reported without an attachment.
    if (!data.empty() && data.size() <= kAttachmentLimit) {
      attachment = std::move(data);
    } else {
      gchar* uri = g_filename_to_uri(attachment_path.c_str(), nullptr, nullptr);
      Log("Attachment is too large, URL: " + std::string(uri != nullptr ? uri : attachment_path.c_str()) +
          ", data: " + std::to_string(data.size()));
      g_free(uri);
    }
  }
  // Locked only now, so that reading a large file does not hold up breadcrumbs from other threads.
  CrashState& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.enabled) return;
  json report = Tail(state, 0);
  report["level"] = "info";
  report["message"] = message;
  WriteReport(state, std::move(report), "message", attachment);
}

}  // namespace gui

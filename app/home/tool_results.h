// Where the whole-file tools have the engine write their results until the user saves them: a
// folder of this module instance inside the module's temporary folder, locked while the instance
// runs and removed when it ends. Folders whose instance ended without removing them (a crash, a
// kill) are removed at the next start.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/base/instance.h"

namespace vellora {

class ToolResults : public ui::InstanceData {
public:
  ToolResults();
  ~ToolResults() override;

  // A path in this instance's folder that nothing uses yet; creates nothing.
  std::string newPath(const std::string& extension = "");
  const std::filesystem::path& folder() const { return _folder; }

  // Removes a result that will never be saved (a file or a folder); a missing one is no fault.
  static void remove(const std::string& path);
  // Keeps `run` (a task that may still write a result) alive until `release`, which the run calls
  // when its task has ended; the release takes effect on a later turn, outside the task's callback.
  void keep(std::shared_ptr<void> run);
  void release(const void* run);
  std::size_t keptCount() const { return _kept.size(); }

  // The results folders under `temporaryFolder` of instances no longer running; answers how many
  // were removed.
  static int removeLeftOvers(const std::filesystem::path& temporaryFolder);

private:
  std::filesystem::path _folder;
  int _lock = -1;
  std::uint64_t _counter = 0;
  std::vector<std::shared_ptr<void>> _kept;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The running instance's results folder, made on first use.
ToolResults& toolResults();

}  // namespace vellora

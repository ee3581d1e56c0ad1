// Where the sweep's runs happen: fresh demo installations in prefixes of their own, and
// runs of a build's updaters on them, answering Yes to the backup question as a user would.
//   native   a Wine-style prefix made once by tools/make-demo-installation and copied for
//            each trial; qzupdate_faults and qzupdate run directly, the answer on standard
//            input
//   windows  a real Wine prefix made for each trial (make-demo-installation --wine);
//            QZUpdateFaults.exe and QZUpdate.exe run under Wine by qzuidriver, which clicks
//            the answer
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qz::sweep {

enum class Updater {
  kArming,   // the arming updater: QZ_FAULT and QZ_FAULT_COUNTS are read
  kProduct,  // the product, as a user runs it again
};

struct RunRequest {
  Updater updater = Updater::kProduct;
  std::string fault;                          // QZ_FAULT, in the text form; empty: none
  std::optional<std::filesystem::path> counts;  // where QZ_FAULT_COUNTS writes the counts (a host path)
  std::optional<std::filesystem::path> power_log;  // QZ_POWER_LOG (natively only)
};

struct RunOutcome {
  int exit_code = -1;  // -1 when it did not end in time
  std::string terminal;
};

class TrialMachine {
 public:
  virtual ~TrialMachine() = default;
  // The build folder whose updaters run (and whose main executables the installation holds).
  virtual std::filesystem::path build() const = 0;
  // A fresh demo installation in `prefix` (which must not exist yet).
  virtual void MakeInstallation(const std::filesystem::path& prefix) = 0;
  // Runs an updater on the installation and waits for it, then for whatever it started
  // there (the application it starts again), so the prefix is still afterwards.
  virtual RunOutcome Run(const std::filesystem::path& prefix, const RunRequest& request) = 0;
};

// `work` is a folder of the sweep's own for templates and records.
std::unique_ptr<TrialMachine> MakeNativeMachine(const std::filesystem::path& source,
                                                const std::filesystem::path& build,
                                                const std::filesystem::path& work);
std::unique_ptr<TrialMachine> MakeWindowsMachine(const std::filesystem::path& source,
                                                 const std::filesystem::path& build);

}  // namespace qz::sweep

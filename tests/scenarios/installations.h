// The demo installation in a prefix of its own, and runs of one build of the updater on it:
// the native build directly, the Windows build under Wine with the UI driver answering.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "updater_process.h"

namespace qz::scenario {

enum class Build { kNative, kWindows };

class Installation {
 public:
  virtual ~Installation() = default;

  // Makes the demo installation in a fresh prefix.
  virtual void Make() = 0;
  // Runs the updater (the demo's, or the one whose package has no "TotalFiles") with
  // the answers a user gives, in order; messages are "<caption>: <text>" lines.
  virtual UpdaterRun Run(const std::vector<std::string>& answers, bool no_total_package = false) = 0;
  // Changes the installer's registry values (HKEY_LOCAL_MACHINE\Software\Tormel\Orvane 7).
  virtual void SetRegistryValue(const std::string& subkey, const std::string& name,
                                const std::string& value) = 0;
  virtual void RemoveRegistryValue(const std::string& subkey, const std::string& name) = 0;
  // Starts the application from its folder and waits until it is up (its window shown,
  // its running mutex held); it runs for `milliseconds`.
  virtual void StartApplication(int milliseconds) = 0;
  // Starts the updater without waiting (answers as for Run); Wait collects it.
  virtual void Start(const std::vector<std::string>& answers) = 0;
  virtual UpdaterRun Wait() = 0;

  // The stand-in application of this build, as it was built.
  virtual std::filesystem::path StandIn() const = 0;
  // The updated edition of the main executable that the demo package brings.
  std::filesystem::path UpdatedMainExecutable() const;

  std::filesystem::path prefix;
  std::filesystem::path build;
  std::filesystem::path app() const { return prefix / "drive_c" / "Program Files" / "Orvane 7"; }
  std::filesystem::path temp() const;
  std::filesystem::path work() const { return temp() / "QZUpdate"; }
};

std::unique_ptr<Installation> MakeInstallation(Build build, const std::filesystem::path& prefix);

// Whether the Windows build is there to be run under Wine.
bool WindowsBuildAvailable();

}  // namespace qz::scenario

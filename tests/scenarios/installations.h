// The demo installation in a prefix of its own, and runs of one build of the updater on it:
// the native build directly, the Windows build under Wine with the UI driver answering.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "updater_process.h"

namespace qz::scenario {

enum class Build { kNative, kWindows };

// The updaters a scenario runs, each with its own package: the demo's; one whose manifest
// has no "TotalFiles"; one whose parameter file sets the relaunch command line; one that
// the package tool made from the trees before and after the demo's update; the one made
// from that update's new tree to a later one; and one whose backup copies would meet.
enum class Updater { kDemo, kNoTotalFiles, kZeroTotalFiles, kRelaunchCommand, kTrees, kLaterTrees, kBackupCollisions };

// The views of the machine's Software key on a 64-bit system: the 32-bit one, where 32-bit
// programs (the application's installer) write, and the 64-bit one.
enum class RegistryView { kThirtyTwoBit, kSixtyFourBit };

class Installation {
 public:
  // Ends the application if a scenario that started it stopped before ending it.
  virtual ~Installation();

  // Makes the demo installation in a fresh prefix.
  virtual void Make() = 0;
  // Runs an updater with the answers a user gives, in order; messages are
  // "<caption>: <text>" lines.
  virtual UpdaterRun Run(const std::vector<std::string>& answers, Updater updater = Updater::kDemo) = 0;
  // Changes the installer's registry values (HKEY_LOCAL_MACHINE\Software\Tormel\Orvane 7),
  // in the view where its 32-bit installer writes them unless told otherwise.
  virtual void SetRegistryValue(const std::string& subkey, const std::string& name, const std::string& value,
                                RegistryView view = RegistryView::kThirtyTwoBit) = 0;
  virtual void RemoveRegistryValue(const std::string& subkey, const std::string& name,
                                   RegistryView view = RegistryView::kThirtyTwoBit) = 0;
  // Starts the application from its folder and waits until it is up (its window shown,
  // its running mutex held); it runs until EndApplication, which tells it to end and
  // waits until it has (its report then lies in its folder).
  void StartApplication();
  void EndApplication();
  // Starts the updater without waiting (answers as for Run); Wait collects it.
  virtual void Start(const std::vector<std::string>& answers) = 0;
  virtual UpdaterRun Wait() = 0;
  // Starts an updater (the demo's unless told) and returns once it shows its first
  // question, which it answers (with `answers`, as Start) only after ReleaseAnswers: a
  // scenario acts while the updater waits. False when the question did not come.
  virtual bool StartHeldAtQuestion(const std::vector<std::string>& answers, Updater updater = Updater::kDemo) = 0;
  virtual void ReleaseAnswers() = 0;

  // The demo updater of this build, as it was built, and a run of a copy of it that lies
  // elsewhere (`program`, in the prefix), started from the current folder `current_folder`
  // with `environment` ("NAME=value") added; answers and messages as for Run.
  virtual std::filesystem::path DemoUpdater() const = 0;
  virtual UpdaterRun RunCopy(const std::filesystem::path& program, const std::vector<std::string>& answers,
                             const std::filesystem::path& current_folder,
                             const std::vector<std::string>& environment) = 0;

  // The stand-in application of this build, as it was built.
  virtual std::filesystem::path StandIn() const = 0;
  // The updated edition of the main executable that the demo package brings.
  std::filesystem::path UpdatedMainExecutable() const;
  // The installation trees that the tree package was made from (one folder per manifest
  // section): "old" as the demo installation holds it, "new" as the update leaves it.
  std::filesystem::path PackageTrees() const;

  std::filesystem::path prefix;
  std::filesystem::path build;
  // A host folder that the updaters this installation starts see mounted read-only (the
  // application they start again too); none when empty.
  std::filesystem::path mounted_read_only;
  // The arguments every later run of an updater is started with (Run, Start, RunCopy and
  // the held start); none when empty.
  std::vector<std::string> arguments;
  std::filesystem::path app() const { return prefix / "drive_c" / "Program Files" / "Orvane 7"; }
  std::filesystem::path temp() const;
  std::filesystem::path work() const { return temp() / "QZUpdate"; }

 protected:
  // The command that starts the installed application with these arguments, and the
  // environment it runs in.
  virtual std::vector<std::string> ApplicationCommand(const std::vector<std::string>& arguments) = 0;
  virtual std::vector<std::string> Environment() const = 0;

 private:
  StartedProgram application_;
};

std::unique_ptr<Installation> MakeInstallation(Build build, const std::filesystem::path& prefix);

// Waits until a file is there, at most `limit`; whether it is. Files that signal something
// (the application's ready file and report) appear only once complete.
bool WaitForFile(const std::filesystem::path& path, std::chrono::seconds limit = std::chrono::seconds(30));

// Whether the Windows build is there to be run under Wine.
bool WindowsBuildAvailable();

}  // namespace qz::scenario

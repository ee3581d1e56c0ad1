#include "standin.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include "build_record.h"
#include "common/product.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/named_mutex.h"
#include "platform/window_list.h"

namespace qz::standin {

namespace pf = qz::platform;

namespace {

constexpr std::uint32_t kStartingMilliseconds = 200;
constexpr std::uint32_t kBriefRunMilliseconds = 500;
// How often a stand-in told to run until a file appears looks for it, and how long it
// waits at most: only so that one whose test failed before ending it does not stay.
constexpr std::uint32_t kEndLookMilliseconds = 20;
constexpr std::uint32_t kLongestRunMilliseconds = 120000;
constexpr char kReportBesideItself[] = "Orvane7.report.txt";
// A file is written under its name with this added, then renamed into place: whoever
// waits for it sees it only once it is complete.
constexpr char kPartialSuffix[] = ".partial";

enum class RunLength { kNone, kBrief, kUntilEndFile };

struct Orders {
  std::string report_file;  // empty: next to the program
  std::string ready_file;   // written once the application is up; empty: none
  std::string end_file;     // the application runs until this file exists
  RunLength run = RunLength::kBrief;
};

Orders ReadOrders(const std::vector<std::string>& arguments) {
  Orders orders;
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--report") {
      orders.report_file = arguments[++i];
    } else if (arguments[i] == "--ready") {
      orders.ready_file = arguments[++i];
    } else if (arguments[i] == "--run-until") {
      orders.end_file = arguments[++i];
    }
  }
  if (!orders.end_file.empty()) {
    orders.run = RunLength::kUntilEndFile;
  } else if (!orders.report_file.empty()) {
    orders.run = RunLength::kNone;
  }
  return orders;
}

// Takes a named mutex for this thread; an invalid handle when it cannot. Abandoned by a
// holder that ended counts as taken, as it does for the application.
pf::MutexHandle TakeMutex(std::string_view name) {
  pf::MutexHandle mutex = pf::CreateOrOpenMutex(name);
  if (mutex.valid() && pf::WaitForMutex(mutex) == pf::WaitResult::kFailed) {
    pf::CloseMutex(mutex);
    return pf::MutexHandle();
  }
  return mutex;
}

void GiveBack(pf::MutexHandle mutex) {
  if (!mutex.valid()) return;
  static_cast<void>(pf::ReleaseMutex(mutex));  // a step of the case; what it returns is not what is checked
  pf::CloseMutex(mutex);
}

void RunUntilEndFile(const std::string& end_file) {
  for (std::uint32_t waited = 0; waited < kLongestRunMilliseconds && !pf::PathExists(end_file);
       waited += kEndLookMilliseconds) {
    pf::SleepMilliseconds(kEndLookMilliseconds);
  }
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Report(const StandInStart& start) {
  const std::string build = StampedBuild(ReadWholeFile(start.own_file));
  std::string report = "build=" + (build.empty() ? std::string("none") : build) + "\r\n" +
                       "command line=" + start.command_line + "\r\n";
  for (const std::string& argument : start.arguments) report += "argument=" + argument + "\r\n";
  return report;
}

// A Windows path (--report, --ready): the platform layer finds it (in the prefix natively).
bool PublishAtWindowsPath(const std::string& windows_path, const std::string& content) {
  const std::string partial = windows_path + kPartialSuffix;
  pf::FileHandle file = pf::OpenFile(partial, pf::OpenMode::kWriteExclusiveCreateAlways);
  if (!file.valid()) return false;
  const bool written = pf::WriteFile(file, content.data(), static_cast<std::uint32_t>(content.size())) == content.size();
  if (!pf::CloseFile(file) || !written) return false;
  static_cast<void>(pf::DeleteFile(windows_path));  // an earlier run's: the rename does not replace
  return pf::MoveFile(partial, windows_path);
}

// Next to the program: its own file's folder, in the host's own spelling.
bool PublishBesideItself(const std::string& own_file, const std::string& content) {
  const std::size_t folder_end = own_file.find_last_of("/\\");
  const std::string folder = folder_end == std::string::npos ? std::string() : own_file.substr(0, folder_end + 1);
  const std::string path = folder + kReportBesideItself;
  const std::string partial = path + kPartialSuffix;
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << content;
    if (!file.flush()) return false;
  }
  std::remove(path.c_str());  // an earlier run's: the rename does not replace everywhere
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace

int RunStandIn(const StandInStart& start) {
  const Orders orders = ReadOrders(start.arguments);

  // Starting: the start-up mutex is held until the running mutex and the main window are
  // in place, so that whoever gets the start-up mutex next sees a running application.
  const pf::MutexHandle starting = TakeMutex(kStartUpMutexName);
  pf::MutexHandle running;
  pf::WindowHandle window;
  if (orders.run != RunLength::kNone) {
    running = TakeMutex(kRunningMutexName);
    window = pf::CreateTopLevelWindow(kApplicationWindowClass, "Orvane 7 (stand-in)", pf::WindowVisibility::kShown);
  }
  pf::SleepMilliseconds(kStartingMilliseconds);
  GiveBack(starting);
  // Whoever waits for the application to be up (a test) learns it from this file.
  if (!orders.ready_file.empty()) PublishAtWindowsPath(orders.ready_file, "ready\r\n");

  if (orders.run != RunLength::kNone) {
    if (orders.run == RunLength::kUntilEndFile) {
      RunUntilEndFile(orders.end_file);
    } else {
      pf::SleepMilliseconds(kBriefRunMilliseconds);
    }
    if (window.valid()) pf::DestroyTopLevelWindow(window);
    GiveBack(running);
  }

  const std::string report = Report(start);
  std::cout << report << std::flush;
  const bool written = orders.report_file.empty() ? PublishBesideItself(start.own_file, report)
                                                  : PublishAtWindowsPath(orders.report_file, report);
  return written ? 0 : 1;
}

}  // namespace qz::standin

#include "standin.h"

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
constexpr char kReportBesideItself[] = "Orvane7.report.txt";

struct Orders {
  std::string report_file;  // empty: next to the program
  std::string ready_file;   // written once the application is up; empty: none
  std::uint32_t run_milliseconds = kBriefRunMilliseconds;
};

Orders ReadOrders(const std::vector<std::string>& arguments) {
  Orders orders;
  bool run_given = false;
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--report") {
      orders.report_file = arguments[++i];
    } else if (arguments[i] == "--ready") {
      orders.ready_file = arguments[++i];
    } else if (arguments[i] == "--run-for") {
      orders.run_milliseconds = static_cast<std::uint32_t>(std::strtoul(arguments[++i].c_str(), nullptr, 10));
      run_given = true;
    }
  }
  if (!orders.report_file.empty() && !run_given) orders.run_milliseconds = 0;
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
  pf::ReleaseMutex(mutex);
  pf::CloseMutex(mutex);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Report(const StandInStart& start) {
  const std::string build = StampedBuild(ReadWholeFile(start.own_file));
  return "build=" + (build.empty() ? std::string("none") : build) + "\r\n" +
         "command line=" + start.command_line + "\r\n";
}

// --report names a Windows path: the platform layer finds it (in the prefix natively).
bool WriteReportTo(const std::string& windows_path, const std::string& report) {
  pf::FileHandle file = pf::OpenFile(windows_path, pf::OpenMode::kWriteExclusiveCreateAlways);
  if (!file.valid()) return false;
  const bool written = pf::WriteFile(file, report.data(), static_cast<std::uint32_t>(report.size())) == report.size();
  return pf::CloseFile(file) && written;
}

// Next to the program: its own file's folder, in the host's own spelling.
bool WriteReportBesideItself(const std::string& own_file, const std::string& report) {
  const std::size_t folder_end = own_file.find_last_of("/\\");
  const std::string folder = folder_end == std::string::npos ? std::string() : own_file.substr(0, folder_end + 1);
  std::ofstream file(folder + kReportBesideItself, std::ios::binary | std::ios::trunc);
  file << report;
  return static_cast<bool>(file.flush());
}

}  // namespace

int RunStandIn(const StandInStart& start) {
  const Orders orders = ReadOrders(start.arguments);

  // Starting: the start-up mutex is held until the running mutex and the main window are
  // in place, so that whoever gets the start-up mutex next sees a running application.
  const pf::MutexHandle starting = TakeMutex(kStartUpMutexName);
  pf::MutexHandle running;
  pf::WindowHandle window;
  if (orders.run_milliseconds > 0) {
    running = TakeMutex(kRunningMutexName);
    window = pf::CreateTopLevelWindow(kApplicationWindowClass, "Orvane 7 (stand-in)", pf::WindowVisibility::kShown);
  }
  pf::SleepMilliseconds(kStartingMilliseconds);
  GiveBack(starting);
  // Whoever waits for the application to be up (a test) learns it from this file.
  if (!orders.ready_file.empty()) WriteReportTo(orders.ready_file, "ready\r\n");

  if (orders.run_milliseconds > 0) {
    pf::SleepMilliseconds(orders.run_milliseconds);
    if (window.valid()) pf::DestroyTopLevelWindow(window);
    GiveBack(running);
  }

  const std::string report = Report(start);
  std::cout << report << std::flush;
  const bool written = orders.report_file.empty() ? WriteReportBesideItself(start.own_file, report)
                                                  : WriteReportTo(orders.report_file, report);
  return written ? 0 : 1;
}

}  // namespace qz::standin

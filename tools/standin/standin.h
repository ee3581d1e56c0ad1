// The stand-in for the application that the updater updates: a small program of ours that
// plays the application in demos and scenario tests. Like the application, it holds the
// start-up mutex while it starts, holds the running mutex and shows its main window while
// it runs, and carries a build record that the updater stamps.
//
//   orvane7_standin --report <file>   starts, then writes its report into <file> (a Windows
//                                     path, as every path of the system) and ends
//   orvane7_standin --run-for <ms>    starts, runs for that long, then writes its report
//   orvane7_standin                   starts, runs briefly, then writes its report
//   ... --ready <file>                once up (running mutex held, window shown), writes
//                                     "ready" into <file> (a Windows path)
// Without --report the report goes next to the program, as "Orvane7.report.txt". The
// report is "build=<the five digits after the build marker>\r\n" followed by
// "command line=<the command line it received>\r\n". Other arguments are ignored.
#pragma once

#include <string>
#include <vector>

namespace qz::standin {

// What the entry point of each backend gathers.
struct StandInStart {
  std::vector<std::string> arguments;  // after the program's name
  std::string command_line;            // as the program received it
  std::string own_file;                // the program's file, as the C++ library opens it
};

int RunStandIn(const StandInStart& start);

}  // namespace qz::standin

// The stand-in for the application that the updater updates: a small program of ours that
// plays the application in demos and scenario tests. Like the application, it holds the
// start-up mutex while it starts, holds the running mutex and shows its main window while
// it runs, and carries a build record that the updater stamps.
//
//   orvane7_standin                     starts, runs briefly, then writes its report and
//                                       ends (as the updater starts it again)
//   orvane7_standin --run-until <file>  starts, runs until <file> (a Windows path, as every
//                                       path of the system) exists, then writes its report;
//                                       two minutes at most, so that one whose test failed
//                                       before ending it does not stay
//   ... --report <file>                 writes its report into <file> (a Windows path)
//                                       instead; without --run-until it does not run at
//                                       all: it starts, reports and ends
//   ... --ready <file>                  once up (running mutex held, window shown), writes
//                                       "ready" into <file> (a Windows path)
// Without --report the report goes next to the program, as "Orvane7.report.txt". The
// report is "build=<the five digits after the build marker>\r\n", then
// "command line=<the command line it received>\r\n", then "argument=<argument>\r\n" for
// each argument after the program's name, as the system split them. Arguments other than
// the options are ignored.
//
// The report and the ready file are written under their names with ".partial" added and
// renamed into place when complete: a file that is there is whole.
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

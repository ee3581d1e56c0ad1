// A second instance of the running test program, for the cases that need another process.
// Each backend starts it its own way: natively by running this program's file again,
// under Windows with CreateProcess on this program's module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::test {

// The arguments this program was started with, its own name left out.
std::vector<std::string> OwnArguments();

class SelfInstance {
 public:
  // Starts this program again with these arguments.
  explicit SelfInstance(const std::vector<std::string>& arguments);
  // Waits until the instance has ended.
  ~SelfInstance();
  SelfInstance(const SelfInstance&) = delete;
  SelfInstance& operator=(const SelfInstance&) = delete;

  bool started() const { return started_; }
  // Whether its process has ended (true when it never started).
  bool HasEnded();
  void WaitForEnd();
  // Waits until the instance has ended; its exit code (-1 when it never started, or
  // ended by a signal).
  int ExitCode();

 private:
  std::intptr_t process_ = 0;
  bool started_ = false;
  bool ended_ = false;
  int exit_code_ = -1;
};

}  // namespace qz::test

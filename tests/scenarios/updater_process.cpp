#include "updater_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace qz::scenario {

namespace {

// Message boxes are the lines "<caption>: <text>"; the dialog's lines start with blanks.
std::vector<std::string> MessageLines(const std::string& terminal) {
  std::vector<std::string> lines;
  std::istringstream in(terminal);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("[y/N] ", 0) == 0) line = line.substr(6);
    if (line.empty() || line[0] == ' ' || line.find(": ") == std::string::npos) continue;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

UpdaterRun RunUpdater(const std::string& program, const std::string& prefix,
                      const std::vector<std::string>& answers, std::chrono::seconds limit) {
  UpdaterRun run;
  int input[2];
  int output[2];
  if (pipe(input) != 0 || pipe(output) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDERR_FILENO);
    close(input[1]);
    close(output[0]);
    setenv("WINEPREFIX", prefix.c_str(), 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  std::string script;
  for (const std::string& answer : answers) script += answer + "\n";
  if (!script.empty()) (void)!write(input[1], script.data(), script.size());
  close(input[1]);  // no more answers: any further question reads the end, a No

  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(child, SIGKILL);
      break;
    }
    pollfd poll_entry{output[0], POLLIN, 0};
    if (poll(&poll_entry, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t got = read(output[0], buffer, sizeof buffer);
    if (got <= 0) break;  // the updater (and whatever it started) closed its end
    run.terminal.append(buffer, static_cast<std::size_t>(got));
  }
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.messages = MessageLines(run.terminal);
  return run;
}

}  // namespace qz::scenario

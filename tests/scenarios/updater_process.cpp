#include "updater_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "read_only_mount.h"

namespace qz::scenario {

std::vector<std::string> MessageLines(const std::string& terminal) {
  // Message boxes are the lines "<caption>: <text>"; a question's "[y/N] " prompt stands
  // before the next line; the dialog's lines start with blanks.
  std::vector<std::string> lines;
  std::istringstream in(terminal);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("[y/N] ", 0) == 0) line = line.substr(6);
    // A beep is the terminal's bell, no part of a message (the Windows build's is no box).
    std::erase(line, '\a');
    if (line.empty() || line[0] == ' ' || line.find(": ") == std::string::npos) continue;
    lines.push_back(line);
  }
  return lines;
}

StartedProgram StartProgram(const std::vector<std::string>& argv,
                            const std::vector<std::string>& environment, const std::string& input,
                            std::chrono::seconds limit, InputEnd input_end,
                            const std::string& working_folder, const std::string& read_only_folder) {
  StartedProgram program;
  int in_pipe[2];
  int out_pipe[2];
  if (pipe(in_pipe) != 0) return program;
  if (pipe(out_pipe) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return program;
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    close(in_pipe[1]);
    close(out_pipe[0]);
    for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
    if (!working_folder.empty() && chdir(working_folder.c_str()) != 0) _exit(126);
    if (!read_only_folder.empty()) {
      const std::string why = test::EnterNamespaceWithReadOnlyFolder(read_only_folder);
      if (!why.empty()) {
        (void)!write(STDERR_FILENO, why.data(), why.size());
        _exit(125);
      }
    }
    std::vector<char*> args;
    for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (!input.empty()) (void)!write(in_pipe[1], input.data(), input.size());
  if (input_end == InputEnd::kOpen) {
    program.input = in_pipe[1];
  } else {
    close(in_pipe[1]);  // no more answers: a further question reads the end, a No
  }
  program.pid = child;
  program.output = out_pipe[0];
  program.deadline = std::chrono::steady_clock::now() + limit;
  return program;
}

bool WaitForOutput(StartedProgram& program, const std::string& text) {
  char buffer[4096];
  while (program.output_so_far.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= program.deadline) return false;
    pollfd entry{program.output, POLLIN, 0};
    if (poll(&entry, 1, 50) <= 0) continue;
    const ssize_t got = read(program.output, buffer, sizeof buffer);
    if (got <= 0) return false;
    program.output_so_far.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

void SendInputAndClose(StartedProgram& program, const std::string& input) {
  if (program.input < 0) return;
  signal(SIGPIPE, SIG_IGN);  // a program that has ended already reads nothing
  if (!input.empty()) (void)!write(program.input, input.data(), input.size());
  close(program.input);
  program.input = -1;
}

UpdaterRun WaitForProgram(StartedProgram& program) {
  UpdaterRun run;
  if (program.pid < 0) return run;
  SendInputAndClose(program, "");
  run.terminal = std::move(program.output_so_far);
  // Until the program itself has ended; what it started (the relaunched application, a
  // Wine server) may keep its output open longer, and is not waited for.
  char buffer[4096];
  int status = 0;
  bool ended = false;
  bool closed = false;  // every writer of the output is gone
  while (!ended) {
    if (std::chrono::steady_clock::now() >= program.deadline) {
      kill(program.pid, SIGKILL);
      waitpid(program.pid, &status, 0);
      status = -1;
      break;
    }
    ended = waitpid(program.pid, &status, WNOHANG) == program.pid;
    if (closed) {
      if (!ended) usleep(20000);
      continue;
    }
    pollfd entry{program.output, POLLIN, 0};
    while (poll(&entry, 1, ended ? 0 : 50) > 0) {
      const ssize_t got = read(program.output, buffer, sizeof buffer);
      if (got <= 0) {
        closed = true;
        break;
      }
      run.terminal.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(program.output);
  if (status != -1 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  program.pid = -1;
  return run;
}

}  // namespace qz::scenario

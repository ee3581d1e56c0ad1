/*
 * Makes one host folder read-only for a process by entering a new user and mount namespace,
 * binding the folder over itself and remounting that bind read-only.
 * EnterNamespaceWithReadOnlyFolder does the work and returns the first failing step with errno's
 * text, or an empty string on success. WhyReadOnlyMountsCannotBeMade runs the same steps in a
 * forked child on a fresh temporary folder, expects a write there to fail with EROFS, and gets any
 * reason back through a pipe.
 */
#include "read_only_mount.h"

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qz::test {

namespace {

bool WriteText(const char* path, const std::string& text) {
  const int file = open(path, O_WRONLY);
  if (file < 0) return false;
  // A short write counts as a failure, as does a failed one.
  const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(file);
  return written;
}

// Reads errno when it is called, so it must come straight after the call that failed.
std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The flags of the mount that holds the folder: a namespace of an ordinary user may not
// drop them (nosuid, nodev and the like stay locked), so the read-only remount repeats them.
unsigned long LockedFlagsOf(const std::string& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return 0;
  unsigned long flags = 0;
  if (info.f_flag & ST_NOSUID) flags |= MS_NOSUID;
  if (info.f_flag & ST_NODEV) flags |= MS_NODEV;
  if (info.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
  if (info.f_flag & ST_NOATIME) flags |= MS_NOATIME;
  if (info.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
  if (info.f_flag & ST_RELATIME) flags |= MS_RELATIME;
  return flags;
}

}  // namespace

std::string EnterNamespaceWithReadOnlyFolder(const std::string& host_folder) {
  // The effective ids are taken before unshare, because inside the new user namespace they stay
  // unmapped until the maps below are written.
  const uid_t user = geteuid();
  const gid_t group = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return Failed("a user and mount namespace (unshare)");
  // An unprivileged process must deny setgroups before it may write gid_map; each map gives one
  // id, mapped to itself.
  if (!WriteText("/proc/self/setgroups", "deny") ||
      !WriteText("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") ||
      !WriteText("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1")) {
    return Failed("the namespace's user map");
  }
  // Nothing mounted here reaches the machine's own mounts.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Failed("a private mount tree");
  if (mount(host_folder.c_str(), host_folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    return Failed("a bind mount");
  }
  // A bind mount ignores MS_RDONLY when it is first made, so read-only needs this second, remount
  // step.
  if (mount(nullptr, host_folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | LockedFlagsOf(host_folder),
            nullptr) != 0) {
    return Failed("the read-only remount");
  }
  return {};
}

std::string WhyReadOnlyMountsCannotBeMade() {
  std::string folder = (std::filesystem::temp_directory_path() / "qz-read-only-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return Failed("a folder to try on");
  int report[2];
  if (pipe(report) != 0) return Failed("a pipe");
  const pid_t child = fork();
  // Only the child enters the namespace; the calling process keeps its own mounts.
  if (child == 0) {
    close(report[0]);
    std::string why = EnterNamespaceWithReadOnlyFolder(folder);
    // The trial passes only when mkdir fails with EROFS; a successful mkdir or another errno gives
    // a reason.
    if (why.empty() && mkdir((folder + "/made").c_str(), 0700) == 0) why = "the mount was not read-only";
    if (why.empty() && errno != EROFS) why = Failed("a write on the mount");
    (void)!write(report[1], why.data(), why.size());
    _exit(0);
  }
  // The parent closes its write end so that the read loop ends when the child exits.
  close(report[1]);
  std::string why;
  char buffer[256];
  ssize_t got;
  while ((got = read(report[0], buffer, sizeof buffer)) > 0) why.append(buffer, static_cast<std::size_t>(got));
  close(report[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) why = "the trial did not end";
  std::error_code ignored;  // an empty folder left in the temporary folder harms nothing
  std::filesystem::remove_all(folder, ignored);
  return why.empty() ? why : "this machine does not let an ordinary user mount a folder read-only (" + why + ")";
}

}  // namespace qz::test

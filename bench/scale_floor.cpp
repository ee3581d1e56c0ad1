// The floor under the scale benchmark: the least file work that an update of N
// replacements asks of this disk, done with plain system calls and nothing of the updater
// (no share modes, no case-insensitive lookups, no checks, no progress, no expansion).
//
//   scale_floor INSTALLED-FOLDER NEW-FOLDER WORK-FOLDER
//
// INSTALLED-FOLDER holds the installed files and is updated in place; NEW-FOLDER holds
// their new contents under the same names; WORK-FOLDER (made, must not exist) stands for
// the temporary folder. The work mirrors what a crash-safe update does per file:
//   staging  each new content written into a chunk file of the work folder;
//   walk     per file: the chunk read, "<name>~new" made and written, the installed file
//            renamed aside to "<name>~old", "<name>~new" renamed into its place, the chunk
//            deleted;
//   commit   every "<name>~old" deleted.
// Prints the seconds of each phase and their sum; the updater's fixed pause after it starts
// the application again is not included.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

std::vector<std::string> NamesIn(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) Fail(folder);
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_type == DT_REG) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadWhole(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(path);
  std::string bytes;
  char buffer[65536];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0) Fail(path);
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return bytes;
}

void WriteNew(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) Fail(path);
  if (close(fd) != 0) Fail(path);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s INSTALLED-FOLDER NEW-FOLDER WORK-FOLDER\n", argv[0]);
    return 2;
  }
  const std::string installed = argv[1], updates = argv[2], work = argv[3];
  const std::vector<std::string> names = NamesIn(updates);
  std::vector<std::string> contents;
  contents.reserve(names.size());
  for (const std::string& name : names) contents.push_back(ReadWhole(updates + "/" + name));
  auto chunk = [&](std::size_t i) { return work + "/temp" + std::to_string(i + 2) + ".cab"; };

  auto start = std::chrono::steady_clock::now();
  if (mkdir(work.c_str(), 0700) != 0) Fail(work);
  for (std::size_t i = 0; i < names.size(); ++i) WriteNew(chunk(i), contents[i]);
  const double staging = SecondsSince(start);

  start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string destination = installed + "/" + names[i];
    const std::string bytes = ReadWhole(chunk(i));
    WriteNew(destination + "~new", bytes);
    if (rename(destination.c_str(), (destination + "~old").c_str()) != 0) Fail(destination);
    if (rename((destination + "~new").c_str(), destination.c_str()) != 0) Fail(destination);
    if (unlink(chunk(i).c_str()) != 0) Fail(chunk(i));
  }
  const double walk = SecondsSince(start);

  start = std::chrono::steady_clock::now();
  for (const std::string& name : names) {
    const std::string original = installed + "/" + name + "~old";
    if (unlink(original.c_str()) != 0) Fail(original);
  }
  rmdir(work.c_str());
  const double commit = SecondsSince(start);

  std::printf("%zu files: staging %.3f s, walk %.3f s, commit %.3f s, total %.3f s\n", names.size(),
              staging, walk, commit, staging + walk + commit);
  return 0;
}

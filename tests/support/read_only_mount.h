// An installation on a read-only mount, made by an ordinary user: a program started in a
// user and mount namespace of its own, where one folder is mounted read-only over itself.
// The program keeps its user and its files' owners (the namespace maps the user to itself);
// it gives up the namespace's privileges when it starts, so it is refused what the user is.
#pragma once

#include <string>

namespace qz::test {

// In a child process that is about to start the program (one thread, after fork): enters
// the namespaces and mounts `host_folder` read-only. Why not, when the machine refuses.
std::string EnterNamespaceWithReadOnlyFolder(const std::string& host_folder);

// Whether this machine lets this user do that, tried in a child on a folder of its own:
// why not, or empty.
std::string WhyReadOnlyMountsCannotBeMade();

}  // namespace qz::test

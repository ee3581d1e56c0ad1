// Where the process finds the system's libraries that it loads.
#pragma once

namespace qz::platform {

// From the call on, every library that the process loads, and every library those load in
// turn, comes from the system folder only: never from the executable's own folder, the
// current folder or the search path. The updater runs with the rights to change the
// installation, and is often started from a folder that anyone may write (the folder a
// browser downloads into): a DLL planted there under the name of a system library that is not
// one of the system's known DLLs would otherwise be loaded, and run, with those rights. Called
// first thing, before anything loads a library. The posix backend emulates the system's
// services itself and loads none of its libraries: there it does nothing.
void LoadLibrariesFromTheSystemFolderOnly();

}  // namespace qz::platform

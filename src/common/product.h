// The product's identity: the names by which the updater finds the application it
// updates, and the names of its own files. Each is declared here and nowhere else, but
// for the names a package may never ship as a destination (the journal, the backup
// folder, the names beside a destination), which the Dest rule keeps in
// format/updater_names.h, and the main executable's, which the package tool reads trees by
// (format/main_executable_entry.h).
#pragma once

#include <string>
#include <string_view>

#include "format/main_executable_entry.h"
#include "format/updater_names.h"

namespace qz {

// The application holds its start-up mutex while it starts, its running mutex while it
// runs; its main window has this class.
inline constexpr std::string_view kStartUpMutexName = "Orvane7StartUp";
inline constexpr std::string_view kRunningMutexName = "Orvane7PatchableRunning";
inline constexpr std::string_view kApplicationWindowClass = "QZ7AplClass";

// The work folder in the temporary folder, and the package files staged into it.
inline constexpr std::string_view kWorkFolderName = "QZUpdate\\";
inline constexpr std::string_view kParameterFileName = "QZUpdate.ini";
inline constexpr std::string_view kManifestName = "temp1.cab";

// The backup folder (format/updater_names.h) in the application folder holds the update log.
inline constexpr std::string_view kUpdateLogName = "Log.txt";
// The names of what the updater made in the backup folder (its copies, and the folders
// for copies of Dests with folders), so that the next backed-up run can remove them all.
inline constexpr std::string_view kBackupListName = "QZBackup.lst";
// The error log in the temporary folder: failed entries and failed patches.
inline constexpr std::string_view kErrorLogName = "RegLog.txt";

// Captions of the message boxes whose texts are not in the string table (the others use
// TextId::kCaption).
inline constexpr std::string_view kErrorCaption = "Error";
inline constexpr std::string_view kPatchCaption = "Orvane Patch";
inline constexpr std::string_view kOrvaneErrorCaption = "Orvane Error";
inline constexpr std::string_view kRegistrationErrorCaption = "Orvane Registration Error";

// Where the installer records the Tools folder; the main executable is found from it too.
inline constexpr std::string_view kToolsKey = "Software\\Tormel\\Orvane 7\\Tools";
inline constexpr std::string_view kToolsDirValue = "Tools_Dir";

// The main executable of an application folder: the folder, "\", the name, as a path
// composed for it holds it (2047 characters).
[[nodiscard]] std::string MainExecutablePath(std::string_view application_folder);

}  // namespace qz

// The journal's text, apart from the files it names: the lines its writer writes, and how
// a reader tells them from damage. Pure, so that what the writer records can be held to
// what the reader accepts for every folder and Dest the walk may meet.
//
// One line per record, ended by CR LF:
//   original<TAB><destination>   the destination existed; its original is (or will be) at
//                                "<destination>~old", and while that name is absent the
//                                destination itself is still the original
//   new<TAB><destination>        the destination did not exist; undoing removes it
//   patch<TAB><destination>      the destination is patched: its patch output is made at
//                                "<destination>Temp", which undoing removes (elsewhere a
//                                name ending in "Temp" may be a product's own file)
//   committed                    every change is complete: only the originals are left
//                                to remove
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

inline constexpr std::string_view kJournalOriginalTag = "original\t";
inline constexpr std::string_view kJournalNewTag = "new\t";
inline constexpr std::string_view kJournalPatchTag = "patch\t";
inline constexpr std::string_view kJournalCommitted = "committed";
inline constexpr std::string_view kJournalLineEnd = "\r\n";

// Whether `path` is a file the walk may change: in one of `folders` (the folders it walks),
// by a name that the Dest rules allow there. The folder is found as Windows resolves
// paths (letter case, a run of separators as one), so every path the walk composes from a
// folder value (one that ends in "\", a drive's root, a network share) and a Dest (one that
// begins with "\") is read back as the file it named, and nothing outside the folders is.
[[nodiscard]] bool IsInstallationFile(std::string_view path, const std::vector<std::string>& folders);

// The journal's complete lines, or nothing when the text is not one its writer wrote: a
// line it never writes, one naming a file outside `folders`, "committed" before the end,
// or anything after the last CR LF but a record cut off (the start of a line the writer
// writes, its CR included, then the zeros of bytes that never reached the disk). Each
// record reaches the disk before its change begins, so a record cut off announced nothing
// that began; a text of no line and such a tail recorded nothing.
[[nodiscard]] std::optional<std::vector<std::string>> ParseJournalText(std::string_view text,
                                                         const std::vector<std::string>& folders);

}  // namespace qz

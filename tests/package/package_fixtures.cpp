/*
 * Builds fixtures for the package check: one accepted package, and refused ones each made from it
 * by a single change, paired with the problem text the check should report. A package is a
 * parameter file, a manifest and a payload of length-prefixed records, each an SZDD chunk or bytes
 * stored as they stand. ManifestFault and DestFault replace one text in the accepted manifest,
 * PayloadFault swaps the payload, and WithRecords pads the payload with empty records. Replaced
 * throws if its text is absent, so a fixture cannot quietly remain the accepted package.
 */
#include "package_fixtures.h"

#include <stdexcept>

#include "szdd_encoder.h"

namespace qz::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives the accepted package its build number, 391.
constexpr std::string_view kParameterFile = "[Build]\r\nversion=391\r\n";

// Deletions have no chunk; a leading backslash, subfolders and blanks are allowed.
constexpr std::string_view kManifest =
    "[Core]\r\n"
    "File1CAB=temp2.cab\r\nFile1Dest=Orvane7.exe\r\nFile1Flag=4\r\n"
    "File2Dest=\\Presets\\Old Settings.ini\r\nFile2Flag=3\r\n"
    "NumFiles=2\r\n"
    "[Tools]\r\n"
    "File3CAB=temp3.cab\r\nFile3Dest=Filters\\Tool.qzt\r\nFile3Flag=4\r\n"
    "NumFiles=1\r\n"
    "[User]\r\nNumFiles=0\r\n"
    "[Help]\r\nFile5Dest=Old.hlp\r\nFile5Flag=3\r\nNumFiles=1\r\n"
    "[Template]\r\nFile4Dest=Old.tpl\r\nFile4Flag=3\r\nNumFiles=1\r\n"
    "[Color Profiles]\r\nNumFiles=0\r\n"
    "[General]\r\nTotalFiles=5\r\n";

// A record is a 4-byte little-endian length followed by the content; 44 bytes of content give the
// prefix 44, 0, 0, 0.
Bytes Record(const Bytes& content) {
  const auto size = static_cast<std::uint32_t>(content.size());
  Bytes record = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                  static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
  record.insert(record.end(), content.begin(), content.end());
  return record;
}

// Copies the text into bytes, one per character.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Encoded once and kept; it is the first record of every payload built here.
const Bytes& FirstChunk() {
  static const Bytes chunk = szdd::EncodeSzdd(Text("MZ the main executable, the main executable"));
  return chunk;
}

// The second record's chunk, changed; the first stays as it is.
Bytes PayloadWithSecondChunk(const Bytes& chunk) {
  // Records lie end to end with nothing between them.
  Bytes payload = Record(FirstChunk());
  const Bytes second = Record(chunk);
  payload.insert(payload.end(), second.begin(), second.end());
  return payload;
}

// The SZDD encoding of 44 characters. Only the payload faults use it, through altered copies; the
// accepted package stores its second record unencoded.
const Bytes& SecondChunk() {
  static const Bytes chunk = szdd::EncodeSzdd(Text("a tool, a tool, a tool, a tool and more tool"));
  return chunk;
}

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  // Only the first occurrence is replaced, so "NumFiles=2" meets the count of [Core].
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("no \"" + std::string(from) + "\" to replace");
  return text.replace(at, from.size(), to);
}

// The accepted package with one text of its manifest replaced.
PackageFixture ManifestFault(std::string name, std::string_view from, std::string_view to,
                             std::vector<std::string> problem) {
  // The problem is a list of fragments that one problem line must hold in this order.
  PackageFixture package = AcceptedPackage();
  package.name = std::move(name);
  package.manifest = Replaced(package.manifest, from, to);
  package.problem = std::move(problem);
  return package;
}

// The accepted package with Tools' entry 3 given another Dest.
PackageFixture DestFault(std::string name, const std::string& dest, std::string problem) {
  // The expected line names Tools' entry 3 with its new Dest, then "the Dest" and the given fault;
  // for "..\x" it reads (Dest "..\x"): the Dest has a ".." name.
  return ManifestFault(std::move(name), "File3Dest=Filters\\Tool.qzt", "File3Dest=" + dest,
                       {"manifest.ini: [Tools] entry 3 (Dest \"" + dest + "\"): the Dest " + problem});
}

PackageFixture PayloadFault(std::string name, Bytes payload, std::vector<std::string> problem) {
  PackageFixture package = AcceptedPackage();
  package.name = std::move(name);
  package.payload = std::move(payload);
  package.problem = std::move(problem);
  return package;
}

}  // namespace

// Record 1 is temp2.cab, the chunk of entry 1, and record 2 is temp3.cab, the chunk of entry 3, as
// the manifest's CAB names say.
PackageFixture AcceptedPackage() {
  // The second record is stored as it stands: the expansion passes it through.
  return {"Accepted", std::string(kParameterFile), std::string(kManifest),
          PayloadWithSecondChunk(Text("a tool, stored as it stands")), {}};
}

PackageFixture WithRecords(PackageFixture package, int records) {
  // The smallest SZDD file: a header that declares nothing, and no data.
  const Bytes empty = Record(szdd::EncodeSzdd({}));
  // Adds records - 2 empty records after the two already there, so 32766 adds 32764; a count of 2
  // or less adds none.
  for (int i = 2; i < records; ++i) package.payload.insert(package.payload.end(), empty.begin(), empty.end());
  return package;
}

std::vector<PackageFixture> RefusedPackages() {
  // 252 characters plus the 4 the message counts make 256, past 255.
  const std::string long_name(252, 'n');
  // "Filters\" is 8 characters, so 247 more make 255, past the 253 the message allows.
  const std::string filling_dest = "Filters\\" + std::string(247, 'n');  // 255 characters

  Bytes other_mode = SecondChunk();
  // Byte 8 of an SZDD header is the compression mode; 'B' is 66, the mode the message names.
  other_mode[8] = 'B';
  Bytes overstated = SecondChunk();
  // Bytes 10 to 13 hold the expanded length, low byte first, so raising the low byte turns 44 into
  // 45.
  overstated[10] += 1;  // the header declares one byte more than the data holds
  // Dropping the last 3 bytes leaves the header declaring 44 while the data falls short.
  Bytes cut_data(SecondChunk().begin(), SecondChunk().end() - 3);
  Bytes payload = AcceptedPackage().payload;
  Bytes length_cut_short = payload;
  // Two more bytes start a third record whose 4-byte length field holds only 2.
  length_cut_short.insert(length_cut_short.end(), {1, 0});
  // Without its last byte, record 2's length prefix reaches past the end.
  Bytes past_the_end(payload.begin(), payload.end() - 1);

  PackageFixture no_build = AcceptedPackage();
  no_build.name = "NoBuildNumber";
  // The [Build] section is kept but has no version key.
  no_build.parameter_file = "[Build]\r\nCommand=Orvane7.exe\r\n";
  no_build.problem = {"QZUpdate.ini has no [Build] version"};
  PackageFixture build_too_large = AcceptedPackage();
  build_too_large.name = "BuildTooLarge";
  build_too_large.parameter_file = "[Build]\r\nversion=32768\r\n";
  build_too_large.problem = {"QZUpdate.ini: [Build] version \"32768\" is not a build number"};
  // One record past 32766, the most the accepted test shows.
  PackageFixture too_many = WithRecords(AcceptedPackage(), 32767);
  too_many.name = "TooManyRecords";
  too_many.problem = {"payload.bin: 32767 records; a package holds at most 32766"};

  // In kManifest the numbers run Core 1 to 2, Tools 3, Template 4 and Help 5, although Help is
  // written first: numbering follows the walk, which skips [Color Profiles], and TotalFiles 5 is 2
  // + 1 + 0 + 1 + 1. The payload faults keep the manifest, so their messages call temp2.cab record
  // 1; 13 bytes are one short of the 14-byte SZDD header, and "TEMP2.CAB" is expected to clash
  // with temp2.cab despite its case.
  return {
      // Numbering: the numbers run on over the sections in walk order.
      ManifestFault("NumberSkipped", "File3CAB=temp3.cab\r\nFile3Dest=Filters\\Tool.qzt\r\nFile3Flag=4",
                    "File6CAB=temp3.cab\r\nFile6Dest=Filters\\Tool.qzt\r\nFile6Flag=4",
                    {"manifest.ini: [Tools] entry 6 (Dest \"Filters\\Tool.qzt\"): the walk never reads it; "
                     "the section's NumFiles 1 gives it the entries 3 to 3"}),
      ManifestFault("NumberedInStoredOrder", "File5Dest=Old.hlp\r\nFile5Flag=3", "File4Dest=Old.hlp\r\nFile4Flag=3",
                    {"manifest.ini: [Help] entry 4 (Dest \"Old.hlp\"): the walk never reads it; "
                     "the section's NumFiles 1 gives it the entries 5 to 5"}),
      ManifestFault("NumFilesTooSmall", "NumFiles=2", "NumFiles=1",
                    {"manifest.ini: [Core] entry 2 (Dest \"\\Presets\\Old Settings.ini\"): the walk never reads it; "
                     "the section's NumFiles 1 gives it the entries 1 to 1"}),
      ManifestFault("NumFilesTooLarge", "[User]\r\nNumFiles=0", "[User]\r\nNumFiles=1",
                    {"manifest.ini: [User] entry 4: File4Flag is missing or 0"}),
      ManifestFault("NumFilesNegative", "[User]\r\nNumFiles=0", "[User]\r\nNumFiles=-1",
                    {"manifest.ini: [User] NumFiles is -1, less than 0"}),
      ManifestFault("TotalFilesDisagrees", "TotalFiles=5", "TotalFiles=4",
                    {"manifest.ini: [General] TotalFiles is 4, but the sections' NumFiles number 5 entries"}),
      ManifestFault("TotalFilesMissing", "TotalFiles=5", "Message=Waiting",
                    {"manifest.ini: [General] TotalFiles is missing, but the sections' NumFiles number 5 entries"}),
      ManifestFault("EntryNeverWalked", "[Color Profiles]\r\nNumFiles=0",
                    "[Color Profiles]\r\nFile6Dest=Inks.icc\r\nFile6Flag=3\r\nNumFiles=1",
                    {"manifest.ini: [Color Profiles] is a section the walk never reads, yet it holds entries"}),
      ManifestFault("UnknownAction", "File1Flag=4", "File1Flag=7",
                    {"manifest.ini: [Core] entry 1 (Dest \"Orvane7.exe\"): action 7 is not one the walk applies"}),
      // Chunks: each names a record of its own.
      ManifestFault("ChunkBeyondPayload", "File3CAB=temp3.cab", "File3CAB=temp4.cab",
                    {"manifest.ini: [Tools] entry 3 (Dest \"Filters\\Tool.qzt\"): CAB \"temp4.cab\" names no "
                     "payload record (the payload holds the records temp2.cab to temp3.cab)"}),
      ManifestFault("ChunkMissing", "File3CAB=temp3.cab\r\n", "",
                    {"manifest.ini: [Tools] entry 3 (Dest \"Filters\\Tool.qzt\"): CAB \"\" names no payload record"}),
      ManifestFault("ChunkTwice", "File3CAB=temp3.cab", "File3CAB=TEMP2.CAB",
                    {"manifest.ini: [Tools] entry 3 (Dest \"Filters\\Tool.qzt\"): CAB \"TEMP2.CAB\" is also the chunk "
                     "of [Core] entry 1 (Dest \"Orvane7.exe\")"}),
      // Dests the updater refuses.
      DestFault("DestParent", "..\\Orvane7.exe", "has a \"..\" name"),
      DestFault("DestDrive", "C:\\Windows\\evil.dll", "names a drive or a network path"),
      DestFault("DestUnc", "\\\\server\\share\\evil.dll", "names a drive or a network path"),
      DestFault("DestForbiddenCharacter", "Filters\\Tool?.qzt", "has a character that Windows does not allow"),
      DestFault("DestTrailingDot", "Filters\\Tool.qzt.", "has a name ending in a dot or a blank"),
      DestFault("DestDeviceName", "Filters\\aux.qzt", "has a name that Windows keeps for a device"),
      DestFault("DestNameTooLong", long_name, "has a name longer than 255 characters with the 4 characters"),
      DestFault("DestCutByReader", filling_dest, "is longer than the 253 characters the updater can tell from a cut one"),
      DestFault("DestEmpty", "", "is empty"),
      // The updater's own names, in every section.
      DestFault("DestJournal", "qzupdate.JOURNAL", "names the updater's journal"),
      DestFault("DestBackupFolder", "\\Backup\\Log.txt", "names the updater's backup folder"),
      DestFault("DestWalkSuffix", "Filters\\Tool.qzt~old", "has a last name ending in ~old, ~new, ~cpy or ~pch"),
      // A patch output's name, beside its namesake in its section or in another, whose
      // folder may be the same.
      ManifestFault("DestPatchOutputInItsSection", "File2Dest=\\Presets\\Old Settings.ini",
                    "File2Dest=\\orvane7.EXEtemp",
                    {"manifest.ini: [Core] entry 2 (Dest \"\\orvane7.EXEtemp\"): the Dest is another Dest with "
                     "\"Temp\" appended", "; the other is [Core] entry 1 (Dest \"Orvane7.exe\")"}),
      ManifestFault("DestPatchOutputInAnotherSection", "File5Dest=Old.hlp", "File5Dest=Orvane7.exeTemp",
                    {"manifest.ini: [Help] entry 5 (Dest \"Orvane7.exeTemp\"): the Dest is another Dest",
                     "; the other is [Core] entry 1 (Dest \"Orvane7.exe\")"}),
      // The payload: records that fill it exactly, each one that begins with the SZDD magic a
      // whole SZDD file of mode "A" (as it stands the library would misread it).
      PayloadFault("LengthFieldCutShort", length_cut_short,
                   {"payload.bin: record 3 (temp4.cab) at byte ", ": its length field is cut short (2 of 4 bytes)"}),
      PayloadFault("RecordPastTheEnd", past_the_end,
                   {"payload.bin: record 2 (temp3.cab) at byte ", " runs past the end of the payload"}),
      PayloadFault("RecordTooShortForAHeader", PayloadWithSecondChunk(Bytes(SecondChunk().begin(), SecondChunk().begin() + 13)),
                   {"payload.bin: record 2 (temp3.cab) at byte ", ": begins with the SZDD magic but holds 13 bytes, too few for an SZDD header"}),
      PayloadFault("RecordOfAnotherMode", PayloadWithSecondChunk(other_mode),
                   {"payload.bin: record 2 (temp3.cab) at byte ", ": has the compression mode 66"}),
      PayloadFault("RecordOverstatesItsLength", PayloadWithSecondChunk(overstated),
                   {"payload.bin: record 2 (temp3.cab) at byte ", ": expands to 44 bytes, but its header declares 45"}),
      PayloadFault("RecordDataCutShort", PayloadWithSecondChunk(cut_data),
                   {"payload.bin: record 2 (temp3.cab) at byte ", "but its header declares 44"}),
      too_many,
      no_build,
      build_too_large,
  };
}

}  // namespace qz::test

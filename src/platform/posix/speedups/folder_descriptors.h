// Implements the posix backend's kept descriptors of host folders: a call on a name in a
// folder that the run uses again and again walks that one name, not every folder of the
// path through the prefix (".../dosdevices/c:/Program Files/...") each time.
//
// A kept descriptor stands for its path only while the path still leads to that folder.
// Every name on the way is watched in the folder that holds it (folder_watches.h): a name
// there created, deleted, renamed or given other attributes (a folder moved away or put
// in the place of another, a link made to lead elsewhere, a folder's permissions changed)
// ends each kept descriptor whose path goes through it, and the reports are taken in
// before every use, so a change made by any process is seen by the very next lookup.
// Links on the way are read rather than followed by the kernel, so the names they lead
// through are watched too. A mount made over a folder on the way is not reported.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>

namespace qz::platform::posix {

// A host folder held open (O_PATH) for calls relative to it; closed with its last holder.
class HeldFolder {
 public:
  using Identity = std::pair<dev_t, ino_t>;

  HeldFolder(int descriptor, Identity identity, bool reports_every_change, bool searchable)
      : descriptor_(descriptor),
        identity_(identity),
        reports_every_change_(reports_every_change),
        searchable_(searchable) {}
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  int descriptor() const { return descriptor_; }
  Identity identity() const { return identity_; }
  // Whether the kernel reports every change of the folder's own names, made by any
  // process (it lies on a local file system).
  bool reports_every_change() const { return reports_every_change_; }
  // Whether this process may look up names in the folder. A change of the folder's
  // permissions is reported as a change of its name's attributes, which ends the kept
  // descriptor, so this stays true while the descriptor is kept.
  bool searchable() const { return searchable_; }

 private:
  int descriptor_;
  Identity identity_;
  bool reports_every_change_;
  bool searchable_;
};

// The kept descriptor of the folder at the absolute host path `folder`, opened (and its
// way watched) when none is kept; null when the path does not lead to a folder, is not
// absolute, or cannot be watched (the caller then names the whole path), and always null
// with the speed-ups off (speedups_switch.h). Called with the watches' lock held and their
// reports taken in (folder_watches.h).
std::shared_ptr<const HeldFolder> KeptFolder(const std::string& folder);

}  // namespace qz::platform::posix

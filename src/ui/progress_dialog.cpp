#include "ui/progress_dialog.h"

namespace qz {

void MoveProgressBar(int /*position*/) {
  // The dialog itself is being written; until then the bar has nowhere to go.
}

}  // namespace qz

#include "progress/progress_dialog.h"

#include <algorithm>

#include "common/text.h"
#include "platform/process.h"

namespace qz {

namespace pf = qz::platform;

namespace {

constexpr std::uint32_t kTimerPeriod = 250;
// The timer ticks every 250 ms; the dialog is refreshed at most every 500 ms.
constexpr std::uint32_t kRefreshInterval = 500;
constexpr std::size_t kCountBufferSize = 2000;

void OnInit(pf::DialogHandle dialog, void* context) {
  ProgressState& progress = static_cast<ProgressView*>(context)->progress;
  progress.last_refresh_tick = pf::TickCount();
  // The range is set once, from the total at creation; it is never sent again.
  pf::SetProgressRange(dialog, kProgressBarControl, 0, progress.total_entries.get());
  pf::SetProgressStep(dialog, kProgressBarControl, 1);
}

void OnTimer(pf::DialogHandle dialog, void* context) {
  RefreshProgressDialog(dialog, *static_cast<ProgressView*>(context), pf::TickCount());
}

}  // namespace

pf::DialogHandle ShowProgressDialog(ProgressView& view) {
  view.progress.last_refresh_tick = 0;
  const pf::DialogHandle dialog = pf::CreateProgressDialog({OnInit, OnTimer, &view});
  // Without its timer the dialog is shown and not refreshed; the update goes on.
  static_cast<void>(pf::StartDialogTimer(dialog, kTimerPeriod));
  return dialog;
}

std::string FormatCount(std::string_view format, int shown, int total) {
  // The numbers go where the format has "%d", in order; "%%" is a percent sign. Nothing
  // else of the format is interpreted, so no text can make the formatting misbehave.
  std::string out;
  const int numbers[2] = {shown, total};
  int next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == 'd' && next < 2) {
        out += std::to_string(numbers[next++]);
        ++i;
        continue;
      }
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return CutToBuffer(out, kCountBufferSize);
}

void RefreshProgressDialog(pf::DialogHandle dialog, ProgressView& view, std::uint32_t now) {
  ProgressState& progress = view.progress;
  // Strictly more than 500 ms, in 32-bit tick arithmetic.
  if (!(now > progress.last_refresh_tick + kRefreshInterval)) return;
  const std::int16_t current = progress.current_entry.get();
  const std::int16_t total = progress.total_entries.get();
  pf::SetDialogText(dialog, kStatusControl, progress.status_text);
  const std::int16_t shown = current > total ? total : current;
  pf::SetDialogText(dialog, kCountControl, FormatCount(view.count_format, shown, total));
  pf::SetProgressPosition(dialog, kProgressBarControl, current);
  progress.last_refresh_tick = pf::TickCount();
}

void MoveProgressBar(pf::DialogHandle dialog, int position) {
  if (dialog.valid()) pf::SetProgressPosition(dialog, kProgressBarControl, position);
}

}  // namespace qz

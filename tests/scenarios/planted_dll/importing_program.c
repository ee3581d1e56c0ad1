/* A program that imports lz32.dll and comctl32.dll by name, as the updater once did. Started
   beside the planted DLLs, it loads them: the scenario's proof that a planted DLL would be
   loaded where it runs, so that the updater loading none of them means something. */
#include <windows.h>
#include <commctrl.h>
#include <lzexpand.h>

int main(void) {
  InitCommonControls();
  LZClose(0);
  return 0;
}

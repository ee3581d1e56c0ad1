/* A DLL that someone plants beside the updater or in its current folder, under the name of
   a DLL that is not one of the system's known DLLs (lz32.dll, comctl32.dll). It exports
   what the updater would take from those DLLs, so that an updater that imports them would
   load it and start. When it is loaded it leaves a mark, "<its own path>.loaded", so the
   test sees which copy was loaded; its functions do nothing useful. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    WCHAR path[MAX_PATH + 16];
    DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
      lstrcatW(path, L".loaded");
      HANDLE mark = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
    }
  }
  return TRUE;
}

/* The names the updater would import, as the system's DLLs export them. */
__declspec(dllexport) INT WINAPI LZOpenFileA(LPSTR name, LPOFSTRUCT details, WORD style) {
  (void)name;
  (void)details;
  (void)style;
  return -1;
}

__declspec(dllexport) INT WINAPI LZRead(INT handle, LPSTR buffer, INT count) {
  (void)handle;
  (void)buffer;
  (void)count;
  return -1;
}

__declspec(dllexport) void WINAPI LZClose(INT handle) { (void)handle; }

__declspec(dllexport) void WINAPI InitCommonControls(void) {}

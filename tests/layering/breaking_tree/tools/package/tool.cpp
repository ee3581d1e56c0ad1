// A tool may use the logic and the format library, never a backend.
#include "apply/manifest_walk.h"
#include "format/payload.h"
#include "platform/win32/named_mutex.cpp"

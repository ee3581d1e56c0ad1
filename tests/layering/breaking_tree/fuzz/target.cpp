// A fuzz target may reach the posix backend's parsers, and nothing else of a backend.
#include "platform/posix/parsers/registry_text.h"
#include "platform/posix/host/host_paths.h"

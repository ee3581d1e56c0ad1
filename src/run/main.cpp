// The updater's entry. It takes nothing from its command line and always ends with 0.
#include "run/startup.h"

int main() { return qz::RunUpdater(); }

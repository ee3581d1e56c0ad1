// The start of the fuzz targets that reach files: their files go to a prefix of their own.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qz::fuzz::UsePrivatePrefix();
  return 0;
}

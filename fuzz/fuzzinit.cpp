// The one set-up every target shares: the application object.
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitApplication();
  return 0;
}

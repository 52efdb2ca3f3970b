// The globals block of the host build: a plain variable in place of the
// words that the image's link puts past the image end.
#include "globals.h"

globals_block globals;

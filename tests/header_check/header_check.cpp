// The public header on its own, as C++17.
#include "corvaneC.h"

int CorvaneHeaderCheckCxx() { return CORVANE_STATUS_SUCCESS; }

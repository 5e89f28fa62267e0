/* The public header on its own, as strict C11. */
#include "corvaneC.h"

int CorvaneHeaderCheckC(void) { return CORVANE_STATUS_SUCCESS; }

/* Asks the engine to reset this client and prints the status it answers:
 * the program the drop-in test runs against another libenginelink.so. */
#include <stdio.h>

#include "corvaneC.h"

int main(void) {
  CorvaneClient* client = NULL;
  if (CorvaneClientAllocate(&client, 1, 1) != CORVANE_STATUS_SUCCESS) return 1;
  printf("%d\n", CorvaneClientReset(client));
  CorvaneClientFree(client);
  return 0;
}

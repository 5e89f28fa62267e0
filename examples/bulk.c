/* Bulk transfer in short: insert twelve people with one request, then page
 * through those whose id is below 5 or above 7, three at a time. */
#include <corvaneC.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  CorvaneClient* client = NULL;
  CorvaneClientAllocate(&client, 1, 1);

  /* The file: fixed records of 20 bytes, a 4-byte id (index 0) and a name. */
  CorvaneFileAttributes* file_attributes = NULL;
  CorvaneFileAttributesAllocate(&file_attributes);
  CorvaneFileAttributesSetFixedRecordLength(file_attributes, 20);
  CorvaneIndexAttributes* index = NULL;
  CorvaneIndexAttributesAllocate(&index);
  CorvaneKeySegment* segment = NULL;
  CorvaneKeySegmentAllocate(&segment);
  CorvaneKeySegmentSetField(segment, 0, 4, CORVANE_DATA_TYPE_INTEGER);
  CorvaneIndexAttributesAddKeySegment(index, segment);
  CorvaneKeySegmentFree(segment);
  CorvaneStatusCode status = CorvaneClientFileCreate(client, file_attributes, index, "staff.dat",
                                                     CORVANE_CREATE_MODE_OVERWRITE, CORVANE_LOCATION_MODE_DEFAULT);
  CorvaneIndexAttributesFree(index);
  CorvaneFileAttributesFree(file_attributes);
  CorvaneFile* file = NULL;
  if (status == 0) {
    status = CorvaneClientFileOpen(client, &file, "staff.dat", NULL, CORVANE_OPEN_MODE_NORMAL,
                                   CORVANE_LOCATION_MODE_DEFAULT);
  }
  if (status != 0) {
    printf("create or open: %s\n", CorvaneStatusCodeToString(status));
    return 1;
  }

  /* Twelve records in one request. */
  static const char* const names[12] = {"Ada", "Grace",  "Linus",   "Edsger", "Barbara", "Donald",
                                        "Ken", "Dennis", "Frances", "John",   "Radia",   "Niklaus"};
  CorvaneBulkCreatePayload* payload = NULL;
  CorvaneBulkCreateResult* created = NULL;
  CorvaneBulkCreatePayloadAllocate(&payload);
  CorvaneBulkCreateResultAllocate(&created);
  for (int32_t id = 1; id <= 12; ++id) {
    unsigned char row[20] = {0};
    memcpy(row, &id, 4);                                   /* little-endian on the platforms we build for */
    memcpy(row + 4, names[id - 1], strlen(names[id - 1])); /* at most 16 bytes */
    CorvaneBulkCreatePayloadAddRecord(payload, row, sizeof row);
  }
  if (CorvaneFileBulkCreate(file, payload, created) == 0) {
    printf("inserted %d records\n", CorvaneBulkCreateResultGetRecordCount(created));
  }
  CorvaneBulkCreateResultFree(created);
  CorvaneBulkCreatePayloadFree(payload);

  /* Two filters joined by "or": the id below 5, or the id above 7. */
  int32_t five = 5, seven = 7;
  CorvaneFilter* below = NULL;
  CorvaneFilterAllocate(&below);
  CorvaneFilterSetField(below, 0, 4, CORVANE_DATA_TYPE_INTEGER);
  CorvaneFilterSetComparison(below, CORVANE_COMPARISON_LESS);
  CorvaneFilterSetComparisonConstant(below, &five, 4);
  CorvaneFilterSetConnector(below, CORVANE_CONNECTOR_OR);
  CorvaneFilter* above = NULL;
  CorvaneFilterAllocate(&above);
  CorvaneFilterSetField(above, 0, 4, CORVANE_DATA_TYPE_INTEGER);
  CorvaneFilterSetComparison(above, CORVANE_COMPARISON_GREATER);
  CorvaneFilterSetComparisonConstant(above, &seven, 4);

  /* Pages of at most 3 records; a page also ends after 2 rejected records. */
  CorvaneBulkRetrieveAttributes* wanted = NULL;
  CorvaneBulkRetrieveAttributesAllocate(&wanted);
  CorvaneBulkRetrieveAttributesAddFilter(wanted, below); /* the attributes keep copies */
  CorvaneBulkRetrieveAttributesAddFilter(wanted, above);
  CorvaneFilterFree(below);
  CorvaneFilterFree(above);
  CorvaneBulkRetrieveAttributesAddField(wanted, 0, 4); /* return the id and the name */
  CorvaneBulkRetrieveAttributesAddField(wanted, 4, 16);
  CorvaneBulkRetrieveAttributesSetMaximumRecordCount(wanted, 3);
  CorvaneBulkRetrieveAttributesSetMaximumRejectCount(wanted, 2);

  /* Page through the file along index 0. The first page starts with the
   * first record; each page leaves the file on the last record it examined,
   * so the next one skips it. 0 (the page is full) and 60 (the reject count
   * was reached) go on; 9 (the end of the file) ends the loop, its page
   * holding the last records; any other status is an error. */
  CorvaneBulkRetrieveResult* found = NULL;
  CorvaneBulkRetrieveResultAllocate(&found);
  CorvaneFileRecordRetrieveFirst(file, 0, NULL, 0, 0); /* position on the first key */
  for (int page = 1;; ++page) {
    status = CorvaneFileBulkRetrieveNext(file, wanted, found, 0);
    int32_t count = CorvaneBulkRetrieveResultGetRecordCount(found);
    printf("page %d: status %d (%s), %d record%s\n", page, status, CorvaneStatusCodeToString(status), count,
           count == 1 ? "" : "s");
    for (int32_t k = 1; k <= count; ++k) {
      unsigned char bytes[20] = {0};
      int32_t id = 0;
      CorvaneBulkRetrieveResultGetRecord(found, k, bytes, sizeof bytes);
      memcpy(&id, bytes, 4);
      printf("  %2d %.16s\n", id, (const char*)bytes + 4);
    }
    if (status != 0 && status != 60) break;
    CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(wanted, 1);
  }
  CorvaneBulkRetrieveResultFree(found);
  CorvaneBulkRetrieveAttributesFree(wanted);

  CorvaneClientFileClose(client, file);
  CorvaneClientFree(client);
  return status == 9 ? 0 : 1;
}

/*
 * Creates a file with one unique index, stores a single record and walks the index, printing each
 * name and then the status that ended the walk. The attributes must be complete before the create
 * call that reads them. The insert and the reads go through the handle that the open call fills
 * in.
 */
#include <corvaneC.h>
#include <stdio.h>

int main(void) {
  CorvaneClient* client = NULL;
  CorvaneClientAllocate(&client, 1, 1);

  /* The file: fixed records of 24 bytes; index 0 is a 16-byte name then a 4-byte id. */
  CorvaneFileAttributes* file_attributes = NULL;
  CorvaneFileAttributesAllocate(&file_attributes);
  CorvaneFileAttributesSetFixedRecordLength(file_attributes, 24);

  CorvaneIndexAttributes* index = NULL;
  CorvaneIndexAttributesAllocate(&index);
  CorvaneKeySegment* segment = NULL;
  CorvaneKeySegmentAllocate(&segment);
  CorvaneKeySegmentSetField(segment, 4, 16, CORVANE_DATA_TYPE_ZSTRING);
  CorvaneIndexAttributesAddKeySegment(index, segment);
  /* The segment object is set again for the second part. The name was added first, so it leads the
     key although the id comes first in the record. */
  CorvaneKeySegmentSetField(segment, 0, 4, CORVANE_DATA_TYPE_INTEGER);
  CorvaneIndexAttributesAddKeySegment(index, segment);
  CorvaneKeySegmentFree(segment);
  /* Uniqueness covers the pair: Ada with 7 and Ada with 8 can both be stored, a second Ada with 7
     cannot. */
  CorvaneIndexAttributesSetDuplicateMode(index, CORVANE_DUPLICATE_MODE_NOT_ALLOWED);

  CorvaneStatusCode status = CorvaneClientFileCreate(client, file_attributes, index, "people.dat",
                                                     CORVANE_CREATE_MODE_OVERWRITE, CORVANE_LOCATION_MODE_DEFAULT);
  CorvaneIndexAttributesFree(index);
  CorvaneFileAttributesFree(file_attributes);
  if (status != 0) return 1;

  CorvaneFile* file = NULL;
  status =
      CorvaneClientFileOpen(client, &file, "people.dat", NULL, CORVANE_OPEN_MODE_NORMAL, CORVANE_LOCATION_MODE_DEFAULT);
  if (status != 0) {
    printf("open: %s\n", CorvaneStatusCodeToString(status));
    return 1;
  }

  unsigned char record[24] = {7, 0, 0, 0, 'A', 'd', 'a'};
  CorvaneFileRecordCreate(file, record, sizeof record);

  /* Read in key order along index 0 until the engine reports end of file (9). */
  for (int32_t n = CorvaneFileRecordRetrieveFirst(file, 0, record, sizeof record, 0); n >= 0;
       n = CorvaneFileRecordRetrieveNext(file, record, sizeof record, 0)) {
    /* The precision of 16 stops a name that fills its whole field, with no zero byte, from running
       on. */
    printf("%.16s\n", (const char*)record + 4);
  }
  /* A failure other than end of file also ends the loop and shows here. */
  printf("stopped: %s\n", CorvaneStatusCodeToString(CorvaneFileGetLastStatusCode(file)));

  CorvaneClientFileClose(client, file);
  CorvaneClientFree(client);
  return 0;
}

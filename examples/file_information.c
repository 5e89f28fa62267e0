/* File information in short: a file with two indexes, one of them of two
 * segments; its statistics and the segments of its indexes. */
#include <corvaneC.h>
#include <stdio.h>

/* Adds a segment of the given field to an index. */
static void add_segment(CorvaneIndexAttributes* index, uint32_t offset, uint32_t length, CorvaneDataType type) {
  CorvaneKeySegment* segment = NULL;
  CorvaneKeySegmentAllocate(&segment);
  CorvaneKeySegmentSetField(segment, offset, length, type);
  /* Each call appends, so the caller's order of calls is the order of segments in the key. */
  CorvaneIndexAttributesAddKeySegment(index, segment);
  CorvaneKeySegmentFree(segment);
}

int main(void) {
  CorvaneClient* client = NULL;
  CorvaneClientAllocate(&client, 1, 1);

  /* Index 0: the 4-byte id, unique. Index 1: the 16-byte name, then the id. */
  CorvaneFileAttributes* file_attributes = NULL;
  CorvaneFileAttributesAllocate(&file_attributes);
  /* The id takes bytes 0 to 3 and the name 4 to 19; bytes 20 to 23 belong to no segment. */
  CorvaneFileAttributesSetFixedRecordLength(file_attributes, 24);
  CorvaneIndexAttributes* by_id = NULL;
  CorvaneIndexAttributesAllocate(&by_id);
  add_segment(by_id, 0, 4, CORVANE_DATA_TYPE_INTEGER);
  /* Only index 0 is made with the file; index 1 needs the open file and follows below. */
  CorvaneStatusCode status = CorvaneClientFileCreate(client, file_attributes, by_id, "team.dat",
                                                     CORVANE_CREATE_MODE_OVERWRITE, CORVANE_LOCATION_MODE_DEFAULT);
  CorvaneIndexAttributesFree(by_id);
  CorvaneFileAttributesFree(file_attributes);
  CorvaneFile* file = NULL;
  if (status == 0) {
    status =
        CorvaneClientFileOpen(client, &file, "team.dat", NULL, CORVANE_OPEN_MODE_NORMAL, CORVANE_LOCATION_MODE_DEFAULT);
  }
  /* Built even after a failed create or open, so the release below has an object on both paths;
     only the index creation is skipped. */
  CorvaneIndexAttributes* by_name = NULL;
  CorvaneIndexAttributesAllocate(&by_name);
  add_segment(by_name, 4, 16, CORVANE_DATA_TYPE_ZSTRING);
  add_segment(by_name, 0, 4, CORVANE_DATA_TYPE_INTEGER);
  CorvaneIndexAttributesSetDuplicateMode(by_name, CORVANE_DUPLICATE_MODE_ALLOWED_REPEATING);
  if (status == 0) status = CorvaneFileIndexCreate(file, by_name);
  CorvaneIndexAttributesFree(by_name);
  /* Each step runs only while status is 0, so this one test reports the first step that failed. */
  if (status != 0) {
    printf("create, open or index: %s\n", CorvaneStatusCodeToString(status));
    return 1;
  }
  /* The id is little-endian, so 1, 0, 0, 0 reads as 1. C zeroes the bytes left out, which ends and
     pads each name. */
  unsigned char records[3][24] = {
      {1, 0, 0, 0, 'A', 'd', 'a'}, {2, 0, 0, 0, 'G', 'r', 'a', 'c', 'e'}, {3, 0, 0, 0, 'L', 'i', 'n', 'u', 's'}};
  for (int i = 0; i < 3; ++i) CorvaneFileRecordCreate(file, records[i], sizeof records[i]);

  /* Print the file's statistics and the segments of its indexes. */
  CorvaneFileInformation* info = NULL;
  CorvaneFileInformationAllocate(&info);
  if (CorvaneFileGetInformation(file, info) == 0) {
    printf("%lld records of %d bytes, pages of %s bytes, %d indexes\n",
           (long long)CorvaneFileInformationGetRecordCount(info), CorvaneFileInformationGetFixedRecordLength(info),
           CorvanePageSizeToString(CorvaneFileInformationGetPageSize(info)), CorvaneFileInformationGetIndexCount(info));
    CorvaneKeySegment* segment = NULL;
    CorvaneKeySegmentAllocate(&segment);
    /* n counts segments across the whole file, not per index: 1 is the id of index 0, 2 and 3 are
       the name and id of index 1. Asking for a fourth fails and ends the loop. */
    for (int32_t n = 1; CorvaneFileInformationGetKeySegment(info, segment, n) == 0; ++n) {
      printf("segment %d of index %s: offset %d, length %d, %s\n", n,
             CorvaneIndexToString(CorvaneKeySegmentGetIndex(segment)), CorvaneKeySegmentGetOffset(segment),
             CorvaneKeySegmentGetLength(segment), CorvaneDataTypeToString(CorvaneKeySegmentGetDataType(segment)));
    }
    CorvaneKeySegmentFree(segment);
  }
  CorvaneFileInformationFree(info);

  /* Closing takes the client as well, so it must come before the client is freed. */
  CorvaneClientFileClose(client, file);
  CorvaneClientFree(client);
  return 0;
}

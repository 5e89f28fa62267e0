/* The typical use of corvaneC on the embedded engine: create a file with two
 * indexes, insert records, read them in key order and by key, update and
 * delete one, and show the file's statistics.
 *
 * Usage: corvane_demo DIRECTORY   (the file is created inside DIRECTORY) */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "corvaneC.h"

/* A record: a 4-byte integer id, a 16-byte name, a 4-byte integer amount. */
enum { ID_OFFSET = 0, NAME_OFFSET = 4, NAME_LENGTH = 16, AMOUNT_OFFSET = 20, RECORD_LENGTH = 24 };

/* Stores the value low byte first whatever the byte order of the machine: 900 is 0x384 and becomes
   84 03 00 00. Shifting the unsigned copy keeps negative values well defined. */
static void put_i32(uint8_t* at, int32_t value) {
  uint32_t v = (uint32_t)value;
  at[0] = (uint8_t)v;
  at[1] = (uint8_t)(v >> 8);
  at[2] = (uint8_t)(v >> 16);
  at[3] = (uint8_t)(v >> 24);
}

/* Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
   shifted by 24 would run into the sign bit. */
static int32_t get_i32(const uint8_t* at) {
  return (int32_t)((uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) | ((uint32_t)at[3] << 24));
}

static void make_record(uint8_t* record, int32_t id, const char* name, int32_t amount) {
  memset(record, 0, RECORD_LENGTH);
  put_i32(record + ID_OFFSET, id);
  /* Fills the field to its 16 bytes with zeros, so "Marta" is followed by 11 of them. A name of 16
     bytes or more is cut there and gets no terminating zero, which readers of the field must allow
     for. */
  strncpy((char*)record + NAME_OFFSET, name, NAME_LENGTH);
  put_i32(record + AMOUNT_OFFSET, amount);
}

static void print_record(const char* label, const uint8_t* record) {
  /* The precision of 16 stops the read at the end of the name field, so a name without a zero does
     not run on into the amount. */
  printf("  %-8s id=%-3d name=%-10.16s amount=%d\n", label, get_i32(record + ID_OFFSET),
         (const char*)record + NAME_OFFSET, get_i32(record + AMOUNT_OFFSET));
}

/* Returns 1 on success, and 0 after reporting the status, so that callers can use it directly as a
   condition. */
static int check(const char* what, CorvaneStatusCode status) {
  if (status != CORVANE_STATUS_SUCCESS) {
    fprintf(stderr, "%s failed: %d %s\n", what, status, CorvaneStatusCodeToString(status));
    return 0;
  }
  return 1;
}

/* An index of the given segments: (offset, length, type) triples. */
static CorvaneIndexAttributes* make_index(int segments, const uint32_t* offsets, const uint32_t* lengths,
                                          const CorvaneDataType* types, CorvaneDuplicateMode duplicates) {
  /* The caller owns the returned attributes and frees them once the file or index is created. The
     three arrays must each hold one entry per segment. */
  CorvaneIndexAttributes* index = NULL;
  if (!check("index attributes", CorvaneIndexAttributesAllocate(&index))) return NULL;
  /* The order of the calls is the order of the key's parts: the first segment decides, and later
     ones order the keys that tie on it. */
  for (int i = 0; i < segments; ++i) {
    CorvaneKeySegment* segment = NULL;
    CorvaneKeySegmentAllocate(&segment);
    CorvaneKeySegmentSetField(segment, offsets[i], lengths[i], types[i]);
    CorvaneIndexAttributesAddKeySegment(index, segment);
    /* Adding a segment does not hand it over: each turn allocates its own and frees it here,
       before the index is put to use. */
    CorvaneKeySegmentFree(segment);
  }
  CorvaneIndexAttributesSetDuplicateMode(index, duplicates);
  return index;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  char path[512];
  snprintf(path, sizeof path, "%s/customers.dat", argv[1]);

  CorvaneClient* client = NULL;
  if (!check("client", CorvaneClientAllocate(&client, 1, 1))) return 1;

  /* Index 0: the id, unique. Index 1: name then id, two segments. */
  const uint32_t id_offset[] = {ID_OFFSET}, id_length[] = {4};
  const CorvaneDataType id_type[] = {CORVANE_DATA_TYPE_INTEGER};
  const uint32_t name_offsets[] = {NAME_OFFSET, ID_OFFSET}, name_lengths[] = {NAME_LENGTH, 4};
  const CorvaneDataType name_types[] = {CORVANE_DATA_TYPE_ZSTRING, CORVANE_DATA_TYPE_INTEGER};

  CorvaneFileAttributes* attributes = NULL;
  CorvaneFileAttributesAllocate(&attributes);
  CorvaneFileAttributesSetFixedRecordLength(attributes, RECORD_LENGTH);
  CorvaneIndexAttributes* by_id = make_index(1, id_offset, id_length, id_type, CORVANE_DUPLICATE_MODE_NOT_ALLOWED);
  /* The result is kept instead of acted on at once, so that both attribute objects are freed on
     failure as well. */
  int ok = check("create", CorvaneClientFileCreate(client, attributes, by_id, path, CORVANE_CREATE_MODE_OVERWRITE,
                                                   CORVANE_LOCATION_MODE_DEFAULT));
  CorvaneIndexAttributesFree(by_id);
  CorvaneFileAttributesFree(attributes);
  if (!ok) return 1;
  printf("created %s\n", path);

  CorvaneFile* file = NULL;
  if (!check("open", CorvaneClientFileOpen(client, &file, path, NULL, CORVANE_OPEN_MODE_NORMAL,
                                           CORVANE_LOCATION_MODE_DEFAULT))) {
    return 1;
  }
  /* This index is added to the open file while it is still empty, so the inserts below fill both
     indexes. Segment 2 puts people with the same name in order of their id. */
  CorvaneIndexAttributes* by_name =
      make_index(2, name_offsets, name_lengths, name_types, CORVANE_DUPLICATE_MODE_ALLOWED_REPEATING);
  ok = check("index creation", CorvaneFileIndexCreate(file, by_name));
  CorvaneIndexAttributesFree(by_name);
  if (!ok) return 1;

  /* The rows are in neither order, so the listings show the work of the indexes: by name Aino
     comes first and Marta last. */
  static const struct {
    int32_t id;
    const char* name;
    int32_t amount;
  } people[] = {{3, "Marta", 120}, {1, "Jonas", 75}, {5, "Aino", 310}, {2, "Lucia", 42}, {4, "Benedikt", 9}};
  uint8_t record[RECORD_LENGTH];
  for (size_t i = 0; i < sizeof people / sizeof people[0]; ++i) {
    make_record(record, people[i].id, people[i].name, people[i].amount);
    if (!check("insert", CorvaneFileRecordCreate(file, record, RECORD_LENGTH))) return 1;
  }
  printf("inserted %zu records\n", sizeof people / sizeof people[0]);

  printf("in name order (index 1):\n");
  /* The first call picks the index and the position; the next calls carry on from there and name
     no index. A negative result ends the loop for the end of the file and for an error alike,
     which is why the status is printed afterwards. */
  for (int32_t n = CorvaneFileRecordRetrieveFirst(file, 1, record, sizeof record, 0); n >= 0;
       n = CorvaneFileRecordRetrieveNext(file, record, sizeof record, 0)) {
    print_record("", record);
  }
  printf("  (ended with status %d: %s)\n", CorvaneFileGetLastStatusCode(file),
         CorvaneStatusCodeToString(CorvaneFileGetLastStatusCode(file)));

  uint8_t key[4];
  /* The key has to be in the same byte form as the id stored in the records. */
  put_i32(key, 4);
  if (CorvaneFileRecordRetrieve(file, CORVANE_COMPARISON_EQUAL, 0, key, 4, record, sizeof record, 0) < 0) {
    return check("retrieve by key", CorvaneFileGetLastStatusCode(file)) ? 0 : 1;
  }
  print_record("id 4:", record);
  /* Changes the amount in the copy just read, so the update writes the id and name back as they
     were. Neither index covers the amount, so the record keeps its place in both. */
  put_i32(record + AMOUNT_OFFSET, 900);
  if (!check("update", CorvaneFileRecordUpdate(file, record, RECORD_LENGTH))) return 1;
  print_record("updated", record);

  put_i32(key, 1);
  /* The delete names no record: it acts on the one this retrieval has just made current. The ||
     keeps it from running when the id was not found. */
  if (CorvaneFileRecordRetrieve(file, CORVANE_COMPARISON_EQUAL, 0, key, 4, record, sizeof record, 0) < 0 ||
      !check("delete", CorvaneFileRecordDelete(file))) {
    return 1;
  }
  print_record("deleted", record);

  printf("in id order (index 0):\n");
  /* Starts again from the first key, since the retrievals by key moved the position. Ids 2, 3, 4
     and 5 remain, with 900 as the amount of id 4. */
  for (int32_t n = CorvaneFileRecordRetrieveFirst(file, 0, record, sizeof record, 0); n >= 0;
       n = CorvaneFileRecordRetrieveNext(file, record, sizeof record, 0)) {
    print_record("", record);
  }

  CorvaneFileInformation* info = NULL;
  CorvaneFileInformationAllocate(&info);
  if (check("statistics", CorvaneFileGetInformation(file, info))) {
    printf("statistics:\n");
    printf("  records: %lld, record length: %d, page size: %s, indexes: %d\n",
           (long long)CorvaneFileInformationGetRecordCount(info), CorvaneFileInformationGetFixedRecordLength(info),
           CorvanePageSizeToString(CorvaneFileInformationGetPageSize(info)), CorvaneFileInformationGetIndexCount(info));
    CorvaneKeySegment* segment = NULL;
    CorvaneKeySegmentAllocate(&segment);
    /* Segments are numbered from 1 across all indexes, and a nonzero status past the last one ends
       the loop. Here there are three: the id of index 0, then the name and the id of index 1. One
       segment object is filled anew on each turn. */
    for (int32_t n = 1; CorvaneFileInformationGetKeySegment(info, segment, n) == 0; ++n) {
      printf("  segment %d: index %s, offset %d, length %d, %s, %s, %lld distinct values\n", n,
             CorvaneIndexToString(CorvaneKeySegmentGetIndex(segment)), CorvaneKeySegmentGetOffset(segment),
             CorvaneKeySegmentGetLength(segment), CorvaneDataTypeToString(CorvaneKeySegmentGetDataType(segment)),
             CorvaneDuplicateModeToString(CorvaneKeySegmentGetDuplicateMode(segment)),
             (long long)CorvaneKeySegmentGetUniqueValueCount(segment));
    }
    CorvaneKeySegmentFree(segment);
  }
  CorvaneFileInformationFree(info);

  /* The file is closed while its client still exists, and the result is kept so that the client is
     freed either way before it becomes the exit code. */
  ok = check("close", CorvaneClientFileClose(client, file));
  CorvaneClientFree(client);
  return ok ? 0 : 1;
}

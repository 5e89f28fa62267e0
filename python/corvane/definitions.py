"""Descriptions of files and indexes to create. They are plain Python
objects; Client.create and File.create_index turn them into the C library's
key segments, index attributes and file attributes for the one call."""

import contextlib

from ._library import allocate, library
from .errors import check
from .types import ACSMode, DataType, DuplicateMode


class Segment:
    """A key segment: a field of the record (offset, length, data type),
    optionally in descending order."""

    def __init__(self, offset, length, type_, descending=False):
        self.offset, self.length, self.type = offset, length, DataType(type_)
        self.descending = descending

    def __repr__(self):
        order = ", descending" if self.descending else ""
        return f"Segment({self.offset}, {self.length}, {self.type.name}{order})"


class Index:
    """An index: its segments in key order and its settings. Unique unless
    duplicates=True (the records of one key then follow in insertion order);
    modifiable unless modifiable=False; case_insensitive compares the letters
    a-z without regard to case; number asks for an index number."""

    def __init__(self, *segments, duplicates=False, modifiable=True, case_insensitive=False, number=None):
        if not segments:
            raise ValueError("an index needs a segment")
        self.segments = [s if isinstance(s, Segment) else Segment(*s) for s in segments]
        self.duplicates, self.modifiable = duplicates, modifiable
        self.case_insensitive, self.number = case_insensitive, number

    @contextlib.contextmanager
    def attributes(self):
        """The C index attributes of this index, released afterwards."""
        lib = library()
        handle = allocate("CorvaneIndexAttributesAllocate")
        try:
            segment = allocate("CorvaneKeySegmentAllocate")
            try:
                for s in self.segments:
                    check(lib.CorvaneKeySegmentSetField(segment, s.offset, s.length, s.type), "key segment")
                    check(lib.CorvaneKeySegmentSetDescendingSortOrder(segment, int(s.descending)), "key segment")
                    check(lib.CorvaneIndexAttributesAddKeySegment(handle, segment), "index segment")
            finally:
                lib.CorvaneKeySegmentFree(segment)
            mode = DuplicateMode.ALLOWED_REPEATING if self.duplicates else DuplicateMode.NOT_ALLOWED
            check(lib.CorvaneIndexAttributesSetDuplicateMode(handle, mode), "duplicate mode")
            check(lib.CorvaneIndexAttributesSetModifiable(handle, int(self.modifiable)), "modifiable")
            if self.case_insensitive:
                check(lib.CorvaneIndexAttributesSetACSMode(handle, ACSMode.CASE_INSENSITIVE), "case insensitive")
            if self.number is not None:
                check(lib.CorvaneIndexAttributesSetIndex(handle, self.number), "index number")
            yield handle
        finally:
            lib.CorvaneIndexAttributesFree(handle)


class FileDefinition:
    """A file: its record length (of the fixed part, with
    variable_length=True), and its indexes, created in order."""

    def __init__(self, record_length, indexes=(), variable_length=False):
        self.record_length = record_length
        self.indexes = list(indexes)
        self.variable_length = variable_length

    @contextlib.contextmanager
    def attributes(self):
        """The C file attributes of this file, released afterwards."""
        lib = library()
        handle = allocate("CorvaneFileAttributesAllocate")
        try:
            check(lib.CorvaneFileAttributesSetFixedRecordLength(handle, self.record_length), "record length")
            if self.variable_length:
                check(lib.CorvaneFileAttributesSetVariableLengthRecordsMode(handle, 1), "variable length")
            yield handle
        finally:
            lib.CorvaneFileAttributesFree(handle)


class IndexInfo:
    """An index as the file reports it: its number, its segments and whether
    it allows duplicates and ignores case."""

    def __init__(self, number, segments, duplicates, case_insensitive):
        self.number, self.segments = number, segments
        self.duplicates, self.case_insensitive = duplicates, case_insensitive

    @property
    def key_length(self):
        return sum(s.length for s in self.segments)

    def __repr__(self):
        return f"IndexInfo({self.number}, {self.segments!r})"


def read_indexes(information):
    """The indexes of a filled C file information object."""
    lib = library()
    segment = allocate("CorvaneKeySegmentAllocate")
    indexes, continues, number = [], False, 1
    try:
        while lib.CorvaneFileInformationGetKeySegment(information, segment, number) == 0:
            s = Segment(lib.CorvaneKeySegmentGetOffset(segment), lib.CorvaneKeySegmentGetLength(segment),
                        lib.CorvaneKeySegmentGetDataType(segment),
                        descending=lib.CorvaneKeySegmentGetDescendingSortOrder(segment) == 1)
            if not continues:
                indexes.append(IndexInfo(
                    lib.CorvaneKeySegmentGetIndex(segment), [],
                    lib.CorvaneKeySegmentGetDuplicateMode(segment) != DuplicateMode.NOT_ALLOWED,
                    lib.CorvaneKeySegmentGetACSMode(segment) == ACSMode.CASE_INSENSITIVE))
            indexes[-1].segments.append(s)
            continues = lib.CorvaneKeySegmentGetKeyContinues(segment) == 1
            number += 1
    finally:
        lib.CorvaneKeySegmentFree(segment)
    return indexes

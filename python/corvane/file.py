"""Open files: reads, writes, ranges and bulk retrieval.

Keys are built whole from the index's definition (read from the file): a key
is one value per key segment (a tuple, or the value alone for one segment),
each written in its segment's type and width (values.py), or the key's bytes,
padded with zero bytes. A key that does not fit is refused. No key is ever
completed with the bytes of an earlier one, which the C library's key buffer
would otherwise keep.

Iterators may be interleaved with other calls on the same file: each goes
back to the record it stood on before its next step.
"""

import ctypes

from . import values
from ._library import allocate, library
from .definitions import read_indexes
from .errors import Error, check, error
from .filters import combine, from_keywords
from .layout import LayoutRecord
from .types import DATA_BUFFER_SIZE, NO_INDEX, Comparison, LockMode

FILE_NOT_OPEN = 3
INVALID_INDEX = 6
DATA_LENGTH_ERROR = 22
REJECT_COUNT_REACHED = 60
OFFSET_PAST_END = 103
INTERNAL_ERROR = 2000
INVALID_OPTION = 2002
_ENDS = (4, 9)  # not found and end of file end a search or an iteration


class Record(bytes):
    """A record's bytes as read from a file, with its cursor position."""

    def __new__(cls, data, position=-1):
        record = super().__new__(cls, data)
        record.position = position
        return record

    def __repr__(self):
        return f"<record at {self.position} {bytes(self)!r}>"


class Information:
    """What the engine reports about a file (nine requests)."""

    def __init__(self, handle):
        lib = library()
        self.record_count = lib.CorvaneFileInformationGetRecordCount(handle)
        self.record_length = lib.CorvaneFileInformationGetFixedRecordLength(handle)
        self.index_count = lib.CorvaneFileInformationGetIndexCount(handle)
        self.page_size = lib.CorvaneFileInformationGetPageSize(handle)
        self.variable_length = lib.CorvaneFileInformationGetVariableLengthRecordsMode(handle) != 0
        self.indexes = read_indexes(handle)


class File:
    """An open file (made by Client.open). Closed by close() or on leaving
    a `with` block. Records read are Records (bytes with a position) or,
    with a layout, LayoutRecords."""

    def __init__(self, client, handle, path, layout):
        self._client, self._handle, self.path, self.layout = client, handle, path, layout
        self._information = None
        self._buffer = None
        self._stands_on = -1  # the record the file stands on, when known
        self._moves = 0  # counts the calls that may have moved the file's position
        self.last_autoincrement = None

    # -- opening and closing

    def close(self):
        """Closes the file; a second close does nothing."""
        if self._handle is None:
            return
        check(library().CorvaneClientFileClose(self._client.handle, self._handle), f"close {self.path}")
        self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
        return False

    def __del__(self):
        try:
            self.close()
        except Exception:  # noqa: BLE001 - nothing can be reported from here
            pass

    @property
    def handle(self):
        """The C file (a ctypes.c_void_p)."""
        if self._handle is None:
            raise Error(FILE_NOT_OPEN, f"{self.path} is closed")
        return self._handle

    # -- definition and keys

    def information(self):
        """What the engine reports about the file, read afresh."""
        info = allocate("CorvaneFileInformationAllocate")
        lib = library()
        try:
            check(lib.CorvaneFileGetInformation(self.handle, info), "file information")
            return Information(info)
        finally:
            lib.CorvaneFileInformationFree(info)

    @property
    def definition(self):
        """The information the file was first read with (record length,
        indexes), kept until an index is created or dropped."""
        if self._information is None:
            self._information = self.information()
            size = DATA_BUFFER_SIZE if self._information.variable_length else max(self._information.record_length, 1)
            self._buffer = ctypes.create_string_buffer(size)
        return self._information

    def index(self, number):
        """The IndexInfo of index `number`; Error 6 when the file has none."""
        for attempt in range(2):
            for index in self.definition.indexes:
                if index.number == number:
                    return index
            self._information = None  # another process may have created it
        raise Error(INVALID_INDEX, f"index {number}")

    def key(self, index, key):
        """The bytes of `key` for index `index` (see the module's text)."""
        info = self.index(index)
        what = f"key for index {index}"
        if isinstance(key, (bytes, bytearray, memoryview)):
            return values.encode(values.DataType.LEGACY_BINARY, info.key_length, key, what)
        parts = key if isinstance(key, tuple) else (key,)
        if len(parts) != len(info.segments):
            raise Error(INVALID_OPTION, f"{what}: {len(parts)} values for {len(info.segments)} segments")
        return b"".join(values.encode(s.type, s.length, value, f"{what}, segment {n}")
                        for n, (s, value) in enumerate(zip(info.segments, parts), 1))

    # -- reading

    def _record(self, data, position, layout=None):
        layout = layout or self.layout
        if layout is not None:
            return LayoutRecord(layout, bytearray(data), position)
        return Record(data, position)

    def _position(self):
        position = library().CorvaneFileGetCursorPosition(self.handle)
        if position < 0:
            raise error(library().CorvaneFileGetLastStatusCode(self.handle), "cursor position")
        return position

    def _retrieve(self, step, index=NO_INDEX, key=None, comparison=Comparison.EQUAL, position=-1,
                  lock=LockMode.NONE):
        """One retrieval: (0, the record whole) or (status, None)."""
        lib = library()
        handle = self.handle
        definition = self.definition
        buffer, size, lock = self._buffer, len(self._buffer), int(lock)
        self._moves += 1
        self._stands_on = -1
        if step == "first":
            n = lib.CorvaneFileRecordRetrieveFirst(handle, index, buffer, size, lock)
        elif step == "last":
            n = lib.CorvaneFileRecordRetrieveLast(handle, index, buffer, size, lock)
        elif step == "next":
            n = lib.CorvaneFileRecordRetrieveNext(handle, buffer, size, lock)
        elif step == "key":
            n = lib.CorvaneFileRecordRetrieve(handle, int(comparison), index, key, len(key), buffer, size, lock)
        else:
            n = lib.CorvaneFileRecordRetrieveByCursorPosition(handle, index, position, buffer, size, lock)
        status = lib.CorvaneFileGetLastStatusCode(handle)
        if n < 0:
            return status or INTERNAL_ERROR, None
        data = ctypes.string_at(buffer, n)
        if status == DATA_LENGTH_ERROR and definition.variable_length and n == size:
            status, data = self._read_on(data)
        if status != 0:
            return status, None
        found = lib.CorvaneFileGetCursorPosition(handle)
        if found < 0:
            return lib.CorvaneFileGetLastStatusCode(handle), None
        self._stands_on = found
        return 0, self._record(data, found)

    def _read_on(self, data):
        """The rest of a record longer than one data buffer, read in chunks
        until one comes back short or lies past the record's end (103)."""
        lib = library()
        chunk = ctypes.create_string_buffer(DATA_BUFFER_SIZE)
        pieces = [data]
        offset = len(data)
        while True:
            n = lib.CorvaneFileRecordRetrieveChunk(self.handle, offset, DATA_BUFFER_SIZE, chunk, DATA_BUFFER_SIZE, 0)
            status = lib.CorvaneFileGetLastStatusCode(self.handle)
            if n > 0:
                pieces.append(ctypes.string_at(chunk, n))
                offset += n
            if status == OFFSET_PAST_END or (status == 0 and n < DATA_BUFFER_SIZE):
                return 0, b"".join(pieces)
            if status != 0:
                return status, None

    def _read(self, context, *arguments, **keywords):
        status, record = self._retrieve(*arguments, **keywords)
        check(status, context)
        return record

    def find(self, index, key, comparison=Comparison.EQUAL, lock=LockMode.NONE):
        """The record whose key compares with `key` as asked (EQUAL, GREATER,
        LESS, GREATER_OR_EQUAL, LESS_OR_EQUAL) along `index`. Raises NotFound
        (4) or EndOfFile (9) when there is none."""
        return self._read(f"find in index {index}", "key", index, self.key(index, key), comparison, lock=lock)

    def get(self, index, key, default=None, comparison=Comparison.EQUAL):
        """As find, but `default` when no record matches."""
        status, record = self._retrieve("key", index, self.key(index, key), comparison)
        if status in _ENDS:
            return default
        check(status, f"find in index {index}")
        return record

    def first(self, index=NO_INDEX, lock=LockMode.NONE):
        """The first record along `index` (NO_INDEX: by cursor position);
        EndOfFile for an empty file."""
        return self._read("first", "first", index, lock=lock)

    def last(self, index=NO_INDEX, lock=LockMode.NONE):
        return self._read("last", "last", index, lock=lock)

    def at(self, position, index=NO_INDEX, lock=LockMode.NONE):
        """The record at a cursor position."""
        return self._read(f"record at {position}", "position", index, position=position, lock=lock)

    # -- writing

    def _bytes(self, record):
        if isinstance(record, dict):
            if self.layout is None:
                raise TypeError("a record given as a dict needs a layout")
            return self.layout.pack(**record)
        return bytes(record)

    def _go_to(self, position):
        if position is None or position < 0:
            raise Error(8, "the record has no cursor position")
        if position != self._stands_on:
            check(self._retrieve("position", NO_INDEX, position=position)[0], "go to record")

    def insert(self, record):
        """Inserts a record (bytes, a LayoutRecord, or with a layout a dict of
        field values); returns its cursor position. In a file with an
        autoincrement segment the stored record is read back: its bytes go
        into a mutable record given (a LayoutRecord or a bytearray) and the
        value into last_autoincrement. Raises DuplicateKey (5) for a key a
        unique index already holds."""
        data = self._bytes(record)
        if len(data) > DATA_BUFFER_SIZE:
            raise Error(INVALID_OPTION, f"a record of {len(data)} bytes")
        counter = self._autoincrement()
        self._moves += 1
        self._stands_on = -1
        check(library().CorvaneFileRecordCreate(self.handle, data, len(data)), "insert")
        position = self._position()
        self._stands_on = position
        if counter is not None:
            stored = bytes(self._read("read back", "position", NO_INDEX, position=position))
            self.last_autoincrement = values.decode(counter.type, stored[counter.offset:counter.offset + counter.length])
            if isinstance(record, LayoutRecord):
                record._data[:] = stored
                record.position = position
            elif isinstance(record, bytearray):
                record[:] = stored
        return position

    def _autoincrement(self):
        for index in self.definition.indexes:
            for segment in index.segments:
                if segment.type == values.DataType.AUTOINCREMENT:
                    return segment
        return None

    def insert_many(self, records):
        """Inserts records with as few requests as their sizes allow; each
        request is one write that inserts up to its first refused record
        (the requests before it stay). Returns the positions in order; raises
        the first refusal."""
        lib = library()
        positions = []
        payload = allocate("CorvaneBulkCreatePayloadAllocate")
        result = allocate("CorvaneBulkCreateResultAllocate")
        pending = 0

        def send():
            nonlocal payload, pending
            self._moves += 1
            self._stands_on = -1
            status = lib.CorvaneFileBulkCreate(self.handle, payload, result)
            count = lib.CorvaneBulkCreateResultGetRecordCount(result)
            positions.extend(lib.CorvaneBulkCreateResultGetRecordCursorPosition(result, k)
                             for k in range(1, count + 1))
            check(status, "bulk insert")
            if positions:
                self._stands_on = positions[-1]
            lib.CorvaneBulkCreatePayloadFree(payload)
            payload = allocate("CorvaneBulkCreatePayloadAllocate")
            pending = 0

        try:
            for record in records:
                data = self._bytes(record)
                if len(data) > DATA_BUFFER_SIZE:
                    raise Error(INVALID_OPTION, f"a record of {len(data)} bytes")
                status = lib.CorvaneBulkCreatePayloadAddRecord(payload, data, len(data))
                if status == DATA_LENGTH_ERROR and pending:  # the payload is full
                    send()
                    status = lib.CorvaneBulkCreatePayloadAddRecord(payload, data, len(data))
                check(status, "bulk insert record")
                pending += 1
                if pending == 65535:
                    send()
            if pending:
                send()
        finally:
            lib.CorvaneBulkCreatePayloadFree(payload)
            lib.CorvaneBulkCreateResultFree(result)
        return positions

    def update(self, record, position=None):
        """Replaces the record at `position` (by default the record's own
        position) with `record`."""
        data = self._bytes(record)
        if len(data) > DATA_BUFFER_SIZE:
            raise Error(INVALID_OPTION, f"a record of {len(data)} bytes")
        self._go_to(getattr(record, "position", None) if position is None else position)
        check(library().CorvaneFileRecordUpdate(self.handle, data, len(data)), "update")

    def delete(self, record):
        """Deletes a record (given as a record read from the file, or as its
        cursor position). An iterator standing on it goes on after it."""
        self._go_to(record if isinstance(record, int) else getattr(record, "position", None))
        check(library().CorvaneFileRecordDelete(self.handle), "delete")
        self._stands_on = -1

    def create_index(self, index):
        """Adds an Index, filled from the records already there."""
        with index.attributes() as attributes:
            check(library().CorvaneFileIndexCreate(self.handle, attributes), "create index")
        self._information = None

    def drop_index(self, number):
        check(library().CorvaneFileIndexDrop(self.handle, number), "drop index")
        self._information = None

    def __len__(self):
        """The number of records (from the file information)."""
        return self.information().record_count

    # -- iteration

    def __iter__(self):
        return self.records()

    def records(self, index=NO_INDEX):
        """The records along `index` in key order (NO_INDEX: by position)."""
        return self._walk(index, None, None)

    def range(self, index, start=None, stop=None):
        """The records along `index` whose keys are not below `start` and
        below `stop` (either may be None). The end is the first record whose
        key is not below `stop`, found before the first record is read: a
        `start` that sorts after `stop` runs to the end of the index."""
        return self._walk(index, None if start is None else self.key(index, start),
                          None if stop is None else self.key(index, stop))

    def _walk(self, index, start, stop):
        lib = library()
        stop_position = None
        if stop is not None:
            self._moves += 1
            self._stands_on = -1
            status = lib.CorvaneFileKeyRetrieve(self.handle, Comparison.GREATER_OR_EQUAL, index, stop, len(stop))
            if status == 0:
                stop_position = self._position()
            elif status not in _ENDS:
                raise error(status, "range end")
        if start is not None:
            status, record = self._retrieve("key", index, start, Comparison.GREATER_OR_EQUAL)
        else:
            status, record = self._retrieve("first", index)
        while status not in _ENDS:
            check(status, "range")
            if record.position == stop_position:
                return
            moves = self._moves
            yield record
            if self._moves != moves:
                check(self._retrieve("position", index, position=record.position)[0], "range position")
            status, record = self._retrieve("next", index)

    def scan(self, index=NO_INDEX, start=None, where=None, fields=None, reverse=False, page_size=65535,
             max_rejects=65535, **equals):
        """Bulk retrieval: the records along `index` (NO_INDEX: by position)
        from its first key, or from the first not below `start` (with
        reverse=True from the last, or the last not above `start`,
        backwards), that pass the filter `where` (filters.py) and the
        keyword conditions (name=value, name__gt=value, ...; they need a
        layout). Each request returns up to page_size records and ends at
        that count or a full reply (0), after max_rejects rejected records
        (60) or at the end of the file (9); the iterator goes on after 0 and
        60 and stops after 9. `fields` names layout fields (or gives
        (offset, length) pairs) to return instead of whole records."""
        conditions = from_keywords(self._layout_for("keyword filters"), equals) if equals else []
        groups = combine(where, conditions)
        if sum(map(len, groups)) > 16:
            raise Error(101, "more than 16 filter conditions")
        start_key = None if start is None else self.key(index, start)
        spans, layout = [], None
        for field in fields or ():
            if isinstance(field, str):
                found = self._layout_for("named fields")[field]
                spans.append((found.offset, found.length))
            else:
                spans.append(tuple(field))
        if fields and all(isinstance(field, str) for field in fields):
            layout = self.layout.subset(*fields)
        return self._scan(index, start_key, groups, spans, layout, bool(spans) and layout is None,
                          reverse, page_size, max_rejects)

    def _layout_for(self, what):
        if self.layout is None:
            raise TypeError(f"{what} need the file to be opened with a layout")
        return self.layout

    def _scan(self, index, start, groups, spans, layout, raw, reverse, page_size, max_rejects):
        lib = library()
        attributes = allocate("CorvaneBulkRetrieveAttributesAllocate")
        result = None
        try:
            check(lib.CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes, page_size), "page size")
            check(lib.CorvaneBulkRetrieveAttributesSetMaximumRejectCount(attributes, max_rejects), "reject count")
            for offset, length in spans:
                check(lib.CorvaneBulkRetrieveAttributesAddField(attributes, offset, length), "bulk field")
            _add_filters(attributes, groups)
            result = allocate("CorvaneBulkRetrieveResultAllocate")
            handle = self.handle
            self._moves += 1
            self._stands_on = -1
            if start is not None:
                comparison = Comparison.LESS_OR_EQUAL if reverse else Comparison.GREATER_OR_EQUAL
                n = lib.CorvaneFileRecordRetrieve(handle, comparison, index, start, len(start), None, 0, 0)
            elif reverse:
                n = lib.CorvaneFileRecordRetrieveLast(handle, index, None, 0, 0)
            else:
                n = lib.CorvaneFileRecordRetrieveFirst(handle, index, None, 0, 0)
            if n < 0:
                status = lib.CorvaneFileGetLastStatusCode(handle)
                if status in _ENDS:
                    return
                raise error(status, "bulk start")
            fetch = lib.CorvaneFileBulkRetrievePrevious if reverse else lib.CorvaneFileBulkRetrieveNext
            buffer = ctypes.create_string_buffer(DATA_BUFFER_SIZE)
            resume, moves = None, self._moves
            while True:
                if resume is not None:
                    check(lib.CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(attributes, 1), "bulk page")
                    if self._moves != moves:  # another call moved the file: back to the last record examined
                        if lib.CorvaneFileRecordRetrieveByCursorPosition(self.handle, index, resume, buffer, 1, 0) < 0:
                            raise error(lib.CorvaneFileGetLastStatusCode(self.handle), "bulk position")
                self._moves += 1
                self._stands_on = -1
                status = fetch(self.handle, attributes, result, 0)
                more = status in (0, REJECT_COUNT_REACHED)
                if not more and status != 9:
                    raise error(status, "bulk retrieve")
                page = []
                for k in range(1, lib.CorvaneBulkRetrieveResultGetRecordCount(result) + 1):
                    length = lib.CorvaneBulkRetrieveResultGetRecordLength(result, k)
                    if length < 0 or lib.CorvaneBulkRetrieveResultGetRecord(result, k, buffer, length) < 0:
                        raise error(lib.CorvaneBulkRetrieveResultGetLastStatusCode(result), "bulk record")
                    data = ctypes.string_at(buffer, length)
                    position = lib.CorvaneBulkRetrieveResultGetRecordCursorPosition(result, k)
                    page.append(Record(data, position) if raw else self._record(data, position, layout))
                if more:
                    resume = self._position()
                moves = self._moves
                yield from page
                if not more or (status == 0 and not page):
                    return
        finally:
            if result is not None:
                lib.CorvaneBulkRetrieveResultFree(result)
            lib.CorvaneBulkRetrieveAttributesFree(attributes)


def _add_filters(attributes, groups):
    """Adds the conditions of or-of-and `groups` to bulk-retrieve attributes:
    each condition's connector joins it to the next one of its group (and),
    the last of a group to the next group (or), the very last to none."""
    lib = library()
    for g, group in enumerate(groups):
        for c, condition in enumerate(group):
            if c + 1 < len(group):
                connector = 1
            elif g + 1 < len(groups):
                connector = 2
            else:
                connector = 0
            handle = allocate("CorvaneFilterAllocate")
            try:
                field = condition.field
                check(lib.CorvaneFilterSetField(handle, field.offset, field.length, field.type), "filter field")
                check(lib.CorvaneFilterSetComparison(handle, condition.comparison), "filter comparison")
                operand = condition.operand
                if condition.comparison in (Comparison.LIKE, Comparison.NOT_LIKE):
                    pattern = (operand.encode() if isinstance(operand, str) else bytes(operand)) + b"\0"
                    check(lib.CorvaneFilterSetComparisonConstant(handle, pattern, len(pattern)), "like pattern")
                elif hasattr(operand, "offset") and hasattr(operand, "encode"):
                    check(lib.CorvaneFilterSetComparisonField(handle, operand.offset), "filter field")
                else:
                    constant = field.encode(operand)
                    check(lib.CorvaneFilterSetComparisonConstant(handle, constant, len(constant)), "filter constant")
                if condition.case_insensitive:
                    check(lib.CorvaneFilterSetACSMode(handle, 3), "case insensitive")
                check(lib.CorvaneFilterSetConnector(handle, connector), "filter connector")
                check(lib.CorvaneBulkRetrieveAttributesAddFilter(attributes, handle), "bulk filter")
            finally:
                lib.CorvaneFilterFree(handle)

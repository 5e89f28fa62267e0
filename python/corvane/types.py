"""The enumerations of the C interface, as Python enumerations."""

import enum


class DataType(enum.IntEnum):
    CHAR = 0
    ZSTRING = 1
    INTEGER = 2
    UNSIGNED_BINARY = 3
    FLOAT = 4
    AUTOINCREMENT = 5
    DATE = 6
    NUMERIC_STS = 7
    TIME = 8
    NUMERIC_SA = 9
    DECIMAL = 10
    CURRENCY = 11
    MONEY = 12
    TIMESTAMP = 13
    LOGICAL = 14
    WSTRING = 15
    NUMERIC = 16
    WZSTRING = 17
    BFLOAT = 18
    GUID = 19
    LSTRING = 20
    NULL_INDICATOR_SEGMENT = 21
    LEGACY_STRING = 22
    LEGACY_BINARY = 23


class Comparison(enum.IntEnum):
    EQUAL = 1
    GREATER = 2
    LESS = 3
    NOT_EQUAL = 4
    GREATER_OR_EQUAL = 5
    LESS_OR_EQUAL = 6
    LIKE = 7
    NOT_LIKE = 8


class LockMode(enum.IntEnum):
    NONE = 0
    SINGLE_WAIT = 1
    SINGLE_NO_WAIT = 2
    MULTIPLE_WAIT = 3
    MULTIPLE_NO_WAIT = 4


class OpenMode(enum.IntEnum):
    NORMAL = 0
    ACCELERATED = 1
    READ_ONLY = 2
    EXCLUSIVE = 3


class TransactionMode(enum.IntEnum):
    EXCLUSIVE = 0
    CONCURRENT_WRITE_WAIT = 1
    CONCURRENT_NO_WRITE_WAIT = 2


class DuplicateMode(enum.IntEnum):
    NOT_ALLOWED = 0
    ALLOWED_NONREPEATING = 1
    ALLOWED_REPEATING = 2


class ACSMode(enum.IntEnum):
    NONE = 0
    NAMED = 1
    NUMBERED = 2
    CASE_INSENSITIVE = 3
    DEFAULT = 4


NO_INDEX = -1
"""The index number of "no index": records in cursor position order."""

DATA_BUFFER_SIZE = 61440
"""The largest data buffer of one request, and so the largest record a plain
retrieval returns whole."""

"""How Python values are written into fields of a record or a key, and read
back, by the field's data type (with struct for numbers).

- INTEGER, AUTOINCREMENT, CURRENCY: signed little-endian integers of the
  field's width (1, 2, 4 or 8 bytes); UNSIGNED_BINARY, LOGICAL, TIMESTAMP,
  DATE, TIME, NULL_INDICATOR_SEGMENT, LEGACY_BINARY: unsigned. A value out of
  the width's range is refused with status 2002.
- FLOAT: IEEE 754, 4 or 8 bytes.
- CHAR, LEGACY_STRING: UTF-8 text padded with spaces; ZSTRING: padded with
  zero bytes; LSTRING: a length byte, the text, zero bytes; WSTRING (spaces)
  and WZSTRING (zeros): UTF-16 little-endian. A text too long for the field is
  refused with status 22.
- bytes, for any type: copied and padded with zero bytes; too long: 22.
Any other pairing is refused with 2002. Reading gives the value back: texts
without their padding, other types without a reading as bytes.
"""

import struct

from .errors import Error
from .types import DataType

INVALID_OPTION = 2002
DATA_LENGTH_ERROR = 22

_SIGNED = {DataType.INTEGER, DataType.AUTOINCREMENT, DataType.CURRENCY}
_UNSIGNED = {DataType.UNSIGNED_BINARY, DataType.LOGICAL, DataType.TIMESTAMP, DataType.DATE,
             DataType.TIME, DataType.NULL_INDICATOR_SEGMENT, DataType.LEGACY_BINARY}
_TEXT = {DataType.CHAR, DataType.ZSTRING, DataType.LSTRING, DataType.LEGACY_STRING}
_WIDE = {DataType.WSTRING, DataType.WZSTRING}
_SPACE_PADDED = {DataType.CHAR, DataType.LEGACY_STRING, DataType.WSTRING}
_INTEGER_FORMATS = {1: "b", 2: "h", 4: "i", 8: "q"}
_REAL_FORMATS = {4: "<f", 8: "<d"}

FIXED_LENGTHS = {DataType.DATE: 4, DataType.TIME: 4, DataType.TIMESTAMP: 8,
                 DataType.CURRENCY: 8, DataType.GUID: 16, DataType.NULL_INDICATOR_SEGMENT: 1}
"""Types of one width: a field of such a type may be given without a length."""


def _refuse(status, what, type_, length, why):
    raise Error(status, f"{what}: {why} for a {DataType(type_).name} field of {length} bytes")


def encode(type_, length, value, what="value"):
    """The `length` bytes that hold `value` in a field of `type_`."""
    type_ = DataType(type_)
    if isinstance(value, (bytes, bytearray, memoryview)):
        raw = bytes(value)
        if len(raw) > length:
            _refuse(DATA_LENGTH_ERROR, what, type_, length, f"{len(raw)} bytes are too many")
        return raw.ljust(length, b"\0")
    if isinstance(value, int):  # bool included
        if type_ in _SIGNED or type_ in _UNSIGNED:
            if length not in _INTEGER_FORMATS:
                _refuse(INVALID_OPTION, what, type_, length, "no integer width")
            code = _INTEGER_FORMATS[length]
            if type_ in _UNSIGNED:
                code = code.upper()
            try:
                return struct.pack("<" + code, value)
            except struct.error:
                _refuse(INVALID_OPTION, what, type_, length, f"{value} is out of range")
        if type_ == DataType.FLOAT:
            value = float(value)
    if isinstance(value, float) and type_ == DataType.FLOAT:
        if length not in _REAL_FORMATS:
            _refuse(INVALID_OPTION, what, type_, length, "no real width")
        return struct.pack(_REAL_FORMATS[length], value)
    if isinstance(value, str) and (type_ in _TEXT or type_ in _WIDE):
        wide = type_ in _WIDE
        if wide and length % 2:
            _refuse(INVALID_OPTION, what, type_, length, "an odd length")
        text = value.encode("utf-16-le" if wide else "utf-8", "surrogateescape")
        room = min(length - 1, 255) if type_ == DataType.LSTRING else length
        if len(text) > max(room, 0):
            _refuse(DATA_LENGTH_ERROR, what, type_, length, f"a text of {len(text)} bytes is too long")
        if type_ == DataType.LSTRING:
            return (bytes([len(text)]) + text).ljust(length, b"\0")
        pad = (" ".encode("utf-16-le") if wide else b" ") if type_ in _SPACE_PADDED else b"\0"
        return text + pad * ((length - len(text)) // len(pad))
    _refuse(INVALID_OPTION, what, type_, length, f"a value of type {type(value).__name__}")


def decode(type_, raw):
    """The value that the bytes of a field of `type_` hold."""
    type_ = DataType(type_)
    raw = bytes(raw)
    length = len(raw)
    if (type_ in _SIGNED or type_ in _UNSIGNED) and length in _INTEGER_FORMATS:
        code = _INTEGER_FORMATS[length]
        return struct.unpack("<" + (code.upper() if type_ in _UNSIGNED else code), raw)[0]
    if type_ == DataType.FLOAT and length in _REAL_FORMATS:
        return struct.unpack(_REAL_FORMATS[length], raw)[0]
    if type_ == DataType.LSTRING:
        return raw[1:1 + raw[0]].decode("utf-8", "surrogateescape") if raw else ""
    if type_ in _TEXT:
        text = raw.split(b"\0", 1)[0]
        if type_ in _SPACE_PADDED:
            text = text.rstrip(b" ")
        return text.decode("utf-8", "surrogateescape")
    if type_ in _WIDE:
        units = [raw[i:i + 2] for i in range(0, length - 1, 2)]
        if b"\0\0" in units:
            units = units[:units.index(b"\0\0")]
        text = b"".join(units).decode("utf-16-le", "surrogatepass")
        return text.rstrip(" ") if type_ in _SPACE_PADDED else text
    return raw

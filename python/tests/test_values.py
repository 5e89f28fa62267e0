"""How values are written into fields and read back."""

import pytest

import corvane
from corvane import DataType as T

CASES = [
    (T.INTEGER, 2, -2, b"\xfe\xff"),
    (T.INTEGER, 8, -(2 ** 63), b"\0" * 7 + b"\x80"),
    (T.UNSIGNED_BINARY, 1, 255, b"\xff"),
    (T.AUTOINCREMENT, 4, 0, b"\0\0\0\0"),
    (T.FLOAT, 4, 1.5, b"\0\0\xc0\x3f"),
    (T.FLOAT, 8, -0.25, b"\0\0\0\0\0\0\xd0\xbf"),
    (T.CHAR, 5, "ab", b"ab   "),
    (T.ZSTRING, 5, "ab", b"ab\0\0\0"),
    (T.ZSTRING, 4, "é", b"\xc3\xa9\0\0"),
    (T.LSTRING, 4, "abc", b"\x03abc"),
    (T.WSTRING, 4, "a", b"a\0 \0"),
    (T.WZSTRING, 4, "a", b"a\0\0\0"),
    (T.DECIMAL, 3, b"\x12\x34\x5c", b"\x12\x34\x5c"),
]


@pytest.mark.parametrize("type_, length, value, raw", CASES)
def test_values_are_written_and_read_back(type_, length, value, raw):
    assert corvane.encode(type_, length, value) == raw
    assert corvane.decode(type_, raw) == value


REFUSED = [
    (T.INTEGER, 2, 32768, 2002),
    (T.INTEGER, 3, 1, 2002),
    (T.UNSIGNED_BINARY, 1, -1, 2002),
    (T.ZSTRING, 3, "abcd", 22),
    (T.LSTRING, 3, "abc", 22),
    (T.WSTRING, 3, "a", 2002),
    (T.CHAR, 2, b"abc", 22),
    (T.INTEGER, 4, "12", 2002),
    (T.DECIMAL, 4, 12, 2002),
    (T.FLOAT, 2, 1.0, 2002),
]


@pytest.mark.parametrize("type_, length, value, status", REFUSED)
def test_values_that_do_not_fit_are_refused(type_, length, value, status):
    with pytest.raises(corvane.Error) as refused:
        corvane.encode(type_, length, value)
    assert refused.value.status == status
    assert refused.value.text in ("Data length error", "Invalid option")


def test_layouts_read_and_write_records_by_name():
    layout = corvane.Layout(("id", 0, T.INTEGER, 4), ("when", 4, T.DATE), ("name", 8, T.CHAR, 6))
    record = layout.new(id=-5, name="Ada")
    assert bytes(record) == b"\xfb\xff\xff\xff\0\0\0\0Ada   "
    assert (record.id, record.name, record.position) == (-5, "Ada", -1)
    record.id = 9
    assert layout.record(bytes(record)).id == 9
    assert layout.size == 14
    assert layout.subset("name", "id").name.offset == 0
    with pytest.raises(corvane.Error):
        record.name = "too long"
    with pytest.raises(ValueError):
        corvane.Layout(("x", 0, T.INTEGER))
    with pytest.raises(TypeError):
        bool(layout.id == 1)

"""Record layouts: named fields of a record, read and written as Python
values.

    people = corvane.Layout(("id", 0, corvane.DataType.INTEGER, 4),
                            ("name", 4, corvane.DataType.ZSTRING, 16))
    record = people.new(id=7, name="Ada")
    record.name            # "Ada"
    people.id > 5          # a filter condition (filters.py)
"""

from . import values
from .filters import Condition
from .types import Comparison, DataType


class Field:
    """A named field: its offset, its length and its data type. Comparing a
    field makes a filter condition."""

    __slots__ = ("name", "offset", "length", "type")

    def __init__(self, name, offset, type_, length=None):
        type_ = DataType(type_)
        if length is None:
            if type_ not in values.FIXED_LENGTHS:
                raise ValueError(f"field {name!r}: a {type_.name} field needs a length")
            length = values.FIXED_LENGTHS[type_]
        if offset < 0 or length < 0:
            raise ValueError(f"field {name!r}: negative offset or length")
        self.name, self.offset, self.length, self.type = name, offset, length, type_

    @property
    def end(self):
        return self.offset + self.length

    def encode(self, value):
        return values.encode(self.type, self.length, value, f"field {self.name!r}")

    def decode(self, data):
        return values.decode(self.type, data[self.offset:self.end])

    def __eq__(self, other):
        return Condition(self, Comparison.EQUAL, other)

    def __ne__(self, other):
        return Condition(self, Comparison.NOT_EQUAL, other)

    def __lt__(self, other):
        return Condition(self, Comparison.LESS, other)

    def __le__(self, other):
        return Condition(self, Comparison.LESS_OR_EQUAL, other)

    def __gt__(self, other):
        return Condition(self, Comparison.GREATER, other)

    def __ge__(self, other):
        return Condition(self, Comparison.GREATER_OR_EQUAL, other)

    def like(self, pattern):
        return Condition(self, Comparison.LIKE, pattern)

    def not_like(self, pattern):
        return Condition(self, Comparison.NOT_LIKE, pattern)

    __hash__ = object.__hash__

    def __repr__(self):
        return f"Field({self.name!r}, {self.offset}, {self.type.name}, {self.length})"


class Layout:
    """Named fields of a record. Fields are given as Field objects or as
    (name, offset, type[, length]) tuples; they may leave gaps and need not
    come in order. Fields are reached as layout.name (when no method of the
    layout has that name) or layout["name"]."""

    def __init__(self, *fields, size=None):
        made = [f if isinstance(f, Field) else Field(*f) for f in fields]
        self._fields = {}
        for field in made:
            if field.name in self._fields:
                raise ValueError(f"field {field.name!r} given twice")
            self._fields[field.name] = field
        self.size = max([f.end for f in made] + [size or 0])

    @property
    def fields(self):
        return tuple(self._fields.values())

    def __getitem__(self, name):
        try:
            return self._fields[name]
        except KeyError:
            raise KeyError(f"the layout has no field {name!r}") from None

    def __getattr__(self, name):
        fields = self.__dict__.get("_fields", {})
        if name in fields:
            return fields[name]
        raise AttributeError(name)

    def pack(self, **values_):
        """The bytes of a record of `size` bytes holding the values given
        (zero bytes elsewhere)."""
        return bytes(self.new(**values_))

    def new(self, **values_):
        """A new record holding the values given."""
        record = LayoutRecord(self, bytearray(self.size))
        for name, value in values_.items():
            setattr(record, name, value)
        return record

    def record(self, data, position=-1):
        """A record of this layout over a copy of `data`."""
        return LayoutRecord(self, bytearray(data), position)

    def segment(self, name, descending=False):
        """A key segment on the field `name`."""
        from .definitions import Segment

        field = self[name]
        return Segment(field.offset, field.length, field.type, descending=descending)

    def subset(self, *names):
        """The layout of the bytes that a bulk retrieval returns for these
        fields: the fields one after another from offset 0."""
        offset, fields = 0, []
        for name in names:
            field = self[name]
            fields.append(Field(name, offset, field.type, field.length))
            offset += field.length
        return Layout(*fields)

    def __repr__(self):
        return "Layout(" + ", ".join(map(repr, self.fields)) + ")"


class LayoutRecord:
    """A record's bytes seen through a layout: fields read and written as
    attributes; bytes(record) gives the bytes and record.position the cursor
    position (-1 for a record not read from a file)."""

    __slots__ = ("_layout", "_data", "position")

    def __init__(self, layout, data, position=-1):
        object.__setattr__(self, "_layout", layout)
        object.__setattr__(self, "_data", data)
        object.__setattr__(self, "position", position)

    @property
    def layout(self):
        return self._layout

    def __getattr__(self, name):
        field = self._layout[name]
        if field.end > len(self._data):
            raise ValueError(f"field {name!r} lies beyond a record of {len(self._data)} bytes")
        return field.decode(self._data)

    def __setattr__(self, name, value):
        if name == "position":
            object.__setattr__(self, name, value)
            return
        field = self._layout[name]
        if field.end > len(self._data):
            raise ValueError(f"field {name!r} lies beyond a record of {len(self._data)} bytes")
        self._data[field.offset:field.end] = field.encode(value)

    def __bytes__(self):
        return bytes(self._data)

    def __len__(self):
        return len(self._data)

    def as_dict(self):
        return {f.name: getattr(self, f.name) for f in self._layout.fields if f.end <= len(self._data)}

    def __eq__(self, other):
        if isinstance(other, LayoutRecord):
            return bytes(self) == bytes(other)
        return NotImplemented

    __hash__ = None

    def __repr__(self):
        return f"<record at {self.position} {self.as_dict()!r}>"

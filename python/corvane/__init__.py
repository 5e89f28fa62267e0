"""corvane: the Python interface of corvaneC, through ctypes.

    import corvane
    from corvane import DataType

    people = corvane.Layout(("id", 0, DataType.INTEGER, 4), ("name", 4, DataType.ZSTRING, 16))
    with corvane.Client() as client:
        client.create("people.dat", corvane.FileDefinition(
            people.size, [corvane.Index(people.segment("id"))]))
        with client.open("people.dat", layout=people) as f:
            f.insert(people.new(id=7, name="Ada"))
            for record in f.records(0):
                print(record.id, record.name)

The C library is found through CORVANE_LIBRARY or the dynamic loader.
"""

from .client import Client, Transaction
from .definitions import FileDefinition, Index, IndexInfo, Segment
from .errors import DuplicateKey, EndOfFile, Error, NotFound
from .file import File, Information, Record
from .filters import Condition, Expression
from .layout import Field, Layout, LayoutRecord
from .types import (DATA_BUFFER_SIZE, NO_INDEX, ACSMode, Comparison, DataType, DuplicateMode, LockMode,
                    OpenMode, TransactionMode)
from .values import decode, encode

__version__ = "1.0.0"

__all__ = [
    "ACSMode", "Client", "Comparison", "Condition", "DATA_BUFFER_SIZE", "DataType", "DuplicateKey",
    "DuplicateMode", "EndOfFile", "Error", "Expression", "Field", "File", "FileDefinition", "Index",
    "IndexInfo", "Information", "Layout", "LayoutRecord", "LockMode", "NO_INDEX", "NotFound", "OpenMode",
    "Record", "Segment", "Transaction", "TransactionMode", "decode", "encode",
]

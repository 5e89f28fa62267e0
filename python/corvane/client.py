"""Clients and transactions."""

import itertools
import os
import weakref

from ._library import allocate, library
from .errors import Error, check
from .types import LockMode, OpenMode, TransactionMode

CLIENT_CLOSED = 2007

# Clients made without identifiers get the service agent identifier
# _SERVICE_AGENT and client identifiers 1 to 65,535 in turn, so that each is
# a client of its own to the engine (clients with equal identifiers are one).
_SERVICE_AGENT = 0x5059
_identifiers = itertools.count()


class Client:
    """A client of the engine. Used as a context manager it is closed on
    leaving: its open files are closed, then what the engine keeps for it (a
    transaction, locks, its directory) is reset and the client released."""

    def __init__(self, service_agent=None, client=None):
        if service_agent is None:
            service_agent = _SERVICE_AGENT
        if client is None:
            client = next(_identifiers) % 65535 + 1
        self._handle = allocate("CorvaneClientAllocate", service_agent, client)
        self._files = weakref.WeakSet()

    @property
    def handle(self):
        """The C client (a ctypes.c_void_p)."""
        if self._handle is None:
            raise Error(CLIENT_CLOSED, "client closed")
        return self._handle

    @property
    def identifier(self):
        return library().CorvaneClientGetClientIdentifier(self.handle)

    def close(self):
        """Closes the client's files and releases it; a second close does
        nothing. The first failure to close a file is raised once all were
        tried."""
        if self._handle is None:
            return
        failure = None
        for file in list(self._files):
            try:
                file.close()
            except Error as e:
                failure = failure or e
        lib = library()
        lib.CorvaneClientReset(self._handle)
        lib.CorvaneClientFree(self._handle)
        self._handle = None
        if failure is not None:
            raise failure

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

    def open(self, path, layout=None, mode=OpenMode.NORMAL, owner=None):
        """Opens a file; records read from it are seen through `layout` when
        one is given. Raises Error 12 for a file that is not there."""
        from ctypes import byref, c_void_p

        from .file import File

        handle = c_void_p()
        owner_text = owner.encode() if isinstance(owner, str) else owner
        check(library().CorvaneClientFileOpen(self.handle, byref(handle), os.fsencode(path), owner_text,
                                              int(mode), 0), f"open {path}")
        file = File(self, handle, path, layout)
        self._files.add(file)
        return file

    def create(self, path, definition, overwrite=False):
        """Creates a file from a FileDefinition: the first index with the file,
        the others on it right after (a file whose later indexes fail is
        deleted again). An existing file is refused with Error 59 unless
        overwrite is true."""
        lib = library()
        indexes = definition.indexes
        with definition.attributes() as attributes:
            if indexes:
                with indexes[0].attributes() as first:
                    status = lib.CorvaneClientFileCreate(self.handle, attributes, first, os.fsencode(path),
                                                         0 if overwrite else 1, 0)
            else:
                status = lib.CorvaneClientFileCreate(self.handle, attributes, None, os.fsencode(path),
                                                     0 if overwrite else 1, 0)
        check(status, f"create {path}")
        if len(indexes) < 2:
            return
        try:
            with self.open(path) as file:
                for index in indexes[1:]:
                    file.create_index(index)
        except Error:
            lib.CorvaneClientFileDelete(self.handle, os.fsencode(path))
            raise

    def remove(self, path):
        """Deletes a file (which must not be open)."""
        check(library().CorvaneClientFileDelete(self.handle, os.fsencode(path)), f"delete {path}")

    def rename(self, path, new_path):
        check(library().CorvaneClientFileRename(self.handle, os.fsencode(path), os.fsencode(new_path)),
              f"rename {path}")

    def transaction(self, mode=TransactionMode.EXCLUSIVE, lock=LockMode.NONE):
        """A transaction, begun by `with`: committed when the block ends,
        aborted when an exception leaves it."""
        return Transaction(self, mode, lock)


class Transaction:
    """A client transaction; see Client.transaction. commit() and abort()
    may also end it inside the block."""

    def __init__(self, client, mode, lock):
        self._client, self._mode, self._lock = client, mode, lock
        self.active = False

    def __enter__(self):
        check(library().CorvaneClientTransactionBegin(self._client.handle, int(self._mode), int(self._lock)),
              "begin transaction")
        self.active = True
        return self

    def __exit__(self, exception_type, exception, traceback):
        if not self.active:
            return False
        if exception_type is None:
            self.commit()
        else:
            try:
                self.abort()
            except Error:
                pass  # the exception that left the block says more
        return False

    def commit(self):
        """Ends the transaction; a failed end leaves it active."""
        check(library().CorvaneClientTransactionEnd(self._client.handle), "commit")
        self.active = False

    def abort(self):
        """Undoes the transaction's work."""
        self.active = False
        check(library().CorvaneClientTransactionAbort(self._client.handle), "abort")

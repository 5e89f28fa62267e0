"""Errors: every failure of the C library raises Error with its status code
and the status text; the statuses of normal use have subclasses of their own."""


class Error(Exception):
    """A failed operation. `status` is the C library's status code, `text`
    its text, `context` what was being done."""

    def __init__(self, status, context=""):
        from ._library import status_text

        self.status = status
        self.context = context
        try:
            self.text = status_text(status)
        except OSError:
            self.text = "Unknown"
        super().__init__(status, context)

    def __str__(self):
        prefix = f"{self.context} " if self.context else ""
        return f"{prefix}(status {self.status}): {self.text}"


class NotFound(Error, KeyError):
    """No record has the key (status 4)."""


class DuplicateKey(Error):
    """A unique index already holds the key (status 5)."""


class EndOfFile(Error):
    """No record lies beyond (status 9)."""


_BY_STATUS = {4: NotFound, 5: DuplicateKey, 9: EndOfFile}


def error(status, context=""):
    """The exception for a status."""
    return _BY_STATUS.get(status, Error)(status, context)


def check(status, context=""):
    """Raises the exception of a status other than 0."""
    if status != 0:
        raise error(status, context)

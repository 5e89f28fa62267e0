"""Fixtures of the package's tests: a client, and a file of people with two
indexes in the test's own directory. The C library comes from
CORVANE_LIBRARY (the build's test sets it) or the loader's search."""

import pytest

import corvane
from corvane import DataType

PEOPLE = corvane.Layout(("id", 0, DataType.INTEGER, 4), ("name", 4, DataType.ZSTRING, 16),
                        ("amount", 20, DataType.INTEGER, 4))


@pytest.fixture
def client():
    with corvane.Client() as made:
        yield made


@pytest.fixture
def people(client, tmp_path):
    """The people file, open: index 0 on id (unique, not modifiable), index 1
    on name (duplicates, case-insensitive)."""
    path = tmp_path / "people.dat"
    client.create(path, corvane.FileDefinition(PEOPLE.size, [
        corvane.Index(PEOPLE.segment("id"), modifiable=False),
        corvane.Index(PEOPLE.segment("name"), duplicates=True, case_insensitive=True)]))
    with client.open(path, layout=PEOPLE) as f:
        yield f


def fill(f, count):
    """Ids 1..count, names p01.., amounts 10 * id."""
    for n in range(1, count + 1):
        f.insert(PEOPLE.new(id=n, name=f"p{n:02d}", amount=10 * n))


def ids(records):
    return [r.id for r in records]

"""Files on the embedded engine: keys, reads, writes, errors, transactions."""

import ctypes

import pytest

import corvane
from corvane import Comparison, DataType as T
from conftest import PEOPLE, fill, ids


def test_create_open_rename_and_remove(client, tmp_path):
    path, renamed = tmp_path / "a.dat", tmp_path / "b.dat"
    definition = corvane.FileDefinition(8, [corvane.Index((0, 4, T.INTEGER))])
    client.create(path, definition)
    with pytest.raises(corvane.Error) as exists:
        client.create(path, definition)
    assert exists.value.status == 59
    client.create(path, definition, overwrite=True)
    client.rename(path, renamed)
    with pytest.raises(corvane.Error) as missing:
        client.open(path)
    assert (missing.value.status, missing.value.text) == (12, "File not found")
    with client.open(renamed) as f:
        f.insert(b"\x05\0\0\0abcd")
        assert f.first() == b"\x05\0\0\0abcd"
        assert f.first().position >= 0
    with pytest.raises(corvane.Error) as closed:
        f.first()
    assert closed.value.status == 3
    client.remove(renamed)
    assert not renamed.exists()


def test_clients_are_distinct_and_closing_one_closes_its_files(tmp_path):
    with corvane.Client() as one, corvane.Client() as two:
        assert one.identifier != two.identifier
        one.create(tmp_path / "x.dat", corvane.FileDefinition(4, [corvane.Index((0, 4, T.INTEGER))]))
        f = one.open(tmp_path / "x.dat")
    with pytest.raises(corvane.Error):
        f.first()


def test_explicit_identifiers_and_open_modes(tmp_path):
    path = tmp_path / "modes.dat"
    with corvane.Client(7, 9) as client:
        assert client.identifier == 9
        client.create(path, corvane.FileDefinition(4, [corvane.Index((0, 4, T.INTEGER))]))
        with client.open(path) as writer:
            writer.insert(b"\1\0\0\0")
        with client.open(path, mode=corvane.OpenMode.READ_ONLY) as reader:
            assert reader.find(0, 1) == b"\1\0\0\0"
            # A read-only handle may not write, nor lock what writers need.
            with pytest.raises(corvane.Error) as refused:
                reader.find(0, 1, lock=corvane.LockMode.SINGLE_NO_WAIT)
            assert refused.value.status == 46
            with pytest.raises(corvane.Error):
                reader.insert(b"\2\0\0\0")


def test_keys_are_built_whole_so_no_earlier_key_completes_them(people):
    people.insert(PEOPLE.new(id=1, name="Adaline"))
    people.insert(PEOPLE.new(id=2, name="Ada"))
    assert people.find(1, "Adaline").id == 1
    # The C key buffer still holds "Adaline": a three-byte key is completed
    # from it and finds the wrong record.
    buffer = ctypes.create_string_buffer(PEOPLE.size)
    lib = corvane._library.library()
    assert lib.CorvaneFileRecordRetrieve(people.handle, 1, 1, b"Ada", 3, buffer, PEOPLE.size, 0) == PEOPLE.size
    assert PEOPLE.record(buffer.raw).id == 1
    assert people.find(1, "Ada").id == 2
    assert people.find(1, b"Ada").id == 2, "key bytes are padded too"
    assert people.find(1, "aDA").id == 2, "the index ignores case"
    for index, key, status in [(1, "more than sixteen bytes", 22), (1, b"x" * 17, 22), (0, (1, 2), 2002),
                               (0, "1", 2002), (7, 1, 6)]:
        with pytest.raises(corvane.Error) as refused:
            people.find(index, key)
        assert refused.value.status == status, (index, key)


def test_multi_segment_keys(client, tmp_path):
    layout = corvane.Layout(("name", 0, T.ZSTRING, 8), ("n", 8, T.INTEGER, 4))
    client.create(tmp_path / "m.dat", corvane.FileDefinition(
        12, [corvane.Index(layout.segment("name"), layout.segment("n", descending=True))]))
    with client.open(tmp_path / "m.dat", layout=layout) as f:
        for n in (1, 2, 3):
            f.insert(layout.new(name="same", n=n))
        assert f.find(0, ("same", 2)).n == 2
        assert f.find(0, ("same", 3), Comparison.GREATER).n == 2
        assert [r.n for r in f.records(0)] == [3, 2, 1]
        assert f.definition.indexes[0].segments[1].descending


def test_reads_by_comparison_position_and_ends(people):
    with pytest.raises(corvane.EndOfFile):
        people.first(0)
    for n in (10, 20, 30):
        people.insert(PEOPLE.new(id=n, name=f"n{n}"))
    cases = [(Comparison.EQUAL, 20, 20), (Comparison.GREATER, 20, 30), (Comparison.GREATER_OR_EQUAL, 21, 30),
             (Comparison.LESS, 20, 10), (Comparison.LESS_OR_EQUAL, 20, 20)]
    for comparison, key, found in cases:
        assert people.find(0, key, comparison).id == found
    with pytest.raises(corvane.NotFound) as missing:
        people.find(0, 25)
    assert (missing.value.status, missing.value.text) == (4, "Key value not found")
    assert isinstance(missing.value, KeyError)
    assert "status 4" in str(missing.value)
    with pytest.raises(corvane.EndOfFile):
        people.find(0, 30, Comparison.GREATER)
    with pytest.raises(corvane.Error) as refused:
        people.find(0, 20, Comparison.NOT_EQUAL)
    assert refused.value.status == 2002
    assert people.get(0, 25) is None and people.get(0, 25, "none") == "none"
    assert (people.first(0).id, people.last(0).id, people.last(1).id) == (10, 30, 30)
    assert people.at(people.find(0, 20).position).name == "n20"


def test_insert_gives_the_position_and_the_autoincrement_value(client, tmp_path, people):
    counted = corvane.Layout(("n", 0, T.AUTOINCREMENT, 4), ("text", 4, T.ZSTRING, 4))
    client.create(tmp_path / "c.dat", corvane.FileDefinition(8, [corvane.Index(counted.segment("n"))]))
    with client.open(tmp_path / "c.dat", layout=counted) as f:
        first = counted.new(text="a")
        position = f.insert(first)
        assert (first.n, first.position, f.last_autoincrement) == (1, position, 1)
        raw = bytearray(8)
        f.insert(raw)
        assert raw[:4] == b"\x02\0\0\0"
        f.insert(counted.new(n=40))
        assert f.last_autoincrement == 40
        f.insert(bytes(8))
        assert f.last_autoincrement == 41
        assert f.at(position).text == "a"
    position = people.insert({"id": 1, "name": "Ada"})
    assert people.at(position).name == "Ada"
    with pytest.raises(corvane.DuplicateKey):
        people.insert(PEOPLE.new(id=1, name="Bob"))
    assert len(people) == 1


def test_insert_many_spans_requests_and_stops_at_the_first_refusal(people):
    records = [PEOPLE.new(id=n, name="bulk") for n in range(1, 3001)]  # 72,000 bytes: two requests
    positions = people.insert_many(records)
    assert len(positions) == 3000 and people.at(positions[-1]).id == 3000
    with pytest.raises(corvane.DuplicateKey):
        people.insert_many([PEOPLE.new(id=5000), PEOPLE.new(id=1), PEOPLE.new(id=5001)])
    assert people.get(0, 5000) is not None and people.get(0, 5001) is None
    assert len(people) == 3001


def test_update_and_delete_go_to_their_record_first(people):
    ada = people.at(people.insert(PEOPLE.new(id=1, name="Ada", amount=5)))
    people.insert(PEOPLE.new(id=2, name="Bob"))
    ada.amount, ada.name = 50, "Adele"
    people.update(ada)
    assert people.find(0, 1).amount == 50 and people.find(1, "ADELE").id == 1
    ada.id = 3
    with pytest.raises(corvane.Error) as refused:
        people.update(ada)
    assert refused.value.status == 10
    people.delete(ada)
    assert people.get(0, 1) is None
    people.delete(people.find(0, 2).position)
    assert len(people) == 0


def test_a_transaction_left_by_an_exception_rolls_back(client, people):
    with pytest.raises(RuntimeError):
        with client.transaction():
            people.insert(PEOPLE.new(id=1, name="lost"))
            raise RuntimeError("leaving")
    assert people.get(0, 1) is None
    with client.transaction():
        people.insert(PEOPLE.new(id=2, name="kept"))
    with client.transaction() as transaction:
        people.insert(PEOPLE.new(id=3, name="aborted"))
        transaction.abort()
    assert ids(people.records(0)) == [2]


def test_long_records_are_read_whole(client, tmp_path):
    client.create(tmp_path / "long.dat", corvane.FileDefinition(
        4, [corvane.Index((0, 4, T.INTEGER))], variable_length=True))
    lib = corvane._library.library()
    with client.open(tmp_path / "long.dat") as f:
        for length in (100, 61440, 150000):
            data = length.to_bytes(4, "little") + bytes((i * 7) % 251 for i in range(length - 4))
            position = f.insert(data[:1000])
            if length > 1000:
                f.at(position)
                assert lib.CorvaneFileRecordAppendChunk(f.handle, data[1000:], length - 1000) == 0
            assert f.find(0, length) == data
        assert [len(r) for r in f.records(0)] == [100, 61440, 150000]


def test_information_and_index_changes(people):
    fill(people, 5)
    info = people.information()
    assert (info.record_count, info.record_length, info.index_count) == (5, 24, 2)
    assert [i.number for i in info.indexes] == [0, 1]
    assert info.indexes[1].duplicates and info.indexes[1].case_insensitive
    people.create_index(corvane.Index(PEOPLE.segment("amount"), number=5))
    assert people.find(5, 30).id == 3
    people.drop_index(5)
    with pytest.raises(corvane.Error) as dropped:
        people.find(5, 30)
    assert dropped.value.status == 6

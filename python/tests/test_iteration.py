"""Ranges and bulk retrieval: their ends, filters and other calls made while
they run."""

import pytest

import corvane
from conftest import PEOPLE, fill, ids


def test_ranges_run_from_their_first_key_up_to_their_end(people):
    assert list(people.records(0)) == []
    fill(people, 20)
    assert ids(people.records(0)) == list(range(1, 21))
    assert ids(people) == list(range(1, 21)), "in cursor position order"
    assert ids(people.range(0, 5, 9)) == [5, 6, 7, 8]
    assert ids(people.range(0, 18, 100)) == [18, 19, 20]
    assert ids(people.range(0, stop=3)) == [1, 2]
    assert ids(people.range(0, 17)) == [17, 18, 19, 20]
    assert ids(people.range(0, 7, 7)) == [] and ids(people.range(0, 30, 40)) == []
    assert ids(people.range(1, "P03", "p05")) == [3, 4]
    assert sorted(ids(people.range(0, 1, 21)), reverse=True) == list(range(20, 0, -1))
    with pytest.raises(corvane.Error):
        people.range(-1, 1, 2)


def test_other_calls_during_a_range_do_not_move_it(people):
    fill(people, 8)
    seen = []
    for record in people.range(0, 2, 7):
        seen.append(record.id)
        assert len(seen) < 10, "the range lost its place"
        people.find(0, 8)
        people.insert(PEOPLE.new(id=100 + record.id, name="late"))
        record.amount = 1
        people.update(record)
    assert seen == [2, 3, 4, 5, 6]
    assert people.find(0, 4).amount == 1
    seen = []
    for record in people.range(0, 1, 9):
        seen.append(record.id)
        if record.id % 2:
            people.delete(record)
    assert seen == list(range(1, 9))
    assert ids(people.range(0, 1, 9)) == [2, 4, 6, 8]


def test_scan_pages_through_the_normal_ends(people):
    fill(people, 50)
    assert ids(people.scan(0, page_size=7)) == list(range(1, 51))
    assert ids(people.scan(0, where=PEOPLE.id > 20, max_rejects=1, page_size=4)) == list(range(21, 51))
    assert ids(people.scan(0, where=PEOPLE.name.like("p_1"), max_rejects=2)) == [1, 11, 21, 31, 41]
    assert ids(people.scan(0, id__gt=48, max_rejects=3)) == [49, 50]
    assert ids(people.scan(0, id__gt=60, max_rejects=3)) == []
    assert ids(people.scan(1, start="p45")) == list(range(45, 51))
    assert ids(people.scan(1, start="q")) == []


def test_scan_filters_fields_and_directions(people):
    fill(people, 30)
    assert ids(people.scan(0, id__ge=4, id__le=6)) == [4, 5, 6]
    either = (PEOPLE.id >= 4) & (PEOPLE.id <= 5) | (PEOPLE.id == 20)
    assert ids(people.scan(0, where=either)) == [4, 5, 20]
    spread = (PEOPLE.id <= 2) & ((PEOPLE.amount == 10) | (PEOPLE.amount == 20))
    assert ids(people.scan(0, where=spread)) == [1, 2]
    assert ids(people.scan(0, start=3, reverse=True)) == [3, 2, 1]
    assert ids(people.scan(1, reverse=True, page_size=4, id__gt=25)) == [30, 29, 28, 27, 26]
    assert ids(people.scan(where=(PEOPLE.name == "P07").nocase())) == [7]
    assert ids(people.scan(name="P07")) == []
    people.insert(PEOPLE.new(id=31, name="same", amount=31))
    assert ids(people.scan(where=PEOPLE.id == PEOPLE.amount)) == [31]
    returned = list(people.scan(0, start=29, fields=["name", "id"]))
    assert [(r.name, r.id) for r in returned] == [("p29", 29), ("p30", 30), ("same", 31)]
    assert people.at(returned[2].position).amount == 31
    raw = list(people.scan(0, start=31, fields=[(0, 4)]))
    assert raw == [b"\x1f\0\0\0"] and raw[0].position == returned[2].position
    with pytest.raises(corvane.Error) as missing:
        list(people.scan(3))
    assert missing.value.status == 6
    with pytest.raises(KeyError):
        people.scan(nickname__like="x")
    with pytest.raises(corvane.Error) as many:
        people.scan(where=(PEOPLE.id == 1) & (PEOPLE.id == 2) & (PEOPLE.id == 3) & (PEOPLE.id == 4)
                    & ((PEOPLE.amount == 1) | (PEOPLE.amount == 2) | (PEOPLE.amount == 3) | (PEOPLE.amount == 4)))
    assert many.value.status == 101


def test_other_calls_between_scan_pages_do_not_move_it(people):
    fill(people, 12)
    seen = []
    for record in people.scan(0, page_size=2, id__ne=5, max_rejects=1):
        seen.append(record.id)
        people.last(0)
        people.find(1, "p01")
    assert seen == [1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12]
    pages = people.scan(0, page_size=2)
    assert next(pages).id == 1
    pages.close()  # an abandoned scan releases its C objects

"""The word list in a case-insensitive index, against Python's own sort."""

import pathlib

import pytest

import corvane
from corvane import DataType as T

WORDS = pathlib.Path("/usr/share/dict/words")
LAYOUT = corvane.Layout(("word", 0, T.ZSTRING, 32))


def folded(word):
    """The index's order: bytes compared with the letters a-z as A-Z."""
    return word.encode().upper()


@pytest.mark.skipif(not WORDS.exists(), reason="the word list (Debian wamerican) is not installed")
def test_a_case_insensitive_range_matches_pythons_sort(client, tmp_path):
    words = WORDS.read_text(encoding="utf-8").split()
    assert len(words) > 50000
    client.create(tmp_path / "words.dat", corvane.FileDefinition(
        LAYOUT.size, [corvane.Index(LAYOUT.segment("word"), duplicates=True, case_insensitive=True)]))
    with client.open(tmp_path / "words.dat", layout=LAYOUT) as f:
        f.insert_many(LAYOUT.pack(word=w) for w in words)
        assert len(f) == len(words)
        expected = sorted(words, key=folded)  # stable: equal keys keep insertion order, as the index does
        assert [r.word for r in f.records(0)] == expected
        start, stop = "ca", "CHE"
        inside = [w for w in expected if folded(start) <= folded(w) < folded(stop)]
        assert len(inside) > 1000
        assert [r.word for r in f.range(0, start, stop)] == inside
        assert [r.word for r in f.scan(0, start="zz")] == [w for w in expected if folded(w) >= b"ZZ"]

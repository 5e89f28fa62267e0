"""Checks that the header names every status code the library has a text for.

    python3 check_status_names.py HEADER LIBRARY

Each CORVANE_STATUS_ constant of HEADER must have a text of its own in the
library (CorvaneStatusCodeToString gives something other than "Unknown"),
and every code from -1 to 70,000 that has a text must have a constant.
"""
import ctypes
import re
import sys


def main():
    header, library = sys.argv[1], sys.argv[2]
    text = open(header, encoding="utf-8").read()
    named = {}
    for name, value in re.findall(r"\b(CORVANE_STATUS_\w+)\s*=\s*(-?\d+)", text):
        named.setdefault(int(value), []).append(name)
    corvane = ctypes.CDLL(library)
    to_string = corvane.CorvaneStatusCodeToString
    to_string.restype = ctypes.c_char_p
    to_string.argtypes = [ctypes.c_int32]
    faults = []
    for value, names in sorted(named.items()):
        if len(names) > 1:
            faults.append(f"{value}: named {', '.join(names)}")
        if to_string(value) == b"Unknown":
            faults.append(f"{names[0]} = {value}: the library has no text for it")
    with_text = [value for value in range(-1, 70001) if to_string(value) != b"Unknown"]
    for value in with_text:
        if value not in named:
            faults.append(f"{value} ({to_string(value).decode()}): no CORVANE_STATUS_ name")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(named)} status codes named, each with its text")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Checks that the README's code is the example programs' code.

    python3 check_readme_examples.py README ROOT

Every fenced block of C, C++ or Python in README must follow a marker line
`<!-- example: PATH -->` naming a file under ROOT, and hold exactly that
file's text. So no README example differs from the programs the build
compiles and the tests run.
"""
import re
import sys

BLOCK = re.compile(r"^```(\w*)\n(.*?)^```$", re.S | re.M)
MARKER = re.compile(r"<!-- example: (\S+) -->\s*$")
CODE = {"c", "cpp", "python"}


def main():
    readme, root = sys.argv[1], sys.argv[2]
    text = open(readme, encoding="utf-8").read()
    faults = []
    shown = 0
    for block in BLOCK.finditer(text):
        if block.group(1) not in CODE:
            continue
        line = text.count("\n", 0, block.start()) + 1
        before = text[:block.start()].rstrip("\n").rsplit("\n", 1)[-1]
        marker = MARKER.search(before)
        if marker is None:
            faults.append(f"{readme}:{line}: a {block.group(1)} block without an example marker")
            continue
        path = f"{root}/{marker.group(1)}"
        try:
            source = open(path, encoding="utf-8").read()
        except OSError as error:
            faults.append(f"{readme}:{line}: {error}")
            continue
        if block.group(2) != source:
            faults.append(f"{readme}:{line}: the block differs from {marker.group(1)}")
        shown += 1
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{shown} README examples are their files")
    return 0


if __name__ == "__main__":
    sys.exit(main())

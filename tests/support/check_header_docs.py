"""Checks that a header documents every exported function and status code.

    python3 check_header_docs.py HEADER FUNCTIONS

FUNCTIONS lists the exported functions, one a line. Each must be declared
once in HEADER, right after a /** ... */ comment that has a @brief, a @param
for each of its parameters (and none for a parameter it lacks) and a
@return. Every CORVANE_STATUS_ constant must follow a /** ... */ comment of
its own. Each fault is printed on a line of its own; the exit status is 1
when there is any.
"""
import re
import sys

COMMENT = re.compile(r"/\*\*(?!<)(.*?)\*/", re.S)
DECLARATION = re.compile(r"CORVANE_API\s+[^;()]*?\b(Corvane\w+)\s*\(([^)]*)\)\s*;", re.S)
STATUS = re.compile(r"\b(CORVANE_STATUS_\w+)\s*=\s*-?\d+")


def parameter_names(parameters):
    names = []
    for parameter in parameters.split(","):
        parameter = parameter.strip()
        if parameter and parameter != "void":
            names.append(re.findall(r"\w+", parameter)[-1])
    return names


def preceding_comment(text, start):
    """The /** */ comment that ends right before `start` (only blanks between), or None."""
    before = text[:start].rstrip()
    if not before.endswith("*/"):
        return None
    opening = before.rfind("/**")
    if opening < 0 or before[opening:].startswith("/**<"):
        return None
    return before[opening + 3:-2]


def check(header, functions):
    text = open(header, encoding="utf-8").read()
    faults = []
    declared = {}
    for match in DECLARATION.finditer(text):
        declared.setdefault(match.group(1), []).append(match)
    for name in functions:
        matches = declared.get(name, [])
        if len(matches) != 1:
            faults.append(f"{name}: declared {len(matches)} times")
            continue
        match = matches[0]
        comment = preceding_comment(text, match.start())
        if comment is None:
            faults.append(f"{name}: no documentation comment")
            continue
        if "@brief" not in comment:
            faults.append(f"{name}: no @brief")
        if not re.search(r"@returns?\b", comment):
            faults.append(f"{name}: no @return")
        documented = re.findall(r"@param(?:\[[a-z, ]+\])?\s+(\w+)", comment)
        wanted = parameter_names(match.group(2))
        for parameter in wanted:
            if parameter not in documented:
                faults.append(f"{name}: parameter {parameter} not documented")
        for parameter in documented:
            if parameter not in wanted:
                faults.append(f"{name}: @param {parameter} is no parameter")
    for match in STATUS.finditer(text):
        if preceding_comment(text, match.start()) is None:
            faults.append(f"{match.group(1)}: no documentation comment")
    return faults


def main():
    header, listing = sys.argv[1], sys.argv[2]
    functions = [line.strip() for line in open(listing, encoding="utf-8") if line.strip()]
    faults = check(header, functions)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(functions)} functions documented")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Filters of a bulk retrieval, written as expressions over a layout's fields:

    (people.age >= 18) & people.name.like("A%") | (people.id == 7)

A condition compares a field with a constant (written in the field's type,
see values.py), with another field of the same record, or with a like pattern
('%' any run of bytes, '_' any one byte). `&` joins conditions that must all
hold, `|` alternatives; the engine takes an or of and-groups, so an
expression is spread out into that form (at most 16 conditions in all).
"""

from .types import Comparison

_SUFFIXES = {
    "eq": Comparison.EQUAL, "ne": Comparison.NOT_EQUAL, "lt": Comparison.LESS,
    "le": Comparison.LESS_OR_EQUAL, "gt": Comparison.GREATER, "ge": Comparison.GREATER_OR_EQUAL,
    "like": Comparison.LIKE, "not_like": Comparison.NOT_LIKE,
}


class Expression:
    """Conditions in or-of-and form: a tuple of groups, each a tuple of
    conditions that must all hold."""

    def __init__(self, groups):
        self.groups = tuple(tuple(group) for group in groups)

    def __and__(self, other):
        other = _expression(other)
        return Expression(a + b for a in self.groups for b in other.groups)

    def __or__(self, other):
        return Expression(self.groups + _expression(other).groups)

    def __bool__(self):
        raise TypeError("a filter has no truth value: join conditions with & and |, not and/or")

    def __repr__(self):
        return " | ".join("(" + " & ".join(map(repr, group)) + ")" for group in self.groups)


class Condition(Expression):
    """One comparison of a field; see the module's text."""

    def __init__(self, field, comparison, operand, case_insensitive=False):
        self.field = field
        self.comparison = Comparison(comparison)
        self.operand = operand
        self.case_insensitive = case_insensitive
        super().__init__([[self]])

    def nocase(self):
        """The same condition, comparing texts without regard to the case of
        the letters a-z."""
        return Condition(self.field, self.comparison, self.operand, True)

    def __repr__(self):
        operand = self.operand.name if hasattr(self.operand, "offset") else repr(self.operand)
        return f"{self.field.name} {self.comparison.name} {operand}"


def _expression(value):
    if not isinstance(value, Expression):
        raise TypeError(f"not a filter: {value!r}")
    return value


def from_keywords(layout, keywords):
    """Conditions from keyword arguments: name=value for equality, or
    name__suffix=value with a suffix of _SUFFIXES (name__gt=10)."""
    conditions = []
    for key, value in keywords.items():
        name, _, suffix = key.partition("__")
        if suffix and suffix not in _SUFFIXES:
            raise TypeError(f"unknown comparison {suffix!r} in {key!r}")
        conditions.append(Condition(layout[name], _SUFFIXES[suffix or "eq"], value))
    return conditions


def combine(where, conditions):
    """The groups of `where` (an Expression or None) with `conditions` all
    added to each group."""
    expression = _expression(where) if where is not None else None
    for condition in conditions:
        expression = condition if expression is None else expression & condition
    return expression.groups if expression is not None else ()

# The Python interface in short: create a file, fill it, read it in key order.
import corvane
from corvane import DataType

people = corvane.Layout(("id", 0, DataType.INTEGER, 4), ("name", 4, DataType.ZSTRING, 16))
with corvane.Client() as client:
    client.create("people.dat", corvane.FileDefinition(
        people.size, [corvane.Index(people.segment("name"), duplicates=True)]), overwrite=True)
    with client.open("people.dat", layout=people) as f:
        for n, name in enumerate(["Grace", "Ada", "Linus"], 1):
            f.insert(people.new(id=n, name=name))
        for person in f.records(0):
            print(person.id, person.name)

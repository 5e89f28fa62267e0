// The C++ interface in short: create a file, fill it, read it in key order.
#include <corvane.hpp>
#include <iostream>

int main() {
  using namespace corvane;
  const Field id{0, 4, DataType::Integer}, name{4, 16, DataType::ZString};
  Client client;
  client.create("people.dat", FileDefinition{}.recordLength(20).index(IndexDefinition{}.segment(name).duplicates()),
                CreateMode::Overwrite);
  File file = client.open("people.dat");
  const char* names[] = {"Grace", "Ada", "Linus"};
  for (int n = 0; n < 3; ++n) file.insert(Record(20).set(id, n + 1).set(name, names[n]));
  for (const Record& person : file.records(0)) std::cout << person.integer(id) << ' ' << person.text(name) << '\n';
}

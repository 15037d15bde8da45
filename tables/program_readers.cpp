#include "program_readers.h"

#include <cstdio>
#include <string>
#include <vector>

#include "table_input.h"

namespace tables {

namespace {

// Opens `name` and reads it with `read`, as a run does; false after any message.
template <class Read>
bool read_file(const char* name, Read read) {
  FILE* in = open_table(name);
  if (!in) return false;
  const bool ok = read(in);
  std::fclose(in);
  return ok;
}

}  // namespace

TableCheck check_table(const ProgramReaders& readers, const std::string& name) {
  // Each table goes into a scratch store of the shape the program's own store has, so
  // that the reader keeps its index checks; nothing is echoed (a check writes nothing).
  for (EmwidthReader reader : readers.emwidth) {
    if (name != reader.name) continue;
    reader.echo = false;
    std::vector<double> trans((size_t)reader.n_exc * reader.n_spin * kSlots);
    EmwidthRead read;
    return read_file(reader.name,
                     [&](FILE* in) { return read_emwidth_table(reader, in, trans.data(), &read); })
               ? TableCheck::reads
               : TableCheck::fails;
  }
  for (ActionReader reader : readers.action) {
    if (name != reader.name) continue;
    reader.echo_values = reader.echo_cells = false;
    std::vector<double> action((size_t)reader.n_exc * reader.n_spin);
    ActionRead read;
    return read_file(reader.name,
                     [&](FILE* in) { return read_action_table(reader, in, action.data(), &read); })
               ? TableCheck::reads
               : TableCheck::fails;
  }
  for (const GoeReader& reader : readers.goe) {
    if (name != reader.name) continue;
    std::vector<double> matrix((size_t)reader.n_rows * reader.n_cols);
    std::vector<int> row_length(reader.n_rows);
    GoeMesh mesh;
    GoeRead read;
    read.row_length = row_length.data();
    return read_file(
               reader.name,
               [&](FILE* in) { return read_goe_table(reader, in, matrix.data(), &mesh, &read); })
               ? TableCheck::reads
               : TableCheck::fails;
  }
  return TableCheck::not_an_input;
}

std::vector<std::string> table_names(const ProgramReaders& readers) {
  std::vector<std::string> names;
  for (const EmwidthReader& r : readers.emwidth) names.push_back(r.name);
  for (const ActionReader& r : readers.action) names.push_back(r.name);
  for (const GoeReader& r : readers.goe) names.push_back(r.name);
  return names;
}

}  // namespace tables

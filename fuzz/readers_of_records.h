// The readers every program of the suite configures (readers_of of each subsystem's
// records), for the fuzz targets: each target drives its reader on every store shape and
// scale a program reads the table with, taken from the records, each distinct
// configuration once. (Both subsystems name their record header programs.h: included by
// path.)
#pragma once
#include <tuple>
#include <vector>

#include "../decayout/programs.h"
#include "../spin_shift/programs.h"
#include "program_readers.h"

namespace fuzz {

inline std::vector<tables::ProgramReaders> every_program_readers() {
  std::vector<tables::ProgramReaders> all;
  for (const decayout::Program& p : decayout::all_programs())
    all.push_back(decayout::readers_of(p));
  for (const spin_shift::ConverterConfig* r : spin_shift::all_programs())
    all.push_back(spin_shift::readers_of(*r));
  return all;
}

// Each reader of `pick` (a member of ProgramReaders) once per distinct `key`.
template <class Reader, class Key>
std::vector<Reader> distinct_readers(std::vector<Reader> tables::ProgramReaders::*pick, Key key) {
  std::vector<Reader> readers;
  for (const tables::ProgramReaders& p : every_program_readers())
    for (const Reader& r : p.*pick) {
      bool seen = false;
      for (const Reader& s : readers) seen = seen || key(s) == key(r);
      if (!seen) readers.push_back(r);
    }
  return readers;
}

}  // namespace fuzz

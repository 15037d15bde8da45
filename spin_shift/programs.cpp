// The record of spin_shift_tb151: the four 151Tb action tables rewritten onto
// half-integer spins. Configurations a and c keep the odd old spins (new spins
// 1.5 .. 55.5), b and d the even ones (0.5 .. 54.5).
#include "programs.h"

namespace spin_shift {

namespace {

// Old tables: excitation row floor(10 E) (100-keV steps); a line outside the
// 1000 x 1000 store ends the program with a message naming the table.
constexpr tables::ActionReader old_table(const char* name) {
  return {name, 10.0, kOldExc, kOldSpin, false, false, tables::OutOfRange::fail};
}

}  // namespace

const ConverterConfig kSpinShiftTb151 = {
    {"spin_shift_tb151",
     "Rewrites the four 151Tb action tables from spin index I - 10.5 onto half-integer spins.",
     "  tb151a_action.act .. tb151d_action.act   action tables, spin index I - 10.5\n",
     "  new_151tb_a.act .. new_151tb_d.act       the same actions at half-integer spins\n",
     nullptr},
    {
        // a: low spins printed with two decimals ("1.50"); every line traced.
        {old_table("tb151a_action.act"), "new_151tb_a.act", "%f  %4.2f  %f \n", "%f  %f  %f \n",
         true},
        // b: every line after a high-spin line starts with a blank, and so does the end
        // of the file.
        {old_table("tb151b_action.act"), "new_151tb_b.act", "%f  %f  %f \n", "%f  %f  %f \n ",
         false},
        // c: every line after a low-spin line starts with a blank.
        {old_table("tb151c_action.act"), "new_151tb_c.act", "%f  %f  %f \n ", "%f  %f  %f \n",
         false},
        {old_table("tb151d_action.act"), "new_151tb_d.act", "%f  %f  %f \n", "%f  %f  %f \n",
         false},
    },
    {
        {1, 3, 0, 54},  // b and d: even j, new spins 0.5 .. 54.5
        {0, 2, 1, 55},  // a and c: odd j, new spins 1.5 .. 55.5
    },
    50,  // rows 0.0 .. 5.0 MeV
};

const std::array<const ConverterConfig*, 1>& all_programs() {
  static const std::array<const ConverterConfig*, 1> list = {&kSpinShiftTb151};
  return list;
}

tables::ProgramReaders readers_of(const ConverterConfig& record) {
  tables::ProgramReaders readers;
  for (const NewTable& table : record.tables) readers.action.push_back(table.old_table);
  return readers;
}

const ConverterConfig* find_program(std::string_view name) {
  const auto* found = common::find_record(
      all_programs(), name, [](const ConverterConfig* r) -> const auto& { return r->help; });
  return found ? *found : nullptr;
}

}  // namespace spin_shift

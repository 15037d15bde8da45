// Small inputs of decayout_pb196a for end-to-end runs: two spins (0 and 1) of 26
// energies with Gamma_N = Gamma_S = rho_ND = rho_SD = 1, action 0 at spin 0, and a GOE
// table with ff mesh -5 .. -1 step 1 (five rows, each header giving its x, as goe_pout
// writes them) and sf mesh -3.5 .. 1.5 step 0.5, every value -1. Every cell of the run
// lies at x = log10((0.5/pi)/2) = -1.099210, y = 0: row 3 (x = -2), column 7 (0-based),
// on line 2 + 3 x 4 + 3 = 17 of the table (its value 8 of 11: the third on that line).
#pragma once
#include <cstdio>
#include <string>

#include "run_program.h"

namespace {

inline std::string emwidth_table() {
  std::string t;
  char line[256];
  for (int s = 1; s >= 0; --s)
    for (int e = 0; e <= 5000; e += 200) {
      std::snprintf(line, sizeof line, " %f  %d  %12.10f  %12.10f  %12.10f  %f  %s  %f\n",
                    (double)s, e, 0.25, 0.75, 1.0, 1.0, "1.000000", 1.0);
      t += line;
    }
  return t;
}

// Five rows headed by their own x, as goe_pout writes them; every value -1 but the one
// at (row, col), 0-based, which is `value` (a field with its leading blank).
inline std::string goe_table(const std::string& value = " -1.00000", int row = 3, int col = 7) {
  std::string t = "  -5.00000 -1.00000  1.00000\n  -3.50000  1.50000  0.50000\n";
  const char* headers[] = {"-5.00000", "-4.00000", "-3.00000", "-2.00000", "-1.00000"};
  for (int r = 0; r < 5; ++r) {
    t += std::string("     ") + headers[r] + "  0.10000E-04\n";
    for (int c = 0; c < 11; ++c)
      t += (r == row && c == col ? value : " -1.00000") + (c % 5 == 4 || c == 10 ? "\n" : "");
  }
  return t;
}

// Writes the inputs into `box`, the GOE table `goe` named by GOE_TABLE_PATH.
inline void write_pb196a_inputs(testing_support::Sandbox& box,
                                const std::string& goe = goe_table()) {
  box.write("pb196_confa_EMwidth", emwidth_table());
  box.write("../pb196a_action.act", "0.0  0  0.0\n");
  box.write("../p.out", goe);
  box.set_env("GOE_TABLE_PATH", box.root() + "/p.out");
}

}  // namespace

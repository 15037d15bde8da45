// Decay-out curve: one cut through the GOE table at fixed sf (the log10 of the SD E2
// width over the total ND width), written against ff (log10 of the tunnelling width in
// units of the ND level spacing) for plotting.
#pragma once

#include "action_table.h"
#include "cell_report.h"
#include "command_line.h"
#include "emwidth_table.h"
#include "goe_table.h"

namespace decayout {

// Store shapes of the curve program: trans[1000][1000][6], action_a[1000][1000],
// matrix[1000][1000] (ff rows x sf columns).
constexpr int kCurveExc = 1000, kCurveSpin = 1000;
constexpr int kCurveRows = 1000, kCurveCols = 1000;

struct CurveConfig {
  common::ProgramHelp help;  // the program's name (help.name) and what --help prints
  // The EMwidth and action tables are loaded and validated only: nothing computed or
  // written depends on their values. Their shapes must not exceed the stores above.
  tables::EmwidthReader emwidth;
  tables::ActionReader action;
  tables::GoeReader goe;
  const char* curve_file;  // two columns: ff and the stored log10 of the mean decay-out probability
  double sf_min, sf_max;   // a column is cut when sf_min < sf < sf_max (both strict)
};

// Loads the three tables, prints the mesh line and every column's sf, and writes one
// block of kCurveRows lines per selected column. Returns the exit status: 0, or 1 after
// the message of an input or output failure (an earlier curve file is then kept). A
// curve without any block says so on standard error.
//
// The cells this program evaluates are the GOE mesh cells of its curve: the rows of a
// selected column that the table holds (the rows past them print 0 and are no cells).
// Each goes to the cell file of `request` with x = ff, y = sf, its mesh cell and
// pout = 10^entry (nothing by spin and excitation energy: those fields stay empty);
// `summary` receives their counts.
int run_curve(const CurveConfig& cfg, const RunRequest& request, Summary* summary);

}  // namespace decayout

"""sd_study: a whole decay-out study from one config file (the package behind the command).

  config          the config file read and checked against its schema (keys, types, ranges)
  chain           the chain of every configuration as data: inputs, program, outputs, hand-over
  deck            goe_pout's deck format (the same rules as its reader)
  programs        what the programs say of themselves: --capabilities, --list-engines
  summaries       what a program's run decided and counted: its --summary document
  checks          the checks before the chain: programs, engine options, inputs (--check)
  cache           GOE tables computed before, trusted and checked file by file before use
  run             the run directory, the programs run one by one, signals, the manifest
  steps           the chain's steps in order: goe_step (GOE tables), evaluator_step (the rest)
  children        programs the tool starts end with it
  temporaries     what a killed run or store left, removed by the next run
  plots           the gnuplot plots of a run (strings to gnuplot through gnuplot_string)
  cli             the command line and the one-line error messages
"""

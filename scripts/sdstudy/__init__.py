"""sd_study: a whole decay-out study from one config file (the package behind the command).

  config   the config file read and checked against its schema (keys, types, ranges)
  chain    the chain of every configuration as data: inputs, program, outputs, hand-over
  deck     goe_pout's deck format (the same rules as its reader)
  cache    GOE tables computed before, checked file by file before they are used
  steps    the run directory, the programs run one by one, the manifest
  plots    the gnuplot plots of a run
  cli      the command line and the one-line error messages
"""

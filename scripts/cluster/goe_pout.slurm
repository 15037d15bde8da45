#!/bin/bash
# Sample Slurm batch script: goe_pout over several nodes with Open MPI.
#   sbatch scripts/cluster/goe_pout.slurm my.deck
#   (installed: sbatch <prefix>/share/sd_decayout/cluster/goe_pout.slurm my.deck)
# Run it from the directory that should receive fort.13, fort.14 (and fort.12).
# One rank per node, OpenMP threads on the node's cores: the realisations of a group
# (at most 1000) are shared among all ranks x threads, so more than about 1000 cores
# in all do not help.
#SBATCH --job-name=goe_pout
#SBATCH --nodes=4
#SBATCH --ntasks-per-node=1
#SBATCH --cpus-per-task=32
#SBATCH --time=12:00:00
#SBATCH --output=goe_pout.%j.log

set -euo pipefail
deck=${1:?usage: sbatch goe_pout.slurm <deck file>}
# The program built with MPI (cmake -DGOE_MPI=ON): GOE_POUT when set, else goe_pout on
# PATH (an installed suite, e.g. after "module load sd_decayout"), else a build tree in
# the home directory; adjust to where it lives.
program=${GOE_POUT:-$(command -v goe_pout || echo "$HOME/sd_decayout/build/bin/goe_pout")}

export OMP_NUM_THREADS=${SLURM_CPUS_PER_TASK:-1}
cd "$SLURM_SUBMIT_DIR"
# Open MPI's mpirun takes the node list from Slurm and gives the deck to rank 0 alone.
# With Slurm's own launcher instead: srun --mpi=pmix "$program" < "$deck"
mpirun --map-by ppr:1:node:pe="$OMP_NUM_THREADS" "$program" < "$deck"

// The fast engine's random Hamiltonian: the stream of hamiltonian.h held as an exact
// integer state (so any realisation's start can be reached by jumping ahead), and
// setmat writing its matrix into the fast working block.
#pragma once
#include <cstdint>

#include "hamiltonian.h"

namespace goe {

// Generator state as an integer: dseed is always an integer below 2^31 - 1.
inline uint32_t seed_state(double seed) { return (uint32_t)seed; }

// One step of the generator: state * 16807 mod (2^31 - 1), exact in 64 bits; the same
// residue as fmod in double, since the product is below 2^46.
inline uint32_t next_state(uint32_t state) {
  return (uint32_t)((uint64_t)state * 16807u % 2147483647u);
}
// The deviate of a state: state/(2^31 + 63) in double, rounded to float.
inline float deviate(uint32_t state) { return (float)((double)state / 2147483711.0); }

// The state after `draws` more draws: state * 16807^draws mod (2^31 - 1).
uint32_t jump_state(uint32_t state, uint64_t draws);

// setmat(n, hmat, v, d) of hamiltonian.h with the switches `c`, drawing from *state
// and writing the full symmetric block into w (column-major, leading dimension ld).
// Leaves *state where the reference leaves dseed.
void fast_setmat(int n, float* w, int ld, float v, float d, const Contr& c, uint32_t* state);

}  // namespace goe

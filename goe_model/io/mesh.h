// Mesh counts of the two scans of goe_pout, the values of an outer point, and the check
// that a deck's meshes make sense before anything is computed or written.
#pragma once
#include <string>

#include "deck.h"

namespace goe {

// Points of a counted loop over low, low + step, ...: the integer part of
// ((high + 1e-6) - low + step)/step, evaluated in double (the margin is the float
// 1e-6), 0 when that is 0 or below; saturates at the largest int.
int mesh_count(float low, float high, float step);

// The largest point of a mesh as a scan walks it: low, low + step, ... accumulated in
// float over mesh_count(low, high, step) points (the walk of check_meshes). The mesh must
// have passed check_meshes.
float highest_mesh_point(float low, float high, float step);

// The start-up check of the inner mesh: integer part of (high - low)/step + 1.5,
// in double; saturates at the largest int, 0 or below when the mesh is empty.
int mesh_check(float low, float high, float step);

// An outer point x = log10(Gdown/D): G = 10^x (in double, rounded to float) and the
// coupling scale V = sqrt(G D/(2 pi)) with D = 1 and 2 pi formed as pi + pi from the
// float pi = 4 atan(1), rounded to float: the values the scan computes.
struct OuterPoint {
  float g, v;
};
OuterPoint outer_point(float x);

// The meshes of a deck as the scans will walk them (x = x + step in float, n points by
// mesh_count). False, with a one-line reason in *error, when
//   - a mesh has no points (low beyond high in the direction of the step);
//   - its count does not fit an int;
//   - a step leaves the variable unchanged in float (the points would repeat one value:
//     rows of identical values, for ever);
//   - an outer point has G or V beyond single precision (x above 38.53: the solver
//     would meet infinite couplings and never converge).
// The inner limit of NMESH points is the driver's own check, made before this one.
bool check_meshes(const Deck& deck, std::string* error);

}  // namespace goe

// Mesh counts of the two scans of goe_pout.
#pragma once

namespace goe {

// Points of a counted loop over low, low + step, ...: the integer part of
// ((high + 1e-6) - low + step)/step, evaluated in double (the margin is the float
// 1e-6), 0 when that is 0 or below; saturates at the largest int.
int mesh_count(float low, float high, float step);

// The start-up check of the inner mesh: integer part of (high - low)/step + 1.5,
// in double; saturates at the largest int, 0 or below when the mesh is empty.
int mesh_check(float low, float high, float step);

}  // namespace goe

// goe_pout with the straightforward engine: the reference that the fast program's
// files are compared with, byte for byte, and timed against.
#include <cstdio>

#include "goe_pout.h"

int main() { return goe::goe_pout_main(stdin, *goe::find_engine_kind("reference")); }

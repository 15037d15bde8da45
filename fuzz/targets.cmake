# The fuzz targets: one per input parser, with the core library whose reader it drives.
# Included by fuzz/CMakeLists.txt (libFuzzer builds) and tests/bad_inputs (replay of the
# kept inputs in the ordinary and sanitizer builds).
set(FUZZ_TARGETS minima_table emwidth_table action_table goe_table goe_deck orders_table)
set(FUZZ_LIB_minima_table emwidth_core)
# The table readers as the programs' records configure them (readers_of).
set(FUZZ_LIB_emwidth_table decayout_core spin_shift_core)
set(FUZZ_LIB_action_table decayout_core spin_shift_core)
set(FUZZ_LIB_goe_table decayout_core spin_shift_core)
# The deck reader and what goe_pout derives from a deck before its first realisation:
# goe_model's I/O layer.
set(FUZZ_LIB_goe_deck goe_io)
# The orders file reader, held against rows of its own: tables/ alone.
set(FUZZ_LIB_orders_table tables)
# Subsystems each target needs besides tables/.
set(FUZZ_SUB_minima_table emwidth)
set(FUZZ_SUB_emwidth_table decayout spin_shift)
set(FUZZ_SUB_action_table decayout spin_shift)
set(FUZZ_SUB_goe_table decayout spin_shift)
set(FUZZ_SUB_goe_deck goe_model)
set(FUZZ_DIR ${CMAKE_SOURCE_DIR}/fuzz)

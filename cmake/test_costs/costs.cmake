# Seconds each test took with `ctest -j2` in the ordinary build or, where longer, in the
# sanitizer build, on a machine shared with other builds (only their order matters): the
# longest first. Tests a build does not have are passed over.
set_tests_properties(study_tool PROPERTIES COST 187)
set_tests_properties(SameTables.ExactAndEnsembleAgreeAtOrder201 PROPERTIES COST 88)
set_tests_properties(install_prefix PROPERTIES COST 81)
set_tests_properties(SameEnsemble.SamplerAgreesWithDenseModelMatrix PROPERTIES COST 64)
set_tests_properties(SameEnsemble.RejectsWrongEnsembles PROPERTIES COST 63)
set_tests_properties(SameTables.ExactAndEnsembleAgreeAtOrder51 PROPERTIES COST 53)
set_tests_properties(avx512.Order1000/FastSolver.SameEigenvaluesAndSdRow/goe_1000
                     PROPERTIES COST 27)
set_tests_properties(Kinds/FastSolver.SameEigenvaluesAndSdRow/goe_201 PROPERTIES COST 20)
set_tests_properties(generic.Order1000/FastSolver.SameEigenvaluesAndSdRow/goe_1000
                     PROPERTIES COST 17)
set_tests_properties(UnbiasedMode.MeetsItsTargetAgainstFourTimesTheOrder PROPERTIES COST 17)
set_tests_properties(Decks/FastVersusReference.SameFilesForEveryThreadCount/nn_201
                     PROPERTIES COST 17)
set_tests_properties(avx2.Order1000/FastSolver.SameEigenvaluesAndSdRow/goe_1000
                     PROPERTIES COST 15)
set_tests_properties(BadInputBase.WellFormedInputsRunClean PROPERTIES COST 15)
set_tests_properties(study_tool_unit PROPERTIES COST 13)
set_tests_properties(SameTables.RejectsGammaDownOffByFivePercent PROPERTIES COST 13)
set_tests_properties(chain_quick PROPERTIES COST 12)
set_tests_properties(Order1000/FastSolver.SameEigenvaluesAndSdRow/goe_1000 PROPERTIES COST 12)

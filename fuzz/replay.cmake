# Runs a fuzz target once over its seed corpus and its committed regression inputs:
#   cmake -DFUZZER=<target> -DSEEDS=<folder> -DREGRESSIONS=<folder> -P replay.cmake
# Fails when the seed corpus is missing (the build makes it) or any input fails.
if(NOT IS_DIRECTORY "${SEEDS}")
  message(FATAL_ERROR "no seed corpus ${SEEDS}: build the target qz_fuzz_seed_corpora")
endif()
file(GLOB inputs "${SEEDS}/*" "${REGRESSIONS}/*")
execute_process(COMMAND "${FUZZER}" -runs=1 ${inputs} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed on one of its seeds or regressions (exit code ${result})")
endif()

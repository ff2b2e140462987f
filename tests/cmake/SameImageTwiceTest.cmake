# Plays one demo step twice, each run in a fresh output folder (so the second one downloads again
# instead of reading the first one's cache), and fails unless both screenshots are the same
# bytes: headless drawing depends on nothing but the script.
# -DORVEX3D=<program> -DSCRIPT=<script> -DOUT=<scratch folder> -DPICTURE=<file name>
# Each test run works in a folder of its own under the scratch folder, so two test runs of one
# build at once do not remove each other's pictures; it stays for a look when the test fails.
string(RANDOM LENGTH 10 run_tag)
set(OUT ${OUT}/run-${run_tag})
foreach(run first second)
  file(REMOVE_RECURSE ${OUT}/${run})
  execute_process(COMMAND ${ORVEX3D} demo --quiet --script ${SCRIPT} --out ${OUT}/${run}
                  RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the ${run} run of ${SCRIPT} ended with ${status}")
  endif()
  if(NOT EXISTS ${OUT}/${run}/${PICTURE})
    message(FATAL_ERROR "the ${run} run wrote no ${PICTURE}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/first/${PICTURE}
                        ${OUT}/second/${PICTURE} RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "${PICTURE} differs between two runs of ${SCRIPT}")
endif()
file(REMOVE_RECURSE ${OUT})

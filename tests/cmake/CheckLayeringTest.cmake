# Runs the layering check on a small tree with one include of every kind it must refuse (and
# several it must let through) and compares its report, line by line, with the expected one.
#
#   cmake -DCHECK=<CheckLayering.cmake> -DFIXTURE=<tree> -P CheckLayeringTest.cmake

execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -DLAYERS=${FIXTURE}/layers.cmake -P ${CHECK}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree that breaks the layers:\n${out}${err}")
endif()

string(REPLACE ";" "," err "${err}")
string(REPLACE "\n" ";" lines "${err}")
set(reported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^src/")
    list(APPEND reported "${line}")
  endif()
endforeach()
file(STRINGS ${FIXTURE}/expected.txt expected)

if(NOT reported STREQUAL expected)
  list(JOIN expected "\n" e)
  list(JOIN reported "\n" r)
  message(FATAL_ERROR "expected:\n${e}\n\nreported:\n${r}\n\nfull output:\n${err}")
endif()
list(LENGTH expected count)
if(NOT err MATCHES "${count} include\\(s\\) break the layers")
  message(FATAL_ERROR "no count of the broken includes:\n${err}")
endif()

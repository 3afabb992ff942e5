# Runs rysgen into an empty folder and compares every file it writes with the
# committed copy.  Variables: RYSGEN (the program), WORK (scratch folder),
# COMMITTED (folder of the committed rysdata files).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${RYSGEN} ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "rysgen failed with ${rc}")
endif()
foreach(n 1 2 3 4 5)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/rysdata${n}.cpp ${COMMITTED}/rysdata${n}.cpp
                  RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "rysdata${n}.cpp differs from the committed ${COMMITTED}/rysdata${n}.cpp")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})

# Runs xyzintgen into OUT and compares it with COMMITTED.  Variables: GEN
# (the program), OUT (scratch file), COMMITTED (the committed include file).
execute_process(COMMAND ${GEN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "xyzintgen failed with ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${COMMITTED} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} differs from the output of xyzintgen")
endif()
file(REMOVE ${OUT})

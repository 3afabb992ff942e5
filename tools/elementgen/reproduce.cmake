# Runs elementgen and compares its output with the committed table.
# Variables: ELEMENTGEN (the program), WORK (scratch file), COMMITTED (the
# committed element_table.cpp).
execute_process(COMMAND ${ELEMENTGEN} OUTPUT_FILE ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "elementgen failed with ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK} ${COMMITTED} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "elementgen's output differs from the committed ${COMMITTED}")
endif()
file(REMOVE ${WORK})

# Runs a generator that writes its table to standard output into OUT and
# compares it with the committed file.  Variables: GEN (the program), OUT
# (scratch file), COMMITTED (the committed file), GEN_ARGS (optional: the
# generator's arguments, as for a script run by its interpreter).
if(GEN_ARGS)
  get_filename_component(name ${GEN_ARGS} NAME)
else()
  get_filename_component(name ${GEN} NAME)
endif()
execute_process(COMMAND ${GEN} ${GEN_ARGS} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${name} failed with ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${COMMITTED} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} differs from the output of ${name}")
endif()
file(REMOVE ${OUT})

# Checks that a shared library defines exactly the C functions of its
# interface (by default the eleven of libbondrot.so; another library names
# its own in EXPECTED): cmake -DNM=nm -DLIB=libbondrot.so -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIB}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(found)
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND found ${name})
endforeach()
list(SORT found)
if(DEFINED EXPECTED)
  set(expected ${EXPECTED})
else()
  set(expected BRToMol BR_createMolecule BR_freeMolecule BR_selectBR BR_setAtom BR_setBond
               BR_setConstraint getCycles getCyclesBR getMethodBR molToBR)
endif()
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "defined dynamic symbols of ${LIB}:\n  ${found}\nexpected:\n  ${expected}")
endif()
message(STATUS "exports: ${found}")

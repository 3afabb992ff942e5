# Symmetry-adapted orbitals and the symmetrisation of packed matrices;
# included from this folder's CMakeLists.txt.
target_sources(abinitio_symmetry PRIVATE ${CMAKE_CURRENT_LIST_DIR}/symorb.cpp ${CMAKE_CURRENT_LIST_DIR}/symgcl.cpp)

orvane_add_test(symorb_test ${CMAKE_CURRENT_LIST_DIR}/symorb_test.cpp ${CMAKE_CURRENT_LIST_DIR}/symgcl_test.cpp)
target_link_libraries(symorb_test PRIVATE abinitio_symmetry)

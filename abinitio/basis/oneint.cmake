# One-electron integrals with their Boys and interpolation tables; included
# from this folder's CMakeLists.txt.
add_library(abinitio_oneint STATIC tables.cpp boys.cpp boys_f6_data.cpp expansion.cpp overlap.cpp nuclear.cpp
            oneint.cpp)
target_include_directories(abinitio_oneint PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(abinitio_oneint PUBLIC abinitio_matrix abinitio_frame)
if(TARGET abinitio_basis)
  target_link_libraries(abinitio_oneint PUBLIC abinitio_basis)
endif()

orvane_add_test(oneint_tables_test tables_test.cpp)
target_link_libraries(oneint_tables_test PRIVATE abinitio_oneint)
# Its own process: the Boys tables must not have been built before.
orvane_add_test(oneint_unbuilt_test tables_unbuilt_test.cpp)
target_link_libraries(oneint_unbuilt_test PRIVATE abinitio_oneint)
orvane_add_test(oneint_test oneint_test.cpp oneint_symmetry_test.cpp oneint_guard_test.cpp)
target_link_libraries(oneint_test PRIVATE abinitio_oneint abinitio_basis)

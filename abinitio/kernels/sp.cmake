# Kernels of the s/sp quartet classes 1-6 (spkernels.h).
add_library(kernels_sp OBJECT ${CMAKE_CURRENT_LIST_DIR}/sxkernels.cpp)
target_include_directories(kernels_sp PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kernels_sp PUBLIC abinitio_intbase abinitio_frame)
target_sources(abinitio_kernels PRIVATE $<TARGET_OBJECTS:kernels_sp>)

orvane_add_test(sp_test ${CMAKE_CURRENT_LIST_DIR}/sp_test.cpp)
target_link_libraries(sp_test PRIVATE kernels_sp abinitio_intbase intbase_oracle)

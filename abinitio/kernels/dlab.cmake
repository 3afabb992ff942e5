# General d-class kernels of the laboratory and axis-switch frames, the
# (dd|dd) kernel and its planar twin.
add_library(kernels_dlab OBJECT ${CMAKE_CURRENT_LIST_DIR}/dkernels_lab.cpp ${CMAKE_CURRENT_LIST_DIR}/dkernels_axis.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/s2222.cpp ${CMAKE_CURRENT_LIST_DIR}/sy2222.cpp)
target_include_directories(kernels_dlab PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kernels_dlab PUBLIC abinitio_intbase abinitio_frame)
target_sources(abinitio_kernels PRIVATE $<TARGET_OBJECTS:kernels_dlab>)

orvane_add_test(dlab_test ${CMAKE_CURRENT_LIST_DIR}/dkernels_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sy2222_test.cpp)
target_link_libraries(dlab_test PRIVATE kernels_dlab abinitio_intbase intbase_oracle)

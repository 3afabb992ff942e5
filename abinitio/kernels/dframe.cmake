# Rys-quadrature kernels of the d classes 13, 14 and 16-20 (dframe.h).
add_library(kernels_dframe OBJECT
            ${CMAKE_CURRENT_LIST_DIR}/dframe_core.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sx2121.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sx2200.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sx2211.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sx2220.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sx2221.cpp)
target_include_directories(kernels_dframe PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kernels_dframe PUBLIC abinitio_intbase abinitio_frame)
target_sources(abinitio_kernels PRIVATE $<TARGET_OBJECTS:kernels_dframe>)

orvane_add_test(dframe_test ${CMAKE_CURRENT_LIST_DIR}/dframe_test.cpp)
target_link_libraries(dframe_test PRIVATE kernels_dframe abinitio_intbase intbase_oracle)

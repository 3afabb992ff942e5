# Planar d-class kernels of classes 7, 8, 13 and 15-20 (quartets whose
# centres share one y coordinate).
add_library(kernels_planar OBJECT
            ${CMAKE_CURRENT_LIST_DIR}/planar_scheme.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sy2000.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sy_small.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sy2020.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sy2121.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sy2211.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sy2220.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sy2221.cpp)
target_include_directories(kernels_planar PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kernels_planar PUBLIC abinitio_intbase abinitio_frame)
target_sources(abinitio_kernels PRIVATE $<TARGET_OBJECTS:kernels_planar>)

orvane_add_test(planar_test ${CMAKE_CURRENT_LIST_DIR}/planar_test.cpp)
target_link_libraries(planar_test PRIVATE kernels_planar abinitio_intbase intbase_oracle)

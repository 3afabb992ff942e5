# Diagonal kernels of the integral bounds (diagkernels.h): the s/sp pairs in
# the pair's axis frame, the d pairs by Rys quadrature.  e1111_ runs the
# class 6 kernel's scheme and the d members the Rys frame's root parameters,
# so the family's test links those families too.
set(_diag_sources diagkernels.cpp)

orvane_add_test(diagkernels_test diagkernels_test.cpp)
target_link_libraries(diagkernels_test PRIVATE kernels_diag kernels_sp kernels_dframe abinitio_intbase intbase_oracle)

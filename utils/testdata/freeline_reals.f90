! Writes the REAL(8) list-directed records that format_test.cpp compares
! FreeLine's real items with.  Run once by hand with Debian gfortran 12.2:
!   gfortran freeline_reals.f90 -o ref && ./ref > freeline_reals.txt
program ref
  implicit none
  double precision :: z, inf, nan
  z = 0d0
  inf = 1d0/z
  nan = z/z
  write(*,*) 1.0d0
  write(*,*) -0.001d0
  write(*,*) 1d-20
  write(*,*) 123456.789d0
  write(*,*) 0.1d0
  write(*,*) z
  write(*,*) -z
  write(*,*) -0.5d0
  write(*,*) 1d16
  write(*,*) 99999999999999984d0
  write(*,*) 1d17
  write(*,*) 0.099999999999999992d0
  write(*,*) 1d-300
  write(*,*) -1d100
  write(*,*) 4.9406564584124654d-324
  write(*,*) inf
  write(*,*) -inf
  write(*,*) nan
  write(*,*) 'x=', 1.0d0
  write(*,*) 1.0d0, 2.5d0
  write(*,*) -2.0d0/3.0d0, 1d0/3.0d0
end program

! Writes prev_water.ovprevarc, the previous-archive fixture of the initial
! Hessian reader: the psi4 water Hessian of water.hess (column after column)
! as an archive's HESSIAN section, the lower triangle row by row in
! (1P,4D19.10), each row starting a new record, as the archive writer lays it
! out.  A GEOMETRY section stands before it so that the reader has to pass
! over other sections.
!
! Run once by hand with Debian's gfortran 12:
!   gfortran -o /tmp/prev_water_archive prev_water_archive.f90
!   (cd abinitio/optimise/testdata && /tmp/prev_water_archive)
program prev_water_archive
  implicit none
  double precision :: h(9, 9), x(9)
  integer :: i, j
  character(len=2) :: symbol
  ! the writer's basis name is 15 characters, left-justified
  character(len=15) :: basis = 'STO-3G'
  integer :: z(3) = (/ 8, 1, 1 /)
  open (10, file='water.hess', status='old')
  do j = 1, 9
    do i = 1, 9
      read (10, *) h(i, j)
    end do
  end do
  close (10)
  open (10, file='water.xyz', status='old')
  read (10, *)
  read (10, *)
  do i = 1, 3
    read (10, *) symbol, x(3 * i - 2), x(3 * i - 1), x(3 * i)
  end do
  close (10)
  open (11, file='prev_water.ovprevarc', status='replace')
  write (11, '(A)') '  INTERMEDIATE ARCHIVE FILE'
  write (11, '(A)') '  GEOMETRY OPTIMIZATION:  CHECKPOINT'
  write (11, '(8I4)') 3, 7, 5, 15, 0, 1, 5, 0
  write (11, '(A8)') 'GEOMETRY'
  do i = 1, 3
    write (11, '(I3, 3F14.7)') z(i), x(3 * i - 2), x(3 * i - 1), x(3 * i)
  end do
  write (11, '(A8, 2X, A15)') 'HESSIAN ', basis
  write (11, '(I4)') 9
  do i = 1, 9
    write (11, '(1P, 4D19.10)') (h(i, j), j = 1, i)
  end do
  close (11)
end program prev_water_archive

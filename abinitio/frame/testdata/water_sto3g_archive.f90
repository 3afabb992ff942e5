! Writes the expected water_sto3g.ovarchive of archive_test.cpp with the
! archive's own edit descriptors.  Run once by hand with Debian gfortran 12.2:
!   gfortran water_sto3g_archive.f90 -o ref && ./ref
program ref
  implicit none
  integer :: ian(3) = (/8,1,1/)
  double precision :: xyz(3,3)
  integer :: sh(5,4)
  double precision :: ex(12), cx(4,12), ev(7), c(7,7), en(2)
  integer :: i, j
  character(len=80) :: t1, t2
  character(len=8) :: meth, job, lab
  character(len=15) :: bas
  character(len=4) :: fr
  character(len=3) :: grp
  xyz = reshape((/0d0,0d0,0.2216648745d0, 0d0,1.4309006222d0,-0.8866594981d0, &
                  0d0,-1.4309006222d0,-0.8866594981d0/), (/3,3/))
  sh = reshape((/0,3,1,1,0, 1,3,4,1,0, 0,3,7,2,0, 0,3,10,3,0/), (/5,4/))
  ex = (/130.70932d0,23.808861d0,6.4436083d0,5.0331513d0,1.1695961d0,0.380389d0, &
         3.42525091d0,0.62391373d0,0.16885540d0,3.42525091d0,0.62391373d0,0.16885540d0/)
  cx = 0d0
  cx(1,1:3) = (/0.15432897d0,0.53532814d0,0.44463454d0/)
  cx(1,4:6) = (/-0.09996723d0,0.39951283d0,0.70011547d0/)
  cx(2,4:6) = (/0.15591627d0,0.60768372d0,0.39195739d0/)
  cx(1,7:9) = (/0.15432897d0,0.53532814d0,0.44463454d0/)
  cx(1,10:12) = (/0.15432897d0,0.53532814d0,0.44463454d0/)
  en = (/-74.96294665d0, 0d0/)
  ev = (/-20.2433d0,-1.2682d0,-0.6178d0,-0.4530d0,-0.3913d0,0.6054d0,0.7422d0/)
  do j = 1, 7
    do i = 1, 7
      c(i,j) = dble(i*10+j)/100d0 - 0.37d0*dble(j)
    end do
  end do
  c(3,2) = 0d0   ! the test passes 5e-9 here; the writer zeroes it
  c(4,2) = 1d-7
  open(10, file='water_sto3g.ovarchive')
  t1 = 'ORVANE test archive'
  t2 = 'Water'
  meth = 'RHF'
  bas = 'STO-3G'
  job = 'NOOPT'
  fr = ' '
  grp = 'C2V'
  write(10,'(A79)') t1
  write(10,'(A79)') t2
  write(10,'(8I4,1X,A8,1X,A15,1X,A8,1X,A4,1X,A3)') 3,7,4,12,0,1,7,0,meth,bas,job,fr,grp
  lab = 'GEOMETRY'
  write(10,'(A8)') lab
  do i = 1, 3
    write(10,'(I3,3F14.7)') ian(i), xyz(:,i)
  end do
  lab = 'BASIS'
  write(10,'(A8)') lab
  do i = 1, 4
    write(10,'(5I4)') sh(:,i)
  end do
  do i = 1, 12
    write(10,'(1P,4D19.10)') ex(i)
    write(10,'(1P,4D19.10)') cx(:,i)
  end do
  lab = 'ENERGY'
  write(10,'(A8)') lab
  write(10,'(1P,4D19.10)') en
  lab = 'WAVEFUNC'
  write(10,'(A8,4X,A15)') lab, bas
  write(10,'(1P,4D19.10)') ev
  do j = 1, 7
    write(10,'(1P,4D19.10)') c(:,j)
  end do
  close(10)
end program

#!/usr/bin/python3
# Reference figures for the local correlation test: two random volumes
# (fixed seed, values rounded to single precision) and, for every node, the
# Pearson correlation of the two over its 3 x 3 x 3 neighbourhood clipped to
# the grid, computed by Python's statistics.correlation.
# Run: /usr/bin/python3 make_correlation_ref.py > correlation_ref.txt
import random
import statistics
import struct


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


random.seed(20261227)
for (nx, ny, nz) in ((5, 4, 6), (2, 4, 3)):
    n = nx * ny * nz
    a = [f32(random.uniform(-2, 2)) for _ in range(n)]
    b = [f32(random.uniform(-1, 3)) for _ in range(n)]
    print(nx, ny, nz)
    print(' '.join('%.9g' % v for v in a))
    print(' '.join('%.9g' % v for v in b))
    ref, counts = [], []
    for k in range(nz):
        for j in range(ny):
            for i in range(nx):
                xa, xb = [], []
                for kk in range(max(0, k - 1), min(nz - 1, k + 1) + 1):
                    for jj in range(max(0, j - 1), min(ny - 1, j + 1) + 1):
                        for ii in range(max(0, i - 1), min(nx - 1, i + 1) + 1):
                            at = ii + nx * (jj + ny * kk)
                            xa.append(a[at])
                            xb.append(b[at])
                ref.append(statistics.correlation(xa, xb))
                counts.append(len(xa))
    print(' '.join('%.12g' % v for v in ref))
    print(' '.join(str(c) for c in counts))

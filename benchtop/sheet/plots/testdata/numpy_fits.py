#!/usr/bin/python3
"""Reference figures of the plot curves' least-squares fits, from numpy.

    cd benchtop/sheet/plots/testdata && /usr/bin/python3 numpy_fits.py > numpy_fits.txt

Run once by hand with Debian 12's numpy 1.24.2; no test calls it.  It
first writes the closed-form point files (fourier.txt, jones.txt,
plane.txt), then fits every point file with numpy and prints one line per
case: "NAME c0 c1 ..." with the coefficients in the order the fits return
them (lowest power first; Fourier a0 a1 a2 a3 b1 b2 b3; Jones A B; plane
a b c), each "%.17g".

- quad, quad_weighted, cubic, linear_weighted: numpy.polyfit with w = 1/e
  (polyfit weights the residuals, so w = 1/e is the 1/e^2 weight of the
  normal equations), coefficients reversed to lowest power first.
- fourier: numpy.linalg.lstsq on the basis 1, cos u, cos 2u, cos 3u, sin u,
  sin 2u, sin 3u with u = x * 0.017453293 (the fit's own constant); the
  points come from the exact series with u = x * pi / 180, so the fitted
  coefficients differ from the generating ones by about 1e-7.
- jones: lstsq on the basis 1/x^6, 1/x^12.
- plane: lstsq on the basis x, y, 1.
"""
import math
import numpy

DEG = 0.017453293


def write(name, rows, comment):
    with open(name, "w") as f:
        f.write("# %s\n" % comment)
        for r in rows:
            f.write(" ".join("%.17g" % v for v in r) + "\n")


def read(name):
    rows = []
    for line in open(name):
        line = line.strip()
        if line and not line.startswith("#"):
            rows.append([float(w) for w in line.split()])
    return numpy.array(rows)


# Closed forms.
C, V, B = 1.0, (2.0, 0.5, 0.25), (0.3, -0.2, 0.1)
four = []
for k in range(12):
    x = 30.0 * k
    u = x * math.pi / 180
    y = C + sum(V[j] * (1 - math.cos((j + 1) * u)) for j in range(3)) + sum(B[j] * math.sin((j + 1) * u) for j in range(3))
    four.append((x, y))
write("fourier.txt", four, "x y: C 1, V 2 0.5 0.25, b 0.3 -0.2 0.1 with u = x pi/180 (numpy_fits.py)")
write("jones.txt", [(r, -2 / r**6 + 1 / r**12) for r in (0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5)],
      "R Energy: -2/R^6 + 1/R^12 (numpy_fits.py)")
write("plane.txt", [(x, y, 2 * x - 3 * y + 1) for x, y in ((0, 0), (1, 0), (0, 1), (2, 1), (1, 3))],
      "x y z: z = 2x - 3y + 1 (numpy_fits.py)")

print("# numpy %s; see numpy_fits.py" % numpy.__version__)
for name, degree in (("quad", 2), ("quad_weighted", 2), ("cubic", 3), ("linear_weighted", 1)):
    d = read(name + ".txt")
    w = 1 / d[:, 2] if d.shape[1] > 2 else None
    c = numpy.polyfit(d[:, 0], d[:, 1], degree, w=w)[::-1]
    print(name, " ".join("%.17g" % v for v in c))

d = read("fourier.txt")
u = d[:, 0] * DEG
a = numpy.column_stack([numpy.ones_like(u), numpy.cos(u), numpy.cos(2 * u), numpy.cos(3 * u),
                        numpy.sin(u), numpy.sin(2 * u), numpy.sin(3 * u)])
print("fourier", " ".join("%.17g" % v for v in numpy.linalg.lstsq(a, d[:, 1], rcond=None)[0]))

d = read("jones.txt")
a = numpy.column_stack([d[:, 0] ** -6, d[:, 0] ** -12])
print("jones", " ".join("%.17g" % v for v in numpy.linalg.lstsq(a, d[:, 1], rcond=None)[0]))

d = read("plane.txt")
a = numpy.column_stack([d[:, 0], d[:, 1], numpy.ones(len(d))])
print("plane", " ".join("%.17g" % v for v in numpy.linalg.lstsq(a, d[:, 2], rcond=None)[0]))

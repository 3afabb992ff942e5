#!/usr/bin/python3
# Reference Boys-function values F_m(T) = int_0^1 t^(2m) exp(-T t^2) dt for
# m = 0..4 at 700 values of T in [0, 20), by mpmath quadrature at 30 digits.
# Run once by hand: /usr/bin/python3 make_boys_ref.py > boys_ref.txt
import mpmath

mpmath.mp.dps = 30
print("# T F0 F1 F2 F3 F4  (mpmath %s quad, 30 digits)" % mpmath.__version__)
for i in range(700):
    # An irregular step so the values fall between the table's grid points.
    # T is written with six decimals and those six decimals are the argument.
    T = mpmath.mpf("%.6f" % min(i * 20.0 / 700 + (i % 7) / 1000.0, 19.999))
    row = [mpmath.quad(lambda t: t ** (2 * m) * mpmath.exp(-T * t * t), [0, 1]) for m in range(5)]
    print("%.6f %s" % (float(T), " ".join(mpmath.nstr(v, 17) for v in row)))

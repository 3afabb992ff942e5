#!/usr/bin/python3
# Writes butane_gauche.xyz: butane_anti.xyz with the C3 side (C4 and the hydrogens of C3
# and C4, atoms 4 and 10-14)
# turned by 120 degrees about the C2-C3 bond.
import math
lines = open("butane_anti.xyz").read().splitlines()
atoms = [l.split() for l in lines[2:]]
xyz = [[float(v) for v in a[1:4]] for a in atoms]
b, c = xyz[1], xyz[2]
k = [c[i] - b[i] for i in range(3)]
n = math.sqrt(sum(v * v for v in k)); k = [v / n for v in k]
t = math.radians(120)
for i in (3, 9, 10, 11, 12, 13):
    v = [xyz[i][j] - c[j] for j in range(3)]
    kv = sum(k[j] * v[j] for j in range(3))
    cr = [k[1]*v[2]-k[2]*v[1], k[2]*v[0]-k[0]*v[2], k[0]*v[1]-k[1]*v[0]]
    xyz[i] = [c[j] + v[j]*math.cos(t) + cr[j]*math.sin(t) + k[j]*kv*(1-math.cos(t)) for j in range(3)]
with open("butane_gauche.xyz", "w") as f:
    f.write(lines[0] + "\n\n")
    for a, p in zip(atoms, xyz):
        f.write("%-2s %12.6f %12.6f %12.6f\n" % (a[0], *p))

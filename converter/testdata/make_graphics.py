#!/usr/bin/python3
"""Writes the two PC graphics files of the converter's fixture set pc/:
water_1.ovgraphic, a pending request ("Quorvel PC", 20 zero bytes, the
request text zero-padded to 120 bytes), and water_2.ovgraphic, a small volume
("volume  PC", header bytes that are not zero, its title, then a big-endian
body of counts, floats and every byte value, 5000 bytes and more, so a copy
that rewrites line ends or stops at a zero byte shows).

    /usr/bin/python3 converter/testdata/make_graphics.py
"""

import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pc")


def graphic(kind, rest_of_header, title, body=b""):
    assert len(kind) == 10 and len(rest_of_header) == 20 and len(title) <= 120
    return kind + rest_of_header + title + b"\0" * (120 - len(title)) + body


def main():
    request = graphic(b"Quorvel PC", b"\0" * 20, b"DENSITY ISO=0.002 MESH=MEDIUM")
    body = struct.pack(">3i", 2, 2, 2) + struct.pack(">4f", -1.5, -1.5, -1.5, 1.5)
    body += struct.pack(">8f", *[0.1 * i for i in range(8)])
    body += bytes(range(256)) * 20 + b"\r\n\n\r\0\x1a"
    volume = graphic(b"volume  PC", bytes(range(1, 21)), b"Density volume of water", body)
    for name, data in (("water_1.ovgraphic", request), ("water_2.ovgraphic", volume)):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

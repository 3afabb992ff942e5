#!/usr/bin/python3
"""Reads every file of a folder with olefile, an independent OLE2 reader.

usage: olefile_sweep.py DIR
For each file, in name order: a line "= name", then "refused" when olefile
(with its default tolerance of defects) cannot read it whole, or one line per element in olefile's order: "D path"
for a storage, "S path size hex" for a stream (its bytes in hexadecimal).
"""
import os
import sys

import olefile

folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    print("=", name)
    lines = []
    try:
        ole = olefile.OleFileIO(os.path.join(folder, name))
        for parts in ole.listdir(streams=True, storages=True):
            path = "/".join(parts)
            if ole.get_type(path) == olefile.STGTY_STORAGE:
                lines.append("D " + path)
                continue
            data = ole.openstream(path).read()
            if len(data) != ole.get_size(path):
                raise IOError("short stream " + path)
            lines.append("S %s %d %s" % (path, len(data), data.hex()))
        ole.close()
    except Exception:
        lines = ["refused"]
    print("\n".join(lines))

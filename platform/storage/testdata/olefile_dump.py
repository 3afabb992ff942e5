#!/usr/bin/python3
"""Reads a compound document with olefile, an independent OLE2 reader.

usage: olefile_dump.py DOC [OUTDIR]
Prints "clsid <32 hex digits>" for the root, then one line per element in
olefile's order: "D path" for a storage, "S path size" for a stream; with
OUTDIR, writes every stream's bytes to OUTDIR/path (storages as folders).
"""
import os
import sys

import olefile

doc = sys.argv[1]
out = sys.argv[2] if len(sys.argv) > 2 else None
ole = olefile.OleFileIO(doc)
print("clsid", ole.root.clsid.replace("-", "").lower() if ole.root.clsid else "0" * 32)
for parts in ole.listdir(streams=True, storages=True):
    path = "/".join(parts)
    if ole.get_type(path) == olefile.STGTY_STORAGE:
        print("D", path)
        if out:
            os.makedirs(os.path.join(out, *parts), exist_ok=True)
        continue
    print("S", path, ole.get_size(path))
    if out:
        os.makedirs(os.path.join(out, *parts[:-1]), exist_ok=True)
        with open(os.path.join(out, *parts), "wb") as f:
            f.write(ole.openstream(path).read())
ole.close()

#!/usr/bin/python3
"""Lists the cards of a document's chart storage, read with olefile.

usage: plots_tags.py DOC
Prints one line "0x<tag> <body length>" per card header of the stream
Charts/Plots, in stream order (8-byte headers, little-endian tag and length).
"""
import struct
import sys

import olefile

ole = olefile.OleFileIO(sys.argv[1])
data = ole.openstream("Charts/Plots").read()
at = 0
while at + 8 <= len(data):
    tag, length = struct.unpack_from("<II", data, at)
    print("0x%08X %d" % (tag, length))
    at += 8 + length
ole.close()

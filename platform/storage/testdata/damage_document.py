#!/usr/bin/python3
"""Writes a copy of a compound document with one directory field changed.

usage: damage_document.py DOC OUT PATH FIELD VALUE
PATH names the element as "Molecules/Water/Commands" ("" for the root entry);
FIELD is one of
  size    the stream size (the low 32 bits that a 512-byte-sector file uses)
  start   the start sector
  left, right, child   the sibling and child links (entry numbers)
  namelen the name length in bytes
  unit    the name's first UTF-16 unit
  type    the entry type
  name    the name (VALUE a text; its length field follows it)
VALUE is decimal or 0x-prefixed hexadecimal.  Only the one field changes:
the result stands for a file damaged on disk or in transit.

The damaged Water document of the job driver's tests was made with
  orvdoc pack examples/water-doc water.orvane
  damage_document.py water.orvane water-commands-size.orvane \
      Molecules/Water/Commands size 0x86000000
"""
import struct
import sys

FREE, END = 0xFFFFFFFF, 0xFFFFFFFE
OFFSETS = {"size": (120, "<I"), "start": (116, "<I"), "left": (68, "<I"), "right": (72, "<I"),
           "child": (76, "<I"), "namelen": (64, "<H"), "unit": (0, "<H"), "type": (66, "<B")}


def chain(fat, first):
    out, seen = [], set()
    while first not in (FREE, END) and first not in seen and first < len(fat):
        seen.add(first)
        out.append(first)
        first = fat[first]
    return out


def main():
    doc, out, path, field, value = sys.argv[1:6]
    data = bytearray(open(doc, "rb").read())
    ssize = 1 << struct.unpack_from("<H", data, 0x1E)[0]
    nfat, first_dir = struct.unpack_from("<I", data, 0x2C)[0], struct.unpack_from("<I", data, 0x30)[0]
    difat = list(struct.unpack_from("<109I", data, 0x4C))
    next_difat = struct.unpack_from("<I", data, 0x44)[0]
    per = ssize // 4
    while next_difat not in (FREE, END):
        at = (next_difat + 1) * ssize
        difat += struct.unpack_from("<%dI" % (per - 1), data, at)
        next_difat = struct.unpack_from("<I", data, at + ssize - 4)[0]
    fat = []
    for s in difat[:nfat]:
        fat += struct.unpack_from("<%dI" % per, data, (s + 1) * ssize)

    entries = []  # file offset of every directory entry
    for s in chain(fat, first_dir):
        entries += [(s + 1) * ssize + 128 * k for k in range(ssize // 128)]

    def name(e):
        n = struct.unpack_from("<H", data, e + 64)[0]
        return bytes(data[e:e + max(0, n - 2)]).decode("utf-16-le")

    def find(tree, wanted):
        # Every entry of the sibling tree rooted at `tree` with that name.
        stack, seen = [tree], set()
        while stack:
            i = stack.pop()
            if i >= len(entries) or i in seen:
                continue
            seen.add(i)
            e = entries[i]
            if name(e).upper() == wanted.upper():
                return i
            stack += [struct.unpack_from("<I", data, e + 68)[0], struct.unpack_from("<I", data, e + 72)[0]]
        sys.exit("no element %r" % wanted)

    at = 0
    for part in [p for p in path.split("/") if p]:
        at = find(struct.unpack_from("<I", data, entries[at] + 76)[0], part)
    if field == "name":
        text = value.encode("utf-16-le") + b"\0\0"
        data[entries[at]:entries[at] + 64] = text.ljust(64, b"\0")
        struct.pack_into("<H", data, entries[at] + 64, len(text))
    else:
        offset, form = OFFSETS[field]
        struct.pack_into(form, data, entries[at] + offset, int(value, 0))
    open(out, "wb").write(bytes(data))


main()

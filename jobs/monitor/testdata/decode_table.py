# Decodes a monitor table file with the standard struct module, independently
# of the C++ layout: '<ii' header, then 30 records '<i1024s1024s1024siii'.
# Prints the header and every record in use, one line each, fields separated
# by '|': index, pid, path, key, label, state, counterA, counterB.
import struct
import sys

data = open(sys.argv[1], 'rb').read()
rec = struct.Struct('<i1024s1024s1024siii')
assert rec.size == 3088 and len(data) == 8 + 30 * rec.size, len(data)
changed, count = struct.unpack_from('<ii', data, 0)
print('header|%d|%d' % (changed, count))
for i in range(count):
    pid, path, key, label, state, a, b = rec.unpack_from(data, 8 + i * rec.size)
    text = [t.split(b'\0', 1)[0].decode() for t in (path, key, label)]
    print('|'.join([str(i), str(pid)] + text + [str(state), str(a), str(b)]))

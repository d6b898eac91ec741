#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_zip_reader: small archives made by Python's
zipfile, each reaching a part of the reader (stored and deflated entries,
folders, an archive comment, data descriptors, ZIP64 records, UTF-8 names,
names that extraction refuses).

    make-zip-reader-seeds.py OUTPUT_DIR
"""
import io
import os
import sys
import zipfile


class Unseekable(io.RawIOBase):
    """A stream zipfile cannot seek back in, so it writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def archive(entries, comment=b'', unseekable=False, zip64=False):
    out = Unseekable() if unseekable else io.BytesIO()
    with zipfile.ZipFile(out, 'w') as z:
        z.comment = comment
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 2, 3, 4, 6))
            info.compress_type = method
            if zip64:
                with z.open(info, 'w', force_zip64=True) as f:
                    f.write(data)
            else:
                z.writestr(info, data)
    return bytes(out.data) if unseekable else out.getvalue()


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    text = b'the quick brown fox jumps over the lazy dog\n' * 4
    stored, deflated = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
    seeds = {
        'stored_and_deflated.zip': archive([('a.txt', text, stored), ('b.txt', text, deflated)]),
        'folders.zip': archive([('dir/', b'', stored), ('dir/sub/c.bin', bytes(range(64)), deflated)]),
        'comment.zip': archive([('x', b'x', stored)], comment=b'an archive comment'),
        'data_descriptors.zip': archive([('d.txt', text, deflated), ('e.txt', b'', stored)], unseekable=True),
        'zip64.zip': archive([('big.txt', text, deflated)], zip64=True),
        'utf8_names.zip': archive([('caf\u00e9/\u00fcber.txt', b'u', stored)]),
        'escaping_names.zip': archive([('../up.txt', b'u', stored), ('/abs.txt', b'a', stored),
                                       ('ok/../../out.txt', b'o', stored)]),
        'empty.zip': archive([]),
    }
    for name, data in seeds.items():
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()

"""What the make-*-seeds.py scripts share: the AMF3 integer (from the tests'
own encoder) and the writing of a table of seeds, one file a name, into the
directory given as the script's argument."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "tests"))

from amf3_bytes import u29  # noqa: E402  (the scripts import it from here)

__all__ = ["u29", "write_seeds"]


def write_seeds(seeds, out=None):
    out = out if out is not None else sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

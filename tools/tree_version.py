"""The tree's version (the project line of its CMakeLists.txt), which every
program and tool of the tree answers --version with; for the tools written
in Python, which run from the tree."""
import os
import re


def tree_version():
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "CMakeLists.txt")
    try:
        with open(top) as f:
            found = re.search(r"project\(tuvo VERSION ([0-9.]+)", f.read())
    except OSError:
        found = None
    return found.group(1) if found else "unknown"

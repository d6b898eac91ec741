#!/usr/bin/env python3
# Prints the script data of an FLV file as flvmeta reads it (its AMF0
# decoder is the oracle): one line per value, "path<TAB>value", the path
# made of member names and array indexes joined by "/", with backslashes
# and line ends in texts escaped (\\\\ and \\n); the line "<TAB>..."
# lists the top level's names in order. Usage: flv_script_data.py FILE EVENT
import json
import subprocess
import sys


def flatten(value, path, out):
    if isinstance(value, dict):
        for key, item in value.items():
            flatten(item, path + [key], out)
    elif isinstance(value, list):
        for index, item in enumerate(value):
            flatten(item, path + [str(index)], out)
    else:
        if isinstance(value, bool):
            text = 'true' if value else 'false'
        elif isinstance(value, float) and value.is_integer():
            text = str(int(value))
        else:
            text = str(value)
        # One value a line: line ends in a text are written as \\n.
        out.append('/'.join(path) + '\t' + text.replace('\\', '\\\\').replace('\n', '\\n'))


def main():
    path, event = sys.argv[1], sys.argv[2]
    dump = subprocess.run(['flvmeta', '-D', '-j', '-e', event, path], capture_output=True, text=True, check=True)
    value = json.loads(dump.stdout, object_pairs_hook=lambda pairs: dict(pairs))
    lines = ['\t' + ','.join(value.keys())]
    flatten(value, [], lines)
    sys.stdout.write('\n'.join(lines) + '\n')


main()

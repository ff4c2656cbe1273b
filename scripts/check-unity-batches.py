#!/usr/bin/env python3
"""Finds names that two files of one batched (unity) library both define at file scope.

A batch is one translation unit, so such files fail to compile once they land in the same
batch, which depends on how many files come before them. This compiles all the batched files
of each library as one unit (syntax only), so every clash shows now, whatever the batches.
Run it on a configured and built tree: scripts/check-unity-batches.py [build-dir] [target...]
"""
import concurrent.futures
import glob
import json
import os
import re
import subprocess
import sys


def batched_targets(build):
    commands = json.loads(
        subprocess.run(['ninja', '-C', build, '-t', 'compdb'], check=True, capture_output=True,
                       text=True).stdout)
    targets = {}
    for entry in commands:
        found = re.search(r'/CMakeFiles/([^/]+)\.dir/Unity/unity_0_cxx\.cxx$', entry['file'])
        if found:
            targets[found.group(1)] = entry
    return targets


def check(name, entry):
    unity_dir = os.path.dirname(entry['file'])
    batches = sorted(glob.glob(os.path.join(unity_dir, 'unity_*_cxx.cxx')),
                     key=lambda path: int(re.search(r'unity_(\d+)_', path).group(1)))
    sources = []
    for batch in batches:
        with open(batch) as f:
            sources += re.findall(r'#include "([^"]+)"', f.read())
    whole = os.path.join(unity_dir, 'whole_library_check.cxx')
    with open(whole, 'w') as f:
        f.writelines(f'#include "{source}"\n' for source in sources)
    command = entry['command']
    launcher, rest = command.split(' ', 1)
    if not re.search(r'(c|g|clang)\+\+$', launcher):  # ccache or another launcher
        command = rest
    command = re.sub(r' -MD -MT \S+ -MF \S+', '', command)
    command = re.sub(r' -o \S+ -c \S+', f' -fsyntax-only -c {whole}', command)
    try:
        result = subprocess.run(command, shell=True, cwd=entry['directory'], capture_output=True,
                                text=True)
    finally:
        os.remove(whole)
    errors = [line for line in result.stderr.splitlines() if 'error' in line]
    if result.returncode != 0 and not errors:
        errors = [f'compiler exit status {result.returncode}']
    return name, len(sources), errors


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else 'build'
    wanted = sys.argv[2:]
    targets = batched_targets(build)
    if wanted:
        targets = {name: entry for name, entry in targets.items() if name in wanted}
    failed = False
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        for name, count, errors in pool.map(lambda item: check(*item), sorted(targets.items())):
            print(f'{name}: {count} files, ' + ('clashes:' if errors else 'no clash'))
            for line in errors[:30]:
                print('  ' + line)
            failed = failed or bool(errors)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())

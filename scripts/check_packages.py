#!/usr/bin/python3
"""Checks that scripts/packages.txt names every Debian package the build and the tests use.

From the build's own records: the headers the compiler read (ninja's dependency log), the files
the linker read (build/link-records/*.d), the programs the tests started (a trace of their
execve calls) and the Python modules the test scripts import. Every such file that lies outside
the checkout must belong to a listed package or to one that a listed package depends on, so that
a fresh machine that installs the list has it. Runs offline: dpkg and apt-cache answer from the
machine's own database.

    scripts/check_packages.py --trace EXEC_TRACE BUILD_DIR...
"""

import ast
import os
import re
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def listed_packages():
    with open(os.path.join(TOP, "scripts", "packages.txt"), encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def outside_checkout(path, build):
    real = os.path.realpath(path)
    return os.path.isabs(path) and not real.startswith(TOP + os.sep) and not real.startswith(build + os.sep) \
        and not real.startswith("/tmp/") and not real.startswith("/proc/") and not real.startswith("/dev/")


def compiled_headers(build):
    deps = subprocess.run(["ninja", "-C", build, "-t", "deps"], check=True, capture_output=True, text=True).stdout
    return {line.strip() for line in deps.splitlines() if line.startswith("    ")}


def linked_files(build):
    files = set()
    records = os.path.join(build, "link-records")
    for name in os.listdir(records):
        with open(os.path.join(records, name), encoding="utf-8") as f:
            text = f.read().replace("\\\n", " ")
        # "target: deps..." and then an empty rule "dep:" for each of them
        files.update(os.path.normpath(p.rstrip(":")) for p in text.split(":", 1)[-1].split())
    return files


def started_programs(trace):
    """Programs whose execve succeeded, in an `strace -f -e trace=execve` log."""
    pending = {}
    programs = set()
    with open(trace, encoding="utf-8", errors="replace") as f:
        for line in f:
            pid, _, rest = line.partition(" ")
            call = re.match(r'execve\("([^"]+)"', rest)
            if call:
                if rest.rstrip().endswith("= 0"):
                    programs.add(call.group(1))
                elif "<unfinished" in rest:
                    pending[pid] = call.group(1)
            elif "execve resumed>" in rest and pid in pending:
                if rest.rstrip().endswith("= 0"):
                    programs.add(pending[pid])
                del pending[pid]
    return programs


def imported_module_files():
    """The files of the third-party modules that the test and helper scripts import."""
    modules = set()
    for folder in ("tests", "scripts", "bench"):
        for root, _, names in os.walk(os.path.join(TOP, folder)):
            for name in names:
                if not name.endswith(".py"):
                    continue
                with open(os.path.join(root, name), encoding="utf-8") as f:
                    tree = ast.parse(f.read())
                for node in ast.walk(tree):
                    if isinstance(node, ast.Import):
                        modules.update(alias.name.split(".")[0] for alias in node.names)
                    elif isinstance(node, ast.ImportFrom) and node.module and node.level == 0:
                        modules.add(node.module.split(".")[0])
    files = set()
    for module in sorted(modules - set(sys.stdlib_module_names)):
        probe = subprocess.run([sys.executable, "-c", f"import {module}; print({module}.__file__)"],
                               capture_output=True, text=True)
        if probe.returncode != 0:
            print(f"check_packages: the test scripts import '{module}', which is not installed", file=sys.stderr)
            sys.exit(1)
        files.add(probe.stdout.strip())
    return files


def file_owners():
    """Every packaged file of the machine and its package, from dpkg's own file lists."""
    info = "/var/lib/dpkg/info"
    table = {}
    for name in os.listdir(info):
        if not name.endswith(".list"):
            continue
        package = name[:-len(".list")].split(":")[0]
        with open(os.path.join(info, name), encoding="utf-8", errors="surrogateescape") as f:
            for line in f:
                table.setdefault(line.rstrip("\n"), package)
    return table


def owner(path, table):
    """The package that holds a path, or None. With merged /usr a package may list a file under
    /lib that is reached as /usr/lib, or the reverse; links are followed to the file."""
    for candidate in (os.path.normpath(path), os.path.realpath(path)):
        for variant in (candidate, candidate[4:] if candidate.startswith("/usr/") else "/usr" + candidate):
            if variant in table:
                return table[variant]
    return None


def closure(packages):
    out = subprocess.run(["apt-cache", "depends", "--recurse", "--installed", "--no-recommends", "--no-suggests",
                          "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", *packages],
                         check=True, capture_output=True, text=True).stdout
    names = set(packages)
    for line in out.splitlines():
        if line and not line.startswith(" "):
            names.add(line.strip().strip("<>").split(":")[0])
    return names


def compilers(build):
    """The compilers a build folder was configured with."""
    found = set()
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            match = re.match(r"CMAKE_(C|CXX)_COMPILER:\w+=(/.+)", line.strip())
            if match:
                found.add(match.group(2))
    return found


def main():
    arguments = sys.argv[1:]
    if len(arguments) < 3 or arguments[0] != "--trace":
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    trace = arguments[1]
    builds = [os.path.realpath(b) for b in arguments[2:]]
    used = {p for p in started_programs(trace) if outside_checkout(p, builds[0])}
    for build in builds:
        used |= {p for p in compiled_headers(build) | linked_files(build) | compilers(build)
                 if outside_checkout(p, build)}
    used |= imported_module_files()
    table = file_owners()
    by_owner = {path: owner(path, table) for path in used}
    # Essential packages are on every Debian system, minimal roots included.
    essential = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Essential}\\n"], check=True,
                               capture_output=True, text=True).stdout
    available = closure(listed_packages() + [line.split()[0] for line in essential.splitlines()
                                             if line.endswith(" yes")])
    missing = {}
    unowned = []
    for path, package in sorted(by_owner.items()):
        if package is None:
            unowned.append(path)
        elif package not in available:
            missing.setdefault(package, path)
    for package, path in sorted(missing.items()):
        print(f"check_packages: scripts/packages.txt lacks {package} (it holds {path})", file=sys.stderr)
    for path in unowned:
        print(f"check_packages: {path} comes from no Debian package, so a fresh machine lacks it", file=sys.stderr)
    if missing or unowned:
        sys.exit(1)
    print(f"check_packages: the {len(used)} files the build and the tests used all come from listed packages")


if __name__ == "__main__":
    main()

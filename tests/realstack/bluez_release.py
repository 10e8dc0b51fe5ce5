"""Another Debian release's BlueZ for the guests: its packages fetched with a
private apt configuration (a sources list, package lists, cache and status
of its own; the machine's sources stay as they are), unpacked into the
suite's cache, and each program given that release's dynamic loader and
libraries with patchelf, so that it runs on the host's root under its own
name. The guests mount the programs read-only over the host's (guest/
common.sh)."""

import re
import shutil
import subprocess
from pathlib import Path

# What the guests run of BlueZ, where the host's tree has it. The
# controllers' emulator (btvirt) is the simulated air, not the BlueZ under
# test: every boot runs the host's, as Debian 13's crashed now and then
# (a general protection fault at a wild address, the station's controller
# gone with it).
PROGRAMS = ["usr/libexec/bluetooth/bluetoothd", "usr/bin/btmon", "usr/bin/btattach",
            "usr/bin/btmgmt", "usr/bin/bluetoothctl"]
PACKAGES = ["bluez", "bluez-test-tools"]
LIBRARY_DIR = "usr/lib/x86_64-linux-gnu"
LOADER = f"{LIBRARY_DIR}/ld-linux-x86-64.so.2"


def run(*argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs)


def archive_uri() -> str:
    """The Debian archive that this machine's own sources name (not its
    security archive), for another release of the same archive."""
    codename = re.search(r"^VERSION_CODENAME=(\S+)", Path("/etc/os-release").read_text(), re.M).group(1)
    texts = [p.read_text() for p in sorted(Path("/etc/apt/sources.list.d").glob("*.sources"))]
    for text in texts:
        for stanza in text.split("\n\n"):
            fields = dict(re.findall(r"^(\w[\w-]*):\s*(.*)$", stanza, re.M))
            if codename in fields.get("Suites", "").split() and "main" in fields.get("Components", "").split():
                return fields["URIs"].split()[0]
    sources = Path("/etc/apt/sources.list")
    for line in (sources.read_text().splitlines() if sources.exists() else []):
        words = re.sub(r"\[[^]]*\]", "", line).split()
        if len(words) >= 4 and words[0] == "deb" and words[2] == codename and "main" in words[3:]:
            return words[1]
    raise RuntimeError(f"no Debian archive for {codename} in this machine's apt sources")


def apt_options(state: Path) -> list:
    return [f"-oDir::Etc::SourceList={state / 'sources.list'}", "-oDir::Etc::SourceParts=/nonexistent",
            f"-oDir::State::Lists={state / 'lists'}", f"-oDir::Cache={state / 'cache'}",
            f"-oDir::State::status={state / 'status'}", "-oAPT::Architecture=amd64", "-oDebug::NoLocking=1"]


def needed_packages(options: list) -> list:
    """BlueZ's packages and the libraries that they need, and those need, of
    the release (the rest of what they depend on is the system around
    them, which the host's root provides)."""
    wanted, todo = [], list(PACKAGES)
    while todo:
        package = todo.pop()
        if package in wanted:
            continue
        wanted.append(package)
        depends = run("apt-cache", *options, "depends", "--no-recommends", "--no-suggests", "--no-conflicts",
                      "--no-breaks", "--no-replaces", "--no-enhances", package).stdout
        for line in depends.splitlines():
            words = line.split()
            if words and words[0].lstrip("|") in ("Depends:", "PreDepends:"):
                name = words[-1]
                if re.match(r"(lib|zlib)", name):
                    todo.append(name)
    return sorted(wanted)


def release_tree(cache: Path, suite: str) -> Path:
    """BlueZ of Debian's `suite` unpacked under `cache`, its programs
    patched to load that release's libraries; made once for the machine."""
    tree = cache / f"bluez-{suite}"
    done = tree / ".unpacked"
    if done.exists():
        return tree
    shutil.rmtree(tree, ignore_errors=True)
    state = cache / f"apt-{suite}"
    shutil.rmtree(state, ignore_errors=True)
    (state / "lists" / "partial").mkdir(parents=True)
    (state / "cache" / "archives" / "partial").mkdir(parents=True)
    (state / "status").write_text("")
    (state / "sources.list").write_text(
        f"deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] {archive_uri()} {suite} main\n")
    options = apt_options(state)
    run("apt-get", *options, "update", "-q")
    debs = state / "debs"
    debs.mkdir()
    # Downloaded as root into a folder that apt's own user cannot reach:
    # apt says so and goes on.
    run("apt-get", *options, "download", *needed_packages(options), cwd=debs)
    tree.mkdir(parents=True)
    for deb in sorted(debs.glob("*.deb")):
        run("dpkg-deb", "-x", str(deb), str(tree))
    for program in PROGRAMS:
        run("patchelf", "--set-interpreter", str(tree / LOADER), "--force-rpath", "--set-rpath",
            str(tree / LIBRARY_DIR), str(tree / program))
    version = run(str(tree / PROGRAMS[0]), "--version").stdout.strip()
    shutil.rmtree(state)
    done.write_text(version)
    return tree


def release_version(tree) -> str:
    """BlueZ's version in `tree` (None: the host's own)."""
    if tree is None:
        return run("/usr/libexec/bluetooth/bluetoothd", "--version").stdout.strip()
    return (Path(tree) / ".unpacked").read_text()

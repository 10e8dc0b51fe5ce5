"""Two QEMU guests on the kernel's own Bluetooth stack, for running btpair's
BlueZ build against a real bluetoothd.

The guests boot Debian's kernel (fetched with apt-get download and unpacked
into a cache) from an initramfs of busybox, see the host's root read-only
over 9p and share one read-write folder with the host. Guest A, the
station, runs BlueZ's controller emulator (btvirt) with one controller of
its own; guest B's controller is a second controller of the same emulator,
reached over a virtio console between the guests, so that both share one
simulated air. Each guest runs its own system bus and bluetoothd: the
host's, or another Debian release's (bluez_release.py)."""

import fcntl
import shutil
import subprocess
from pathlib import Path

from bluez_release import PROGRAMS, release_tree
from mock_bluez import BUS_CONFIG
from support import wait_for

ROOT = Path(__file__).resolve().parents[2]
GUEST = Path(__file__).with_name("guest")
KERNEL_PACKAGE = "linux-image-amd64"
# What mounting the host's root over 9p needs, loaded by the initramfs, and
# the guest's random number source: without it the kernel's random pool
# takes seconds of the boot to fill, and the first program that asks for
# random bytes (the bus, for its id) waits for that.
INITRAMFS_MODULES = ["virtio_pci", "9pnet_virtio", "9p", "virtio-rng"]
# QEMU's minimal firmware: it only loads the kernel, and a guest comes up on
# about half a second less of the host's processor time than with SeaBIOS.
FIRMWARE = "/usr/share/qemu/qboot.rom"


def run(*argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs)


def kernel_tree(cache: Path) -> tuple:
    """The unpacked kernel package in `cache`: its root folder and release."""
    tree = cache / "kernel"
    done = tree / ".unpacked"
    if not done.exists():
        shutil.rmtree(tree, ignore_errors=True)
        tree.mkdir(parents=True)
        try:
            depends = run("apt-cache", "depends", KERNEL_PACKAGE).stdout
        except subprocess.CalledProcessError:
            # No package lists yet on this machine.
            run("apt-get", "update", "-q")
            depends = run("apt-cache", "depends", KERNEL_PACKAGE).stdout
        package = next(line.split()[-1] for line in depends.splitlines()
                       if line.strip().startswith("Depends: linux-image-"))
        run("apt-get", "download", package, cwd=tree)
        [deb] = tree.glob("*.deb")
        run("dpkg-deb", "-x", str(deb), str(tree))
        deb.unlink()
        [release] = [p.name for p in (tree / "lib" / "modules").iterdir()]
        run("depmod", "-b", str(tree), release)
        done.write_text(release)
    return tree, done.read_text()


def module_order(tree: Path, release: str, names) -> list:
    """The module files that `names` need, each after what it needs."""
    modules = tree / "lib" / "modules" / release
    depends = {}
    for line in (modules / "modules.dep").read_text().splitlines():
        path, _, needs = line.partition(":")
        depends[Path(path).name.removesuffix(".ko")] = (path, needs.split())
    order = []

    def add(path):
        name = Path(path).name.removesuffix(".ko")
        for need in reversed(depends[name][1]):
            add(need)
        if path not in order:
            order.append(path)

    for name in names:
        add(depends[name][0])
    return order


def initramfs(cache: Path, tree: Path, release: str) -> Path:
    image = cache / "initramfs.cpio.gz"
    stamp = cache / "initramfs.source"
    source = (GUEST / "init").read_text() + release + " ".join(INITRAMFS_MODULES)
    if image.exists() and stamp.exists() and stamp.read_text() == source:
        return image
    work = cache / "initramfs"
    shutil.rmtree(work, ignore_errors=True)
    for folder in ("bin", "proc", "sys", "dev", "modules"):
        (work / folder).mkdir(parents=True)
    shutil.copy(shutil.which("busybox") or "/bin/busybox", work / "bin" / "busybox")
    order = module_order(tree, release, INITRAMFS_MODULES)
    for path in order:
        shutil.copy(tree / "lib" / "modules" / release / path, work / "modules")
    (work / "modules.order").write_text("\n".join(Path(p).name for p in order) + "\n")
    shutil.copy(GUEST / "init", work / "init")
    (work / "init").chmod(0o755)
    files = subprocess.run(["find", "."], cwd=work, check=True, capture_output=True).stdout
    archive = subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=work, input=files, check=True,
                             capture_output=True).stdout
    image.write_bytes(subprocess.run(["gzip", "-1"], input=archive, check=True, capture_output=True).stdout)
    stamp.write_text(source)
    return image


class Guest:
    """One QEMU guest running `script` (of the host's tree) as its process 1,
    with `shared` at /mnt; its console goes to shared/<name>.console."""

    def __init__(self, name, cache, tree, release, shared: Path, script: Path, serial):
        kernel = tree / "boot" / f"vmlinuz-{release}"
        self.console = shared / f"{name}.console"
        self.process = subprocess.Popen(
            ["qemu-system-x86_64", "-accel", "tcg", "-m", "768", "-smp", "1", "-nodefaults", "-no-reboot",
             "-display", "none", "-bios", FIRMWARE, "-device", "virtio-rng-pci",
             "-kernel", str(kernel), "-initrd", str(initramfs(cache, tree, release)),
             # no_timer_check: on a busy host the emulated timer can miss the
             # kernel's boot-time check of it, which then panics.
             # cryptomgr.notests: the kernel's self-tests of its crypto
             # algorithms, as each module loads, cost a guest half a second
             # of the host's processor time under emulation.
             "-append", f"console=ttyS0 panic=-1 quiet no_timer_check cryptomgr.notests guest_script={script}",
             "-virtfs", "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap",
             "-virtfs", f"local,path={shared},mount_tag=shared,security_model=none",
             "-virtfs", f"local,path={tree},mount_tag=kernel,security_model=none,readonly=on,multidevs=remap",
             "-serial", f"file:{self.console}",
             # The link between the guests: a virtio console (the guests'
             # /dev/hvc0), which moves whole buffers. An emulated 16550
             # serial port at TCG's pace drops and glues H4 frames.
             "-chardev", serial, "-device", "virtio-serial-pci", "-device", "virtconsole,chardev=link",
             "-name", name],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=(shared / f"{name}.qemu.log").open("wb"))

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.stop()
            raise

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def prepare(cache: Path, suites=()) -> dict:
    """The guests' kernel and initramfs in `cache`, and BlueZ of each of
    Debian's `suites` (bluez_release.py): their trees by suite."""
    cache.mkdir(parents=True, exist_ok=True)
    # Runs on one machine share the cache: one prepares it at a time.
    with open(cache / ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        tree, release = kernel_tree(cache)
        initramfs(cache, tree, release)
        return {suite: release_tree(cache, suite) for suite in suites}


def boot_pair(cache: Path, shared: Path, btpair: Path, settings: dict, bluez=None):
    """Boots station A and device B on guest/station.sh and guest/device.sh,
    with `shared` at /mnt in both, holding copies of guest/ and of `btpair`
    (the guests hide the host's /tmp, where a build may be), and `settings`
    in shared/env. `bluez` names the tree of another release's BlueZ for
    the station and the device ({"station": tree, ...}; none: the host's)."""
    prepare(cache)
    tree, release = kernel_tree(cache)
    shutil.copytree(GUEST, shared / "guest", dirs_exist_ok=True)
    # The guests drive btpair as the host's tests drive programs.
    shutil.copy(GUEST.parents[1] / "program_driver.py", shared / "guest")
    shutil.copy(btpair, shared / "btpair")
    link = shared / "link.sock"
    lines = ["KERNEL_TREE=/run/kernel", "GUEST_DIR=/mnt/guest", "BTPAIR=/mnt/btpair",
             f"BLUEZ_PROGRAMS='{' '.join(PROGRAMS)}'"]
    lines += [f"{role}_BLUEZ={tree_of}" for role, tree_of in (bluez or {}).items() if tree_of]
    lines += [f"{k}={v}" for k, v in settings.items()]
    (shared / "env").write_text("\n".join(lines) + "\n")
    # Each guest's own system bus, as open as the mock's.
    (shared / "system-bus.conf").write_text(
        BUS_CONFIG.replace("unix:tmpdir=/tmp", "unix:path=/run/dbus/system_bus_socket"))
    station = Guest("station", cache, tree, release, shared, Path("/mnt/guest/station.sh"),
                    f"socket,id=link,path={link},server=on,wait=off")
    wait_for(link.exists, timeout=10, step=0.05)
    device = Guest("device", cache, tree, release, shared, Path("/mnt/guest/device.sh"),
                   f"socket,id=link,path={link}")
    return station, device


def run_cases(cache: Path, shared: Path, btpair: Path, cases: list, settings: dict, timeout: float,
              bluez=None) -> list:
    """Boots the pair (`bluez` as for boot_pair), runs `cases` (see
    guest/station_operator.py and guest/device_agent.py) and returns the
    station's results, one a case."""
    import json

    shared.mkdir(parents=True, exist_ok=True)
    (shared / "cases.json").write_text(json.dumps(cases, ensure_ascii=False))
    station, device = boot_pair(cache, shared, btpair, settings, bluez)
    try:
        # The device waits for cases that a station which stopped early
        # (or hangs) will not run.
        for guest, limit in ((station, timeout), (device, 10)):
            try:
                guest.wait(limit)
            except subprocess.TimeoutExpired:
                pass
    finally:
        station.stop()
        device.stop()
    results = shared / "results.json"
    return json.loads(results.read_text()) if results.exists() else []

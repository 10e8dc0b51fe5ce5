"""A Bluetooth stack is one folder under platform/ and one preset: a copy of
the simulated backend's folder under a new name, chosen by a preset that
differs from the host preset only in that name, builds a btpair with the
same dialogue, with no other file of the tree touched."""

import json
import re
import shutil
import subprocess

import pytest

from support import BIN, ROOT, clean_env, copy_of_the_tree

TYPED = b"A4:50:46:0B:3C:7E\n7315\n"


def test_a_copied_backend_folder_and_one_preset_build_the_same_btpair(tmp_path):
    tree = copy_of_the_tree(tmp_path / "tree")
    shutil.copytree(tree / "platform" / "simulated", tree / "platform" / "neighbourhood_copy")
    (tree / "CMakeUserPresets.json").write_text(json.dumps({
        "version": 6,
        "configurePresets": [{"name": "copy", "inherits": "host",
                              "cacheVariables": {"BENCHRIG_PLATFORM": "neighbourhood_copy"}}],
    }))

    configured = subprocess.run(["cmake", "--preset", "copy"], cwd=tree, capture_output=True, text=True, timeout=300)
    assert configured.returncode == 0, configured.stdout + configured.stderr
    assert "Platform neighbourhood_copy" in configured.stdout
    built = subprocess.run(["cmake", "--build", "build/host", "--target", "btpair"], cwd=tree, capture_output=True,
                           text=True, timeout=600)
    assert built.returncode == 0, built.stdout + built.stderr

    env = clean_env(SIM_TIME_SCALE=0)
    copy = subprocess.run([str(tree / "build" / "host" / "bin" / "btpair")], input=TYPED, capture_output=True,
                          env=env, timeout=60)
    original = subprocess.run([str(BIN / "btpair")], input=TYPED, capture_output=True, env=env, timeout=60)
    assert copy.stdout == original.stdout and copy.stdout
    assert (copy.returncode, copy.stderr) == (original.returncode, original.stderr) == (0, b"")


# No folder at all, the Linux layers, and a layer that every build has: none
# of them is a backend.
@pytest.mark.parametrize("name", ["standin", "linux", "linux_api", "trace"])
def test_a_platform_that_is_no_backend_is_refused_with_the_choices(tmp_path, name):
    configured = subprocess.run(["cmake", "-S", str(ROOT), "-B", str(tmp_path / "build"), "-G", "Ninja",
                                 f"-DBENCHRIG_PLATFORM={name}"], capture_output=True, text=True, timeout=300)
    said = " ".join(configured.stderr.split())
    assert configured.returncode != 0
    # The choices are the backend folders there are (a stack added as a
    # folder among them): never the Windows system or the Linux layer.
    choices = re.search(r'\(([^()]*)\), not "' + name + '"', said)
    assert choices, said
    named = choices.group(1).split(", ")
    assert {"bluez", "simulated"} <= set(named) and not {"windows", "linux", "linux_api"} & set(named), named

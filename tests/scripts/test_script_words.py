"""What every script of scripts/ does with its words: --help shows its
usage and ends 0 before anything is installed, built or run; a word it does
not take ends it at once, non-zero, in one line."""

import subprocess

import pytest

from support import clean_env, copy_of_the_tree

SCRIPTS = ["test.sh", "run-btpair.sh", "install-deps.sh", "benchmark-tests.sh", "benchmark-scan.sh",
           "benchmark-bluez-scan.sh", "benchmark-bluez-pairing.sh"]


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    return copy_of_the_tree(tmp_path_factory.mktemp("scripts") / "tree")


def run(tree, script, *words):
    # The limit ends a script that went on to install or build.
    env = clean_env(LANG="C.UTF-8")
    return subprocess.run(["/bin/bash", str(tree / "scripts" / script), *words], capture_output=True, text=True,
                          env=env, timeout=30)


@pytest.mark.parametrize("script", SCRIPTS)
def test_help_shows_the_usage_and_touches_nothing(tree, script):
    done = run(tree, script, "--help")
    assert done.returncode == 0, done.stderr
    # The script's opening comment, without its comment marks.
    assert done.stdout.strip() and not done.stdout.startswith("#"), done.stdout
    assert not (tree / "build").exists() and not (tree / "dist").exists()


@pytest.mark.parametrize("script", ["benchmark-scan.sh", "benchmark-bluez-scan.sh", "benchmark-bluez-pairing.sh"])
def test_the_help_of_a_script_that_hands_words_on_ends_with_its_programs(tree, script):
    done = run(tree, script, "--help")
    assert done.returncode == 0, done.stderr
    # The benchmark's own options under the script's name, not the
    # interpreter's, nor the words that the script itself gives.
    assert f"usage: {script}" in done.stdout, done.stdout
    assert "--rounds" in done.stdout and "python [option]" not in done.stdout
    assert "--bin" not in done.stdout and "--arguments-only" not in done.stdout and ".py" not in done.stdout


def test_the_shared_part_of_the_scripts_takes_help_too(tree):
    done = subprocess.run([str(tree / "scripts" / "script_usage.sh"), "--help"], capture_output=True, text=True,
                          timeout=30)
    assert done.returncode == 0 and "--help" in done.stdout, done


@pytest.mark.parametrize("script, words", [
    ("test.sh", ["bogus"]),
    ("run-btpair.sh", ["--bogus"]),
    ("install-deps.sh", ["host", "extra"]),
    ("benchmark-tests.sh", ["--bogus"]),
    ("benchmark-tests.sh", ["--cores"]),
    ("benchmark-tests.sh", ["--cores", "0"]),
    ("benchmark-scan.sh", ["--bogus"]),
    ("benchmark-bluez-scan.sh", ["--rounds", "many"]),
    ("benchmark-scan.sh", ["--devices", "-5"]),
    ("benchmark-scan.sh", ["--rounds", "0"]),
    ("benchmark-bluez-scan.sh", ["--start-rounds", "0"]),
    ("benchmark-bluez-pairing.sh", ["--rounds", "0"]),
])
def test_a_word_the_script_does_not_take_ends_it_at_once(tree, script, words):
    done = run(tree, script, *words)
    assert done.returncode == 2
    assert done.stdout == "" and len(done.stderr.strip().splitlines()) == 1, done
    assert ".py" not in done.stderr, done.stderr
    assert not (tree / "build").exists()

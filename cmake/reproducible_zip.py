"""Rewrites the release zip so that it holds the same bytes whenever and
wherever it is made: each member as it is, in the same order, with the
given time (seconds since 1970, UTC) and without the extra fields that
carry the staged files' own access and change times.

Usage: reproducible_zip.py ZIP SECONDS"""

import sys
import time
import zipfile
from pathlib import Path


def main(path: Path, seconds: int):
    stamp = time.gmtime(max(seconds, 315532800))[:6]  # a zip holds no time before 1980
    with zipfile.ZipFile(path) as original:
        members = [(info, original.read(info)) for info in original.infolist()]
    rewritten = path.with_suffix(".tmp")
    with zipfile.ZipFile(rewritten, "w") as out:
        for info, data in members:
            member = zipfile.ZipInfo(info.filename, stamp)
            member.external_attr = info.external_attr
            member.create_system = 3
            member.compress_type = zipfile.ZIP_STORED if info.is_dir() else zipfile.ZIP_DEFLATED
            out.writestr(member, data, compresslevel=9)
    rewritten.replace(path)


if __name__ == "__main__":
    if len(sys.argv) != 3 or not sys.argv[2].isdigit():
        sys.exit(__doc__)
    main(Path(sys.argv[1]), int(sys.argv[2]))

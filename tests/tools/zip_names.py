#!/usr/bin/python3
"""Prints the entry names of a ZIP archive as Python's zipfile reads them (it honours the UTF-8
name flag), as a JSON list in archive order; exits 1 when a CRC or the archive is bad."""
import json
import sys
import zipfile


def main(path):
    try:
        with zipfile.ZipFile(path) as archive:
            bad = archive.testzip()
            if bad is not None:
                print(f"bad CRC in {bad}")
                return 1
            print(json.dumps([info.filename for info in archive.infolist()], ensure_ascii=False))
    except Exception as exc:
        print(f"{type(exc).__name__}: {exc}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))

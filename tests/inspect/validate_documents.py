#!/usr/bin/env python3
"""Validates documents that quorvane-model writes or reads (a diff, lint findings, a cases file)
against their JSON Schema.

    validate_documents.py SCHEMA FILE...

Every FILE must be valid. Exits 77, which ctest reads as skipped, when the jsonschema module
(Debian: python3-jsonschema) is missing.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from validate_models import validate_files, validator_of  # noqa: E402  (exits 77 without jsonschema)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    _, failed = validate_files(validator_of(sys.argv[1]), sys.argv[2:])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Validates model files against the JSON Schema of the model layout, and judges changed files
by the schema and by the loader alike.

    validate_models.py SCHEMA [--check QUORVANE_MODEL --work FOLDER] FILE...

Every FILE must be valid. Then the first FILE, changed in the ways of the table below (what the
layout forbids: an unknown kind or key, a missing key, a value of the wrong type, a code outside
its table; and what it allows, such as an integer written with a fraction), must get the verdict
the table gives, from the schema and, with --check, from `quorvane-model check` too, so that a
schema that accepts anything fails, and so does a schema that differs from the loader on what a
schema can express. Exits 77, which ctest reads as skipped, when the jsonschema module (Debian:
python3-jsonschema) is missing.
"""
import argparse
import copy
import json
import os
import subprocess
import sys

try:
    import jsonschema
except ImportError:
    print("skipped: the python3 module jsonschema is missing (Debian: python3-jsonschema)")
    sys.exit(77)


def pointer(path):
    return "".join("/" + str(step).replace("~", "~0").replace("/", "~1") for step in path)


def first_node(document, kind):
    return next(node for node in document["nodes"] if node["kind"] == kind)


def judged(document):
    """(what, changed document, whether the layout allows it) for each row of the table."""
    def changed(what, allowed, change):
        edited = copy.deepcopy(document)
        change(edited)
        return what, edited, allowed

    return [
        changed("an unknown kind", False,
                lambda d: first_node(d, "condition").update(kind="predicate")),
        changed("an unknown node key", False,
                lambda d: first_node(d, "auth-aci").update(colour="blue")),
        changed("an unknown document key", False, lambda d: d.update(comment="hi")),
        changed("a missing flag", False,
                lambda d: first_node(d, "function-aci")["flags"].pop("is_mask")),
        changed("a missing description", False,
                lambda d: first_node(d, "condition").pop("description")),
        changed("a text for a flag", False, lambda d: first_node(d, "function-aci-group").update(
            cond_required="Y")),
        changed("an access code outside its table", False,
                lambda d: first_node(d, "auth-aci").update(access=4)),
        changed("a privilege code outside its table", False,
                lambda d: first_node(d, "authorization").update(privilege=3)),
        changed("a condition type outside its table", False,
                lambda d: first_node(d, "condition-instance").update(type=-2)),
        changed("a flag with a fraction", False,
                lambda d: first_node(d, "condition").update(pre_defined=0.5)),
        changed("an expiration beyond 64 bits", False,
                lambda d: first_node(d, "authorization").update(expiration=2**63)),
        changed("a number for a list of keys", False,
                lambda d: first_node(d, "authorization").update(grantees=1)),
        changed("null for a list of keys", False,
                lambda d: first_node(d, "auth-aci").update(members=None)),
        changed("a list for a single link", False,
                lambda d: first_node(d, "aci-group").update(group=["function-aci-group-1"])),
        changed("an empty key", False, lambda d: first_node(d, "condition").update(key="")),
        changed("another version", False, lambda d: d.update(version=2)),
        changed("an entity twice", False, lambda d: d["entities"].append(d["entities"][0])),
        changed("a grantee twice", False, lambda d: first_node(d, "authorization")[
            "grantees"].append(first_node(d, "authorization")["grantees"][0])),
        changed("integers written with a fraction", True, lambda d: (
            d.update(version=1.0), first_node(d, "auth-aci").update(access=1.0),
            first_node(d, "authorization").update(expiration=1893456000.0),
            first_node(d, "function-aci")["flags"].update(is_mask=-1.0))),
        changed("a member twice", True, lambda d: first_node(d, "auth-aci")["members"].append(
            first_node(d, "auth-aci")["members"][0])),
        changed("the keys of a node in another order", True, lambda d: d["nodes"].__setitem__(
            0, dict(reversed(list(d["nodes"][0].items()))))),
        changed("a text with every kind of escape", True, lambda d: first_node(d, "condition")
                .update(predicate="\u001b \\ \" / \u007f \u009b \U0001F600")),
    ]


def loader_allows(command, work, what, document):
    """Whether `quorvane-model check` passes the document."""
    path = os.path.join(work, "judged.json")
    with open(path, "w", encoding="utf-8") as text:
        json.dump(document, text)
    result = subprocess.run([command, "check", path], capture_output=True, text=True)
    if result.returncode not in (0, 1):
        print(f"{what}: quorvane-model check exited {result.returncode}: {result.stderr}")
    return result.returncode == 0


def validator_of(schema_path):
    """The validator of the schema, itself checked against its meta-schema."""
    with open(schema_path, encoding="utf-8") as text:
        schema = json.load(text)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    return validator_class(schema)


def validate_files(validator, names):
    """The documents of the files, each printed valid or INVALID with its errors; and whether
    any was invalid."""
    failed = False
    documents = []
    for name in names:
        with open(name, encoding="utf-8") as text:
            document = json.load(text)
        documents.append(document)
        errors = sorted(validator.iter_errors(document), key=lambda error: list(error.path))
        for error in errors:
            print(f"{name}: {pointer(error.path)}: {error.message}")
        print(f"{'INVALID' if errors else 'valid'}: {name}")
        failed = failed or bool(errors)
    return documents, failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("schema")
    parser.add_argument("files", nargs="+")
    parser.add_argument("--check", help="the quorvane-model command, to judge by the loader too")
    parser.add_argument("--work", help="a folder for the changed files")
    args = parser.parse_args()
    validator = validator_of(args.schema)
    documents, failed = validate_files(validator, args.files)

    def verdict(allowed):
        return "accepted" if allowed else "refused"

    for what, document, allowed in judged(documents[0]):
        judges = {"the schema": validator.is_valid(document)}
        if args.check:
            judges["the loader"] = loader_allows(args.check, args.work, what, document)
        for judge, found in judges.items():
            ok = found == allowed
            print(f"{'' if ok else 'WRONG: '}{judge} {verdict(found)} {args.files[0]} with {what}")
            failed = failed or not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

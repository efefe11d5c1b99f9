#!/usr/bin/env python3
"""Validates model files against the JSON Schema of the model layout.

    validate_models.py SCHEMA FILE...

Every FILE must be valid. Then the first FILE, changed in ways the layout forbids (an unknown
kind, an unknown key, a missing key, a value of the wrong type, a code outside its table), must
be refused each time, so that a schema that accepts anything fails too. Exits 77, which ctest
reads as skipped, when the jsonschema module (Debian: python3-jsonschema) is missing.
"""
import copy
import json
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


def forbidden(document):
    """(what, changed document) for each change the schema must refuse."""
    def changed(what, change):
        edited = copy.deepcopy(document)
        change(edited)
        return what, edited

    return [
        changed("an unknown kind", lambda d: first_node(d, "condition").update(kind="predicate")),
        changed("an unknown node key", lambda d: first_node(d, "auth-aci").update(colour="blue")),
        changed("an unknown document key", lambda d: d.update(comment="hi")),
        changed("a missing flag",
                lambda d: first_node(d, "function-aci")["flags"].pop("is_mask")),
        changed("a text for a flag", lambda d: first_node(d, "function-aci-group").update(
            cond_required="Y")),
        changed("an access code outside its table",
                lambda d: first_node(d, "auth-aci").update(access=4)),
        changed("a privilege code outside its table",
                lambda d: first_node(d, "authorization").update(privilege=3)),
        changed("a number for a list of keys",
                lambda d: first_node(d, "authorization").update(grantees=1)),
        changed("another version", lambda d: d.update(version=2)),
        changed("an entity twice", lambda d: d["entities"].append(d["entities"][0])),
    ]


def main(schema_file, files):
    with open(schema_file, encoding="utf-8") as text:
        schema = json.load(text)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)

    failed = False
    documents = []
    for name in files:
        with open(name, encoding="utf-8") as text:
            document = json.load(text)
        documents.append(document)
        errors = sorted(validator.iter_errors(document), key=lambda error: list(error.path))
        for error in errors:
            print(f"{name}: {pointer(error.path)}: {error.message}")
        print(f"{'INVALID' if errors else 'valid'}: {name}")
        failed = failed or bool(errors)

    for what, document in forbidden(documents[0]):
        refused = not validator.is_valid(document)
        print(f"{'refused' if refused else 'ACCEPTED'}: {files[0]} with {what}")
        failed = failed or not refused
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2:]))

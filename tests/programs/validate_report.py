#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Validates check reports (one JSON document per line) against docs/check.schema.json.

    validate_report.py SCHEMA FILE...

Uses the jsonschema module where it is installed; otherwise a small validator of the parts of
JSON Schema the schema uses (type, const, enum, pattern, minimum, maximum, required,
properties, additionalProperties, items). Exit status 0 when every line of every file is valid.
"""
import json
import re
import sys


def check(value, schema, where, errors):
    types = schema.get("type")
    if types is not None:
        names = types if isinstance(types, list) else [types]
        kinds = {
            "object": lambda v: isinstance(v, dict),
            "array": lambda v: isinstance(v, list),
            "string": lambda v: isinstance(v, str),
            "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
            "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
            "boolean": lambda v: isinstance(v, bool),
            "null": lambda v: v is None,
        }
        if not any(kinds[n](value) for n in names):
            errors.append(f"{where}: {value!r} is not of type {names}")
            return
    if "const" in schema and value != schema["const"]:
        errors.append(f"{where}: {value!r} is not {schema['const']!r}")
    if "enum" in schema and value not in schema["enum"]:
        errors.append(f"{where}: {value!r} is not one of {schema['enum']}")
    if isinstance(value, str) and "pattern" in schema and not re.search(schema["pattern"], value):
        errors.append(f"{where}: {value!r} does not match {schema['pattern']}")
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        if "minimum" in schema and value < schema["minimum"]:
            errors.append(f"{where}: {value} is below {schema['minimum']}")
        if "maximum" in schema and value > schema["maximum"]:
            errors.append(f"{where}: {value} is above {schema['maximum']}")
    if isinstance(value, dict):
        for key in schema.get("required", []):
            if key not in value:
                errors.append(f"{where}: {key} is missing")
        properties = schema.get("properties", {})
        for key, member in value.items():
            if key in properties:
                check(member, properties[key], f"{where}.{key}", errors)
            elif schema.get("additionalProperties") is False:
                errors.append(f"{where}: {key} is not in the schema")
    if isinstance(value, list) and "items" in schema:
        for i, item in enumerate(value):
            check(item, schema["items"], f"{where}[{i}]", errors)


def main():
    schema = json.load(open(sys.argv[1]))
    try:
        import jsonschema
        validator = jsonschema.Draft202012Validator(schema)
        using = "jsonschema"
    except (ImportError, AttributeError):
        validator = None
        using = "the built-in checker"
    failures = 0
    documents = 0
    for path in sys.argv[2:]:
        for number, line in enumerate(open(path, encoding="utf-8"), 1):
            if not line.strip():
                continue
            documents += 1
            document = json.loads(line)
            if validator is not None:
                errors = [f"{'.'.join(map(str, e.path))}: {e.message}" for e in validator.iter_errors(document)]
            else:
                errors = []
                check(document, schema, "$", errors)
            for e in errors:
                print(f"{path}:{number}: {e}")
            failures += bool(errors)
    print(f"{documents} report(s) checked with {using}, {failures} invalid")
    return 1 if failures or documents == 0 else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Validates zedron-inspect's JSON against the schemas in docs/schemas/.

    testing/inspect_json_schemas.py INSPECT SOURCE_ROOT

Runs the inspector in each --json mode (summary, --pages, --records,
--stream) on the example job and its printed stream, on every file of the
fuzz seed corpus (whole, damaged, two-up, pass-through, ...) and on a file
that does not exist, and checks every output against its mode's schema.
Of a listing of thousands of records, which repeat a few shapes, the first
200 and the last 100 lines are checked. Prints each failure and exits 1
when there is one.
"""
import glob
import json
import os
import subprocess
import sys

import jsonschema


def load_schemas(folder):
    schemas = {}
    for path in glob.glob(os.path.join(folder, "*.schema.json")):
        with open(path, encoding="utf-8") as source:
            schema = json.load(source)
        jsonschema.Draft202012Validator.check_schema(schema)
        schemas[os.path.basename(path)] = schema
    return schemas


def validator(schemas, name):
    """A validator for schema NAME that resolves references to the others."""
    try:
        from referencing import Registry, Resource

        registry = Registry().with_resources(
            (schema["$id"], Resource.from_contents(schema)) for schema in schemas.values()
        )
        return jsonschema.Draft202012Validator(schemas[name], registry=registry)
    except ImportError:  # jsonschema before 4.18
        store = {schema["$id"]: schema for schema in schemas.values()}
        resolver = jsonschema.RefResolver.from_schema(schemas[name], store=store)
        return jsonschema.Draft202012Validator(schemas[name], resolver=resolver)


def main():
    inspect, root = sys.argv[1], sys.argv[2]
    schemas = load_schemas(os.path.join(root, "docs", "schemas"))
    summary = validator(schemas, "inspect-summary.schema.json")
    records = validator(schemas, "inspect-records.schema.json")
    stream = validator(schemas, "inspect-stream.schema.json")
    files = [os.path.join(root, "examples", "typical.spl"), os.path.join(root, "examples", "typical.prn"),
             os.path.join(root, "no-such-file.spl")]
    files += sorted(glob.glob(os.path.join(root, "fuzz", "corpus", "*")))
    modes = [([], summary, False), (["--pages"], summary, False), (["--records"], records, True),
             (["--stream"], stream, False)]
    failures = 0
    checked = 0
    for path in files:
        for options, schema, lines in modes:
            run = subprocess.run([inspect, "--json"] + options + [path], capture_output=True,
                                 env={"LANG": "C"}, check=False)
            where = f"{os.path.basename(path)} {' '.join(options) or '(summary)'}"
            if run.returncode not in (0, 1):
                print(f"{where}: exit status {run.returncode}: {run.stderr.decode()}")
                failures += 1
                continue
            text = run.stdout.decode("utf-8")
            documents = text.splitlines() if lines else [text]
            if len(documents) > 300:  # long listings repeat one shape: their ends suffice
                documents = documents[:200] + documents[-100:]
            for number, document in enumerate(documents, 1):
                try:
                    instance = json.loads(document)
                except ValueError as error:
                    print(f"{where}: line {number}: not JSON: {error}")
                    failures += 1
                    continue
                for error in schema.iter_errors(instance):
                    print(f"{where}: line {number}: {error.json_path}: {error.message}")
                    failures += 1
                checked += 1
    print(f"{checked} JSON documents checked, {failures} failures")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Every document that morv-inspect writes under --json, on the example graphs and on refused
graphs and transfers, is valid against its command's schema in docs/schemas/, is the only output
(nothing on standard error), names its format and version, and ends with the exit status the
document says: 1 for a refusal or an error finding, else 0. The schemas themselves are valid
draft 2020-12 schemas whose every reference resolves.

Usage: json_schema_test.py TOOL SOURCE_DIR
"""

import json
import subprocess
import sys
import unittest
from pathlib import Path

import jsonschema

TOOL = ""
SOURCE = Path()
SCHEMAS = Path()
GRAPHS = Path()


def load_schemas():
    return {path.name: json.loads(path.read_text()) for path in sorted(SCHEMAS.glob("*.json"))}


def validator(name, schemas):
    """A draft 2020-12 validator of schema `name` that resolves its references to the other
    files by name, and a function that resolves one reference of it; on the jsonschema of
    Debian 12 and on later ones."""
    cls = jsonschema.Draft202012Validator
    try:
        from referencing import Registry, Resource  # jsonschema 4.18 and later
    except ImportError:
        resolver = jsonschema.RefResolver(base_uri=name, referrer=schemas[name], store=schemas)
        return cls(schemas[name], resolver=resolver), resolver.resolve
    registry = Registry().with_resources(
        (other, Resource.from_contents(schema)) for other, schema in schemas.items())
    return cls(schemas[name], registry=registry), registry.resolver(base_uri=name).lookup


def references(node):
    if isinstance(node, dict):
        if "$ref" in node:
            yield node["$ref"]
        for value in node.values():
            yield from references(value)
    elif isinstance(node, list):
        for value in node:
            yield from references(value)


def inspect(*arguments):
    return subprocess.run([TOOL, *arguments], cwd=SOURCE, capture_output=True, text=True,
                          check=False)


def graph(name):
    return str(GRAPHS / name)


SELF_TEST = "self-test.json"
# A transfer that the exchange refuses: tile 4096 is past the last tile.
REFUSED_TRANSFER = ["--direction", "to-host", "--tile", "4096", "--tile-address", "0x60000",
                    "--host-offset", "0x40", "--bytes", "512"]


class Schemas(unittest.TestCase):
    def test_every_schema_is_valid_and_its_references_resolve(self):
        schemas = load_schemas()
        self.assertIn("common.schema.json", schemas)
        for name, schema in schemas.items():
            with self.subTest(schema=name):
                jsonschema.Draft202012Validator.check_schema(schema)
                _, resolve = validator(name, schemas)
                for reference in references(schema):
                    resolve(reference)

    def test_a_schema_per_command(self):
        names = set(load_schemas())
        for command in ("layout", "check", "explain", "plan", "program", "map", "verify"):
            self.assertIn(command + ".schema.json", names)


class Documents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.schemas = load_schemas()
        cls.validators = {}

    def check_document(self, command, *arguments):
        """Runs `command --json arguments...`; returns the document after checking it."""
        if command not in self.validators:
            self.validators[command] = validator(command + ".schema.json", self.schemas)[0]
        run = inspect(command, "--json", *arguments)
        self.assertEqual(run.stderr, "")
        document = json.loads(run.stdout)
        errors = sorted(self.validators[command].iter_errors(document), key=str)
        self.assertEqual([f"{list(e.absolute_path)}: {e.message}" for e in errors], [])
        self.assertEqual(document["format"], "morv-inspect/" + command)
        self.assertEqual(document["version"], 1)
        errors = [f for f in document.get("findings", []) if f["severity"] == "error"]
        refused = "refusal" in document
        failed = refused or bool(errors) or document.get("verified") is False
        self.assertEqual(run.returncode, 1 if failed else 0, run.stdout[:400])
        return document

    def test_graph_commands_on_every_example_graph(self):
        examples = sorted(p.name for p in GRAPHS.glob("*.json"))
        self.assertIn("self-test-refused.json", examples)
        for name in examples:
            for command, options in (("layout", []), ("check", []), ("explain", []),
                                     ("map", []), ("verify", []), ("program", ["--all"])):
                with self.subTest(graph=name, command=command):
                    self.check_document(command, *options, graph(name))

    def test_a_refused_graph_is_a_refusal_with_its_diagnosis(self):
        for command, options in (("layout", []), ("check", []), ("explain", []), ("map", []),
                                 ("verify", []), ("program", ["--all"]), ("plan", ["--input", "0"]),
                                 ("program", ["--input", "0"])):
            with self.subTest(command=command, options=options):
                document = self.check_document(command, *options, graph("self-test-refused.json"))
                refusal = document["refusal"]
                self.assertEqual(refusal["kind"], "layout")
                self.assertEqual(refusal["error"],
                                 "host exchange address or length is not encodable")
                self.assertEqual((refusal["side"], refusal["binding"], refusal["slice"]),
                                 ("input", 0, 0))
                self.assertEqual(refusal["exchange"]["rule"], "TileAddressAlignment")
                self.assertEqual(refusal["exchange"]["value"], "0x53010")

    def test_one_transfer(self):
        for command, options in (("plan", ["--input", "1"]), ("plan", ["--output", "1"]),
                                 ("program", ["--input", "0"]), ("program", ["--output", "1"]),
                                 ("program", ["--output", "1", "--role", "source"]),
                                 ("explain", ["--input", "1"])):
            with self.subTest(command=command, options=options):
                document = self.check_document(command, *options, graph(SELF_TEST))
                self.assertEqual(document["transfer"]["name"].split(" (")[0],
                                 options[0][2:] + " transfer " + options[1])

    def test_a_refused_transfer_is_a_refusal_with_the_exchange_diagnosis(self):
        for command in ("plan", "program", "explain"):
            with self.subTest(command=command):
                refusal = self.check_document(command, *REFUSED_TRANSFER)["refusal"]
                self.assertEqual(refusal["kind"], "transfer")
                self.assertEqual(refusal["exchange"]["rule"], "TileRange")
                self.assertEqual(refusal["exchange"]["value"], 4096)
        # A role that the direction has no program for: the error, and why, without an exchange
        # diagnosis.
        refusal = self.check_document("explain", "--input", "1", "--role", "source",
                                      graph(SELF_TEST))["refusal"]
        self.assertIsNone(refusal["exchange"])
        self.assertIn("has only a complete program", refusal["diagnosis"])

    def test_a_program_that_cannot_be_assembled(self):
        for command, options in (("verify", []), ("program", ["--all"])):
            with self.subTest(command=command):
                refusal = self.check_document(command, *options,
                                              graph("program-reach.json"))["refusal"]
                self.assertEqual(refusal["kind"], "program")
                self.assertEqual((refusal["program"]["side"], refusal["program"]["transfer"]),
                                 ("output", 1))
                self.assertEqual(refusal["program"]["exchange"]["rule"], "SendReach")

    def test_every_program_is_the_one_program_gives(self):
        listed = self.check_document("program", "--all", graph(SELF_TEST))["programs"]
        self.assertEqual([(p["side"], p["transfer"], p["role"]) for p in listed],
                         [("input", i, "complete") for i in range(6)]
                         + [("output", 0, "complete"), ("output", 1, "complete"),
                            ("output", 1, "coordinator"), ("output", 1, "source")])
        for entry in listed:
            with self.subTest(side=entry["side"], transfer=entry["transfer"], role=entry["role"]):
                one = self.check_document("program", "--" + entry["side"], str(entry["transfer"]),
                                          "--role", entry["role"], graph(SELF_TEST))
                self.assertEqual((entry["instructions"], entry["packet_words"]),
                                 (one["instructions"], one["packet_words"]))
                self.assertEqual(entry["host_transfer"]["tile_address"],
                                 one["transfer"]["tile_address"])

    def test_a_placement_refused_for_every_program_is_one_finding(self):
        for command in ("check", "layout", "explain"):
            with self.subTest(command=command):
                document = self.check_document(command, "--packet-address", "0x50164",
                                               graph(SELF_TEST))
                self.assertEqual([f["rule"] for f in document["findings"]], ["placement"])

    def test_map_pages(self):
        document = self.check_document("map", "--pages", "1..2", graph(SELF_TEST))
        self.assertEqual([page["page"] for page in document["pages"]], [1, 2])
        self.assertEqual(document["page_count"], 3)
        self.assertTrue(document["pages"][1]["command"])

    def test_findings_and_error_marks_name_the_binding_by_index(self):
        layout = self.check_document("layout", graph("input-overlap.json"))
        names = {b["index"]: b["name"] for b in layout["bindings"]["inputs"]}
        for finding in layout["findings"]:
            self.assertEqual(names[finding["binding"]], finding["binding_name"])
        pages = self.check_document("map", graph("input-overlap.json"))["pages"]
        self.assertTrue(any(page["marks"] for page in pages))


def main():
    global TOOL, SOURCE, SCHEMAS, GRAPHS
    TOOL, SOURCE = sys.argv[1], Path(sys.argv[2])
    SCHEMAS, GRAPHS = SOURCE / "docs" / "schemas", SOURCE / "examples" / "graphs"
    unittest.main(argv=sys.argv[:1], verbosity=2)


if __name__ == "__main__":
    main()

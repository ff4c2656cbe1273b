#!/usr/bin/env python3
"""The catalogs keep the reference message tables (data/message_tables.md): every English
message with its key, order, text and arguments, and every text already fixed in another
language."""

import json
import os
import re
import unittest
from collections import OrderedDict

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("VELLORA_SOURCE_DIR", os.path.join(HERE, "..", "..", ".."))
CATALOGS = os.path.join(SOURCE, "app", "l10n", "catalogs")
TABLES = os.path.join(HERE, "data", "message_tables.md")
STRING = r'"((?:[^"\\]|\\.)*)"'


def unquote(text):
    return re.sub(r"\\(.)", r"\1", text)


def parse_text(cell):
    """A table cell as a string, an OrderedDict of plural forms, or None for a described text."""
    m = re.fullmatch(STRING, cell)
    if m:
        return unquote(m.group(1))
    forms = re.findall(r"(zero|one|two|few|many|other) " + STRING, cell)
    if forms and "; ".join(f'{c} "{t}"' for c, t in forms) == cell:
        return OrderedDict((c, unquote(t)) for c, t in forms)
    if cell.startswith("(our own wording"):
        return None
    raise AssertionError(f"unreadable text cell: {cell}")


def parse_arguments(cell):
    if cell == "-":
        return []
    out = []
    for part in re.split(r";\s*(?=`\w+`:)", cell):
        m = re.fullmatch(r"`(\w+)`: (String|int), (.*)", part.strip(), re.S)
        assert m, part
        out.append((m.group(1), m.group(2)))
    return out


def read_tables():
    """-> ({(family, area): [(key, text, arguments)]}, {(family, key): {lang: text}})"""
    sections, fixed = OrderedDict(), OrderedDict()
    section = key = columns = None
    with open(TABLES, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if line.startswith("# "):
                family, area = line[2:].split()
                section = (family, area)
                sections[section] = []
                key = columns = None
            elif line.startswith("## "):
                key = line[3:]
                columns = None
            elif line.startswith("|") and not line.startswith("|---"):
                cells = [c.strip() for c in line.strip().strip("|").split(" | ")]
                if key is None:
                    sections[section].append(
                        (cells[0].strip("`"), parse_text(cells[1]), parse_arguments(cells[2])))
                elif key == "language names":
                    if cells[0] == "Key":
                        columns = cells[1:]
                        continue
                    texts = fixed.setdefault((section[0], cells[0].strip("`")), {})
                    texts.update(zip(columns, map(parse_text, cells[1:])))
                else:
                    fixed.setdefault((section[0], key), {})[cells[0]] = parse_text(cells[1])
    return sections, fixed


def read_catalog(family, lang, area):
    path = os.path.join(CATALOGS, family, lang, area + ".json")
    with open(path, encoding="utf-8") as f:
        return json.load(f, object_pairs_hook=OrderedDict)


class CatalogTablesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sections, cls.fixed = read_tables()

    def test_english_catalogs_match_the_tables(self):
        for (family, area), rows in self.sections.items():
            with self.subTest(family=family, area=area):
                doc = read_catalog(family, "en", area)
                keys = [k for k in doc if not k.startswith("@")]
                self.assertEqual(keys, [row[0] for row in rows], "keys or their order differ")
                for key, text, arguments in rows:
                    if text is not None:
                        self.assertEqual(doc[key], text, key)
                    else:
                        self.assertTrue(doc[key].strip(), f"{key} needs an English text")
                    declared = [(a["name"], a["type"])
                                for a in doc.get("@" + key, {}).get("arguments", [])]
                    self.assertEqual(declared, arguments, f"{key}: arguments")

    def test_every_family_area_is_covered_by_the_tables(self):
        on_disk = set()
        for family in os.listdir(CATALOGS):
            en = os.path.join(CATALOGS, family, "en")
            if os.path.isdir(en):
                on_disk |= {(family, f[:-5]) for f in os.listdir(en) if f.endswith(".json")}
        self.assertEqual(on_disk, set(self.sections))

    def test_fixed_texts_of_other_languages_are_in_their_catalogs(self):
        area_of = {(family, key): area for (family, area), rows in self.sections.items()
                   for key, _, _ in rows}
        for (family, key), texts in self.fixed.items():
            area = area_of[(family, key)]
            for lang, text in texts.items():
                with self.subTest(family=family, key=key, lang=lang):
                    doc = read_catalog(family, lang, area)
                    if lang == "pt_BR" and key not in doc:
                        # Brazilian Portuguese keeps only what differs from Portuguese.
                        doc = read_catalog(family, "pt", area)
                    self.assertIn(key, doc, "missing")
                    self.assertEqual(doc[key], text)


if __name__ == "__main__":
    unittest.main()

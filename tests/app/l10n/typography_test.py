#!/usr/bin/env python3
"""Typography a reader notices at a line break or between scripts: French keeps ? ; ! : and « »
attached to their word with no-break spaces, and Japanese sets a Latin word apart from the
Japanese around it with a half-width space. Texts the message tables fix stay as they are."""

import json
import os
import re
import unittest

from catalog_tables_test import CATALOGS, read_tables

# An ordinary space before a French sign, or just inside French quotation marks.
FRENCH_BREAKABLE = re.compile(r" [?;!:]|« | »")
# A Latin letter touching kana or kanji, on either side.
JAPANESE = "[\u3040-\u30ff\u4e00-\u9fff]"
LATIN_TOUCHING = re.compile(f"[A-Za-z]{JAPANESE}|{JAPANESE}[A-Za-z]")


def texts(lang, fixed):
    """(family/area: key, form, text) for every text of a language the tables do not fix."""
    for family in sorted(os.listdir(CATALOGS)):
        folder = os.path.join(CATALOGS, family, lang)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                doc = json.load(f)
            for key, value in doc.items():
                if key.startswith("@"):
                    continue
                if fixed.get((family, key), {}).get(lang) == value:
                    continue
                forms = value.items() if isinstance(value, dict) else [("", value)]
                for form, text in forms:
                    yield f"{family}/{lang}/{name}: {key} {form}".rstrip(), text


class TypographyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fixed = read_tables()[1]

    def test_french_signs_and_quotes_never_wrap_alone(self):
        checked = 0
        for where, text in texts("fr", self.fixed):
            checked += 1
            with self.subTest(where=where):
                self.assertIsNone(FRENCH_BREAKABLE.search(text), repr(text))
        self.assertGreater(checked, 0)

    def test_japanese_sets_latin_words_apart(self):
        checked = 0
        for where, text in texts("ja", self.fixed):
            checked += 1
            with self.subTest(where=where):
                self.assertIsNone(LATIN_TOUCHING.search(text), text)
        self.assertGreater(checked, 0)

    def test_the_checks_catch_what_they_are_for(self):
        self.assertIsNotNone(FRENCH_BREAKABLE.search("Supprimer ?"))
        self.assertIsNotNone(FRENCH_BREAKABLE.search("Quota : 5 Go"))
        self.assertIsNotNone(FRENCH_BREAKABLE.search("dans « {albumName}\u00a0»"))
        self.assertIsNone(FRENCH_BREAKABLE.search("Supprimer «\u00a0{albumName}\u00a0»\u202f?"))
        self.assertIsNotNone(LATIN_TOUCHING.search("Velloraを終了"))
        self.assertIsNotNone(LATIN_TOUCHING.search("写真をVellora"))
        self.assertIsNone(LATIN_TOUCHING.search("Vellora を終了（UTC{offset}）"))


if __name__ == "__main__":
    unittest.main()

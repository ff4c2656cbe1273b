#!/usr/bin/env python3
"""What the generator lets pass but a reader would notice, over every catalog of every family:
a Brazilian text that only copies the Portuguese one, and a Polish, Russian or Ukrainian plural
without the forms its counts need."""

import json
import os
import re
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("VELLORA_SOURCE_DIR", os.path.join(HERE, "..", "..", ".."))
CATALOGS = os.path.join(SOURCE, "app", "l10n", "catalogs")

# The one plural whose abbreviated unit does not inflect: it has the one and other forms only.
INVARIABLE = {"hiddenLockIdleMinutes"}
COUNT = re.compile(r"\{count(Text)?\}")


def families():
    for family in sorted(os.listdir(CATALOGS)):
        english = os.path.join(CATALOGS, family, "en")
        if os.path.isdir(english):
            yield family, sorted(name[:-5] for name in os.listdir(english) if name.endswith(".json"))


def read(family, lang, area):
    path = os.path.join(CATALOGS, family, lang, area + ".json")
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        return {k: v for k, v in json.load(f).items() if not k.startswith("@")}


class CatalogFormsTest(unittest.TestCase):
    def test_brazilian_catalogs_hold_only_what_differs(self):
        for family, areas in families():
            for area in areas:
                english = read(family, "en", area)
                portuguese = read(family, "pt", area)
                for key, text in read(family, "pt_BR", area).items():
                    where = f"{family}/pt_BR/{area}: {key}"
                    self.assertIn(key, english, where)
                    self.assertNotEqual(text, portuguese.get(key), "copies pt: " + where)

    # A missing few or many form would show the fractional form ("5 объекта"); a Russian or
    # Ukrainian one form without the number would say "1" for 21.
    def test_slavic_plurals_have_the_forms_their_counts_need(self):
        checked = 0
        for family, areas in families():
            for area in areas:
                plurals = [k for k, v in read(family, "en", area).items()
                           if isinstance(v, dict) and k not in INVARIABLE]
                for lang in ("pl", "ru", "uk"):
                    catalog = read(family, lang, area)
                    for key in plurals:
                        where = f"{family}/{lang}/{area}: {key}"
                        forms = catalog.get(key)
                        self.assertIsInstance(forms, dict, where)
                        for form in ("one", "few", "many", "other"):
                            self.assertIn(form, forms, where)
                        if lang != "pl":
                            self.assertRegex(forms["one"], COUNT, where)
                        checked += 1
        self.assertGreater(checked, 0)


if __name__ == "__main__":
    unittest.main()

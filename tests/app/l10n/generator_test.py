#!/usr/bin/env python3
"""The catalog generator refuses faulty catalogs and falls back to English for missing texts."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("VELLORA_SOURCE_DIR", os.path.join(HERE, "..", "..", ".."))
GENERATOR = os.path.join(SOURCE, "app", "l10n", "generator", "l10n_gen.py")

ENGLISH = {
    "@@locale": "en",
    "title": "Albums",
    "folderUnavailable": "{folderName} unavailable",
    "@folderUnavailable": {"arguments": [{"name": "folderName", "type": "String"}]},
    "itemsCount": {"zero": "No items", "one": "1 item", "other": "{count} items"},
    "@itemsCount": {"arguments": [{"name": "count", "type": "int"}]},
}


class GeneratorTest(unittest.TestCase):
    def run_generator(self, translations, english=None, out=False):
        """Writes a small app family (English plus `translations`, {lang: doc}) and runs the
        generator on it; returns (exit code, stdout, stderr, output folder)."""
        root = tempfile.mkdtemp(prefix="l10n_gen_test_")
        catalogs = os.path.join(root, "catalogs")
        for lang, doc in {"en": english or ENGLISH, **translations}.items():
            os.makedirs(os.path.join(catalogs, lang))
            with open(os.path.join(catalogs, lang, "library.json"), "w", encoding="utf-8") as f:
                json.dump(doc, f, ensure_ascii=False)
        command = [sys.executable, GENERATOR, "--family", "app", "--catalogs", catalogs]
        command += ["--out", os.path.join(root, "out")] if out else ["--check"]
        done = subprocess.run(command, capture_output=True, text=True)
        return done.returncode, done.stdout, done.stderr, os.path.join(root, "out")

    def test_faulty_catalogs_fail_with_the_file_key_and_fault(self):
        cases = [
            ("misspelt placeholder", "de", {"folderUnavailable": "{folder} nicht verfügbar"},
             "folderUnavailable: placeholders differ from English (missing ['folderName']; "
             "unexpected ['folder'])"),
            ("dropped placeholder", "fr", {"folderUnavailable": "indisponible"},
             "placeholders differ from English (missing ['folderName'])"),
            ("form the language lacks", "de",
             {"itemsCount": {"one": "1 Element", "few": "{count} Elemente", "other": "{count}"}},
             "plural form 'few' is not allowed in de"),
            ("two in Polish", "pl", {"itemsCount": {"two": "{count}", "other": "{count}"}},
             "plural form 'two' is not allowed in pl"),
            ("no other form", "ru", {"itemsCount": {"one": "{count} объект"}},
             "plural message has no 'other' form"),
            ("unclosed brace", "es", {"folderUnavailable": "{folderName no disponible"},
             "unbalanced braces"),
            ("stray closing brace", "it", {"title": "Album}"}, "unbalanced braces"),
            ("key unknown to English", "nl", {"albums": "Albums"}, "key not in the English template"),
            ("plural given as text", "fi", {"itemsCount": "{count} kohdetta"},
             "a plural message needs plural forms"),
            ("wrong locale tag", "tr", {"@@locale": "de"}, "\"@@locale\" must be \"tr\""),
            ("arguments outside English", "uk", {"@title": {"arguments": []}},
             "only the English template declares arguments"),
        ]
        for name, lang, entries, expected in cases:
            with self.subTest(name):
                code, _, err, _ = self.run_generator({lang: {"@@locale": lang, **entries}})
                self.assertEqual(code, 1, err)
                self.assertIn(f"{lang}{os.sep}library.json", err)
                self.assertIn(expected, err)

    def test_faulty_english_template_fails(self):
        cases = [
            ("undeclared placeholder", {"@@locale": "en", "a": "{name}"}, "not declared"),
            ("plural without count", {"@@locale": "en", "a": {"other": "x"}},
             "needs an int argument 'count'"),
            ("reserved key", {"@@locale": "en", "delegate": "x"}, "not a usable message key"),
        ]
        for name, english, expected in cases:
            with self.subTest(name):
                code, _, err, _ = self.run_generator({}, english=english)
                self.assertEqual(code, 1)
                self.assertIn(expected, err)

    def test_missing_translation_is_reported_and_falls_back_to_english(self):
        translations = {
            "de": {"@@locale": "de", "title": "Alben"},
            "pt": {"@@locale": "pt", "title": "Álbuns", "folderUnavailable": "{folderName} indisponível"},
            "pt_BR": {"@@locale": "pt_BR", "title": "Álbuns"},
        }
        code, out, err, folder = self.run_generator(translations, out=True)
        self.assertEqual(code, 0, err)
        with open(os.path.join(folder, "l10n_report_app.txt"), encoding="utf-8") as f:
            report = f.read()
        self.assertIn("de: 2 missing (shown in English)\n  library/folderUnavailable\n"
                      "  library/itemsCount\n", report)
        self.assertIn("pt_BR: 1 own texts, the rest from pt; 1 equal to pt and not needed\n"
                      "  library/title\n", report)
        with open(os.path.join(folder, "app_localizations_de.cpp"), encoding="utf-8") as f:
            german = f.read()
        self.assertIn('QStringLiteral("Alben")', german)
        self.assertIn('joinText({folderName, u" unavailable"})', german)
        self.assertIn("translations missing", out)


if __name__ == "__main__":
    unittest.main()

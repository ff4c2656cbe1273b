#!/usr/bin/env python3
"""The catalog generator refuses faulty catalogs and falls back to English for missing texts;
with the switch the build turns on, a missing text fails instead. The real catalogs are complete."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("VELLORA_SOURCE_DIR", os.path.join(HERE, "..", "..", ".."))
GENERATOR = os.path.join(SOURCE, "app", "l10n", "generator", "l10n_gen.py")
FAMILY_CMAKE = os.path.join(SOURCE, "app", "l10n", "generator", "l10n_family.cmake")
CATALOGS = os.path.join(SOURCE, "app", "l10n", "catalogs")
FAMILIES = ["app", "core", "marrowgate", "quenfield", "tessaran_sync"]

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
        self.addCleanup(shutil.rmtree, root, True)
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


class CompletenessTest(unittest.TestCase):
    """Every language has the text of every message, and the build keeps it that way."""

    def run_build_generator(self, family, catalogs, out=None):
        command = [sys.executable, GENERATOR, "--family", family, "--catalogs", catalogs,
                   "--require-complete"]
        command += ["--out", out] if out else ["--check"]
        return subprocess.run(command, capture_output=True, text=True)

    def test_every_family_has_every_message_in_every_language(self):
        for family in FAMILIES:
            with self.subTest(family):
                done = self.run_build_generator(family, os.path.join(CATALOGS, family))
                self.assertEqual(done.returncode, 0, done.stderr)
                languages = [line for line in done.stdout.splitlines() if "missing" in line]
                self.assertEqual(len(languages), 13)
                for line in languages:
                    self.assertRegex(line, r"^[a-z]{2}: 0 missing ")

    def test_the_build_fails_when_one_german_key_is_deleted(self):
        with open(FAMILY_CMAKE, encoding="utf-8") as f:
            self.assertIn("--require-complete", f.read(), "the build must run with the switch on")
        root = tempfile.mkdtemp(prefix="l10n_complete_test_")
        self.addCleanup(shutil.rmtree, root, True)
        catalogs = os.path.join(root, "app")
        shutil.copytree(os.path.join(CATALOGS, "app"), catalogs)
        path = os.path.join(catalogs, "de", "library.json")
        with open(path, encoding="utf-8") as f:
            german = json.load(f)
        key = next(k for k in german if not k.startswith("@"))
        del german[key]
        with open(path, "w", encoding="utf-8") as f:
            json.dump(german, f, ensure_ascii=False, indent=2)

        out = os.path.join(root, "out")
        done = self.run_build_generator("app", catalogs, out)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("app: missing translations: 1;", done.stderr)
        self.assertIn(f"{os.path.join('de', 'library.json')}: {key}\n", done.stderr)
        self.assertNotIn("English", done.stdout)
        # No sources are written for the build to go on with; the report names the key.
        self.assertEqual([n for n in os.listdir(out) if not n.endswith(".txt")], [])
        with open(os.path.join(out, "l10n_report_app.txt"), encoding="utf-8") as f:
            self.assertIn(f"de: 1 missing (shown in English)\n  library/{key}\n", f.read())


if __name__ == "__main__":
    unittest.main()

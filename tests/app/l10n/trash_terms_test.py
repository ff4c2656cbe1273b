#!/usr/bin/env python3
"""Each language names the Linux system trash with one term in every message about it, and keeps
the Windows Recycle Bin's own wording apart where the two differ."""

import json
import os
import re
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("VELLORA_SOURCE_DIR", os.path.join(HERE, "..", "..", ".."))
CATALOGS = os.path.join(SOURCE, "app", "l10n", "catalogs")

SYSTEM_TRASH = {
    "files": ["itemsMovedToTrash", "moveToTrashMessage", "moveToTrash", "moveToTrashFailed",
              "restoreFromTrashFailed", "moveToTrashConfirm"],
    "folders": ["folderInTrash"],
}
RECYCLE_BIN = {
    "files": ["itemsMovedToRecycleBin", "moveToRecycleBinMessage", "moveToRecycleBin",
              "moveToRecycleBinFailed", "moveToRecycleBinConfirm"],
}

# language: (system trash must match, system trash must not match,
#            recycle bin must match, recycle bin must not match)
TERMS = {
    "de": (r"Papierkorb", r"verschieb|verschob|Windows", r"Papierkorb", r"\blegen|gelegt"),
    "eo": (r"Rubujo", None, r"Rubujo", None),
    "es": (r"Papelera", r"reciclaje", r"Papelera de reciclaje", None),
    "fi": (r"roskakori", None, r"roskakori", None),
    "fr": (r"Corbeille", r"[Dd]éplac|Windows", r"Corbeille", r"\b[Pp]lac"),
    "it": (r"Cestino", None, r"Cestino", None),
    "ja": (r"ゴミ箱", r"ごみ箱", r"ごみ箱", r"ゴミ箱"),
    "nl": (r"Prullenmand", r"Prullenbak", r"Prullenbak", r"Prullenmand"),
    "pl": (r"Kosz", None, r"Kosz", None),
    "pt": (r"\bLixo\b", r"Reciclagem|Lixeira", r"Reciclagem", r"\bLixo\b"),
    "pt_BR": (r"\bLixo\b", r"Lixeira", r"Lixeira", r"\bLixo\b"),
    "ru": (r"Корзин", None, r"Корзин", None),
    "tr": (r"Çöp Sepeti", r"Geri Dönüşüm|[Çç]öp [Kk]utusu|Çöpe", r"Geri Dönüşüm Kutusu",
           r"Çöp"),
    "uk": (r"Смітник", r"Кошик", r"Кошик", r"Смітник"),
}


def read(lang, area):
    path = os.path.join(CATALOGS, "app", lang, area + ".json")
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def texts(lang, area, key):
    """The text a language shows for a key; Brazilian Portuguese falls back to Portuguese."""
    doc = read(lang, area)
    if key not in doc and lang == "pt_BR":
        doc = read("pt", area)
    value = doc[key]
    return list(value.values()) if isinstance(value, dict) else [value]


class TrashTermsTest(unittest.TestCase):
    def check(self, lang, messages, must, must_not):
        for area, keys in messages.items():
            for key in keys:
                for text in texts(lang, area, key):
                    with self.subTest(lang=lang, key=key, text=text):
                        self.assertRegex(text, must)
                        if must_not:
                            self.assertNotRegex(text, must_not)

    def test_every_language_has_terms(self):
        languages = {d for d in os.listdir(os.path.join(CATALOGS, "app")) if d != "en"}
        self.assertEqual(languages, set(TERMS))

    def test_system_trash_has_one_term_per_language(self):
        for lang, (must, must_not, _, _) in TERMS.items():
            self.check(lang, SYSTEM_TRASH, must, must_not)

    def test_recycle_bin_keeps_its_own_term(self):
        for lang, (_, _, must, must_not) in TERMS.items():
            self.check(lang, RECYCLE_BIN, must, must_not)


if __name__ == "__main__":
    unittest.main()

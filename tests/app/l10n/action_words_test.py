#!/usr/bin/env python3
"""Within each language, the words for two actions a user must never confuse stay apart: quitting
the app and signing out of the account."""

import json
import os
import unittest

from catalog_tables_test import CATALOGS

LANGUAGES = sorted(d for d in os.listdir(os.path.join(CATALOGS, "app")))
QUIT = [("marrowgate", "kit", "quit"), ("app", "shell", "quitVellora")]
SIGN_OUT = [("tessaran_sync", "sync", "signOut"), ("tessaran_sync", "sync", "signOutDeviceConfirm")]


def text(family, lang, area, key):
    """What a language shows; Brazilian Portuguese falls back to Portuguese."""
    for candidate in ([lang, "pt"] if lang == "pt_BR" else [lang]):
        path = os.path.join(CATALOGS, family, candidate, area + ".json")
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        if key in doc:
            return doc[key]
    raise KeyError(f"{family}/{lang}/{area}: {key}")


def apart(quit_text, sign_out_text):
    """A sign-out button is neither the Quit text nor the start of it ("Sair" / "Sair do …")."""
    quit_text, sign_out_text = quit_text.casefold(), sign_out_text.casefold()
    return quit_text != sign_out_text and not quit_text.startswith(sign_out_text + " ")


class ActionWordsTest(unittest.TestCase):
    def test_quit_and_sign_out_differ_in_every_language(self):
        self.assertEqual(len(LANGUAGES), 15)
        for lang in LANGUAGES:
            for quit_key in QUIT:
                for sign_out_key in SIGN_OUT:
                    quit_text = text(quit_key[0], lang, quit_key[1], quit_key[2])
                    sign_out_text = text(sign_out_key[0], lang, sign_out_key[1], sign_out_key[2])
                    with self.subTest(lang=lang, quit=quit_key[2], sign_out=sign_out_key[2]):
                        self.assertTrue(apart(quit_text, sign_out_text),
                                        f"{quit_text!r} / {sign_out_text!r}")

    def test_the_check_catches_a_shared_word(self):
        self.assertFalse(apart("Выйти", "Выйти"))
        self.assertFalse(apart("Sair do Vellora", "Sair"))
        self.assertTrue(apart("Sair do Vellora", "Sair da conta"))
        self.assertTrue(apart("Завершить", "Выйти"))


if __name__ == "__main__":
    unittest.main()

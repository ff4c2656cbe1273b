#!/usr/bin/env python3
"""Messages that take a count only as finished text, with no plural forms to choose from, must read
right with any number. Each is kept rendered with 1, 2, 5 and 21 in every language in
data/count_text_renderings.md, which was read line by line once; a change to one of these texts,
or a new such message, fails here until the file is written again (--write) and read again."""

import json
import os
import re
import sys
import unittest

from catalog_tables_test import CATALOGS, HERE, read_tables

RENDERINGS = os.path.join(HERE, "data", "count_text_renderings.md")
# The arguments that carry a number of items as text.
COUNT_ARGUMENTS = {"remaining", "countText", "current", "total", "inCloud"}
NUMBERS = ["1", "2", "5", "21"]
PLACEHOLDER = re.compile(r"\{(\w+)\}")
HEADER = """<!-- Messages that take a count only as text, rendered with 1, 2, 5 and 21 in every
     language. Written by count_text_test.py --write and read line by line: a number and the
     words around it must agree in each line. Other arguments stay as {name}. A * marks a text
     the message tables fix word for word; it keeps its wording even where a number does not
     agree. -->
"""


def load(family, lang, area):
    path = os.path.join(CATALOGS, family, lang, area + ".json")
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def count_text_messages():
    """(family, area, key) of every message without plural forms that takes a count as text."""
    for family in sorted(os.listdir(CATALOGS)):
        english = os.path.join(CATALOGS, family, "en")
        if not os.path.isdir(english):
            continue
        for name in sorted(os.listdir(english)):
            area = name[:-5]
            doc = load(family, "en", area)
            for key, value in doc.items():
                if key.startswith("@") or isinstance(value, dict):
                    continue
                names = {a["name"] for a in doc.get("@" + key, {}).get("arguments", [])}
                if names & COUNT_ARGUMENTS:
                    yield family, area, key


def render():
    sections, fixed = read_tables()
    english = {(family, key): text for (family, _), rows in sections.items()
               for key, text, _ in rows}
    languages = sorted(os.listdir(os.path.join(CATALOGS, "app")))
    lines = [HEADER]
    for family, area, key in count_text_messages():
        lines.append(f"## {family} {key}\n")
        for lang in languages:
            text = load(family, lang, area).get(key)
            if text is None and lang == "pt_BR":
                text = load(family, "pt", area)[key]
            quoted = (english.get((family, key)) if lang == "en"
                      else fixed.get((family, key), {}).get(lang))
            mark = "*" if quoted == text else ""
            for n in NUMBERS:
                shown = PLACEHOLDER.sub(
                    lambda m: n if m.group(1) in COUNT_ARGUMENTS else m.group(0), text)
                lines.append(f"| {lang}{mark} | {n} | {shown} |\n")
        lines.append("\n")
    return "".join(lines)


class CountTextTest(unittest.TestCase):
    def test_renderings_are_the_reviewed_ones(self):
        with open(RENDERINGS, encoding="utf-8") as f:
            kept = f.read()
        self.assertEqual(render(), kept,
                         "a count-as-text message changed: run count_text_test.py --write, "
                         "read the new lines, and commit them")

    def test_every_count_text_message_is_found(self):
        keys = {key for _, _, key in count_text_messages()}
        # The ones a reader sees most, as a guard against the selection silently shrinking.
        self.assertLessEqual({"backupStatusPausedLeft", "backupCloudSummaryWithRemaining",
                              "deleteBackupMessage", "backupQuotaFitsNewest"}, keys)


if __name__ == "__main__":
    if sys.argv[1:] == ["--write"]:
        with open(RENDERINGS, "w", encoding="utf-8") as f:
            f.write(render())
    else:
        unittest.main()

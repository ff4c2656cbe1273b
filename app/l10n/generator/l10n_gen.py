#!/usr/bin/env python3
"""Builds one message family from its JSON catalogs.

Reads app/l10n/catalogs/<family>/<language>/<area>.json, checks every catalog against the English
template and writes the family's C++ sources: the abstract message class with its lookup,
delegate and accessors, and one class per interface language. Any fault in a catalog stops the
build with a message naming the file and the key. A missing translation goes into the report;
with --require-complete (as the build runs it) it stops the build too, otherwise the language
falls back to English (pt_BR takes Portuguese for whatever it does not give itself).
"""

import argparse
import json
import os
import re
import sys
from collections import OrderedDict

# Interface languages in the order every list of them uses.
LANGUAGES = ["de", "en", "eo", "es", "fi", "fr", "it", "ja", "nl", "pl", "pt", "pt_BR", "ru", "tr",
             "uk"]

# Plural forms a message may have, per language.
ALLOWED_FORMS = {lang: ("zero", "one", "other") for lang in LANGUAGES}
for _lang in ("pl", "ru", "uk"):
    ALLOWED_FORMS[_lang] = ("zero", "one", "few", "many", "other")
FORM_ORDER = ("zero", "one", "two", "few", "many", "other")

# Family id -> (message class, header stem, accessor kind, extra accessor name).
#   "required": of() throws when the scope has no object of the family.
#   "optional": of() may return nothing; the extra accessor is required (throws) ...
#   "english":  ... or falls back to a new English object.
FAMILIES = {
    "app": ("AppLocalizations", "app_localizations", "required", None),
    "core": ("VelloraCoreLocalizations", "vellora_core_localizations", "optional",
             "coreLocalizationsOf"),
    "marrowgate": ("MarrowgateLocalizations", "marrowgate_localizations", "english",
                   "marrowgateLocalizationsOrEnglish"),
    "quenfield": ("QuenfieldLocalizations", "quenfield_localizations", "english",
                  "quenfieldLocalizationsOrEnglish"),
    "tessaran_sync": ("TessaranSyncLocalizations", "tessaran_sync_localizations", "english",
                      "tessaranSyncLocalizationsOrEnglish"),
}

# Placeholders that show the count itself (as digits or as the caller's formatted text).
COUNT_PLACEHOLDERS = {"count", "countText"}
ARG_TYPES = {"String": "const QString&", "int": "qint64"}
NAME_RE = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")
KEY_RE = re.compile(r"[a-z][A-Za-z0-9]*\Z")
# Members every message class already has, and words C++ keeps for itself.
RESERVED = {"localeName", "delegate", "of"} | set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern
false float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr
operator or or_eq private protected public register reinterpret_cast requires return short signed
sizeof static static_assert static_cast struct switch template this thread_local throw true try
typedef typeid typename union unsigned using virtual void volatile wchar_t while xor xor_eq
""".split())


class CatalogError(Exception):
    pass


class Message:
    def __init__(self, key, area, value, arguments):
        self.key = key
        self.area = area
        self.value = value  # str, or OrderedDict form -> template
        self.arguments = arguments  # list of (name, type, description)

    @property
    def is_plural(self):
        return isinstance(self.value, dict)


def parse_template(text, where):
    """Splits a template into literal and placeholder pieces: [("lit", s) | ("arg", name)]."""
    pieces = []
    i = 0
    literal = []
    while i < len(text):
        c = text[i]
        if c == "{":
            end = text.find("}", i + 1)
            nested = text.find("{", i + 1)
            if end < 0 or (0 <= nested < end):
                raise CatalogError(f"{where}: unbalanced braces: '{{' at offset {i} is not closed")
            name = text[i + 1:end]
            if not NAME_RE.match(name):
                raise CatalogError(f"{where}: '{{{name}}}' is not a placeholder name")
            if literal:
                pieces.append(("lit", "".join(literal)))
                literal = []
            pieces.append(("arg", name))
            i = end + 1
        elif c == "}":
            raise CatalogError(f"{where}: unbalanced braces: '}}' at offset {i} has no '{{'")
        else:
            literal.append(c)
            i += 1
    if literal:
        pieces.append(("lit", "".join(literal)))
    return pieces


def placeholders(value, where):
    forms = value.values() if isinstance(value, dict) else [value]
    names = set()
    for form in forms:
        names |= {n for kind, n in parse_template(form, where) if kind == "arg"}
    return names


def load_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f, object_pairs_hook=OrderedDict)
    except json.JSONDecodeError as e:
        raise CatalogError(f"{path}: not valid JSON: {e}")


def check_plural_forms(value, lang, where):
    if not value:
        raise CatalogError(f"{where}: a plural message needs forms")
    for form, text in value.items():
        if form not in ALLOWED_FORMS[lang]:
            raise CatalogError(
                f"{where}: plural form '{form}' is not allowed in {lang} "
                f"(allowed: {', '.join(ALLOWED_FORMS[lang])})")
        if not isinstance(text, str):
            raise CatalogError(f"{where}: plural form '{form}' must be a string")
    if "other" not in value:
        raise CatalogError(f"{where}: plural message has no 'other' form")


def check_locale(doc, lang, path):
    if doc.get("@@locale") != lang:
        raise CatalogError(f"{path}: \"@@locale\" must be \"{lang}\", found {doc.get('@@locale')!r}")


def load_template(catalogs):
    """Reads the English catalogs: the keys, their order, arguments and plural shape."""
    en_dir = os.path.join(catalogs, "en")
    if not os.path.isdir(en_dir):
        raise CatalogError(f"{en_dir}: the English template is missing")
    areas = sorted(f[:-5] for f in os.listdir(en_dir) if f.endswith(".json"))
    messages = OrderedDict()
    for area in areas:
        path = os.path.join(en_dir, area + ".json")
        doc = load_json(path)
        check_locale(doc, "en", path)
        meta = {k[1:]: v for k, v in doc.items() if k.startswith("@") and k != "@@locale"}
        for key, value in doc.items():
            if key.startswith("@"):
                continue
            where = f"{path}: {key}"
            if not KEY_RE.match(key) or key in RESERVED:
                raise CatalogError(f"{where}: not a usable message key")
            if key in messages:
                raise CatalogError(f"{where}: key already declared in area {messages[key].area}")
            arguments = []
            for arg in (meta.pop(key, None) or {}).get("arguments", []):
                name, typ = arg.get("name"), arg.get("type")
                if not isinstance(name, str) or not NAME_RE.match(name) or typ not in ARG_TYPES:
                    raise CatalogError(f"{where}: argument {arg!r} needs a name and a type "
                                       f"({' or '.join(ARG_TYPES)})")
                if any(a[0] == name for a in arguments):
                    raise CatalogError(f"{where}: argument '{name}' declared twice")
                arguments.append((name, typ, arg.get("description", "")))
            if isinstance(value, dict):
                check_plural_forms(value, "en", where)
                count = [a for a in arguments if a[0] == "count"]
                if not count or count[0][1] != "int":
                    raise CatalogError(f"{where}: a plural message needs an int argument 'count'")
            elif not isinstance(value, str):
                raise CatalogError(f"{where}: a message is a string or an object of plural forms")
            used = placeholders(value, where)
            declared = {a[0] for a in arguments}
            unknown = used - declared
            if unknown:
                raise CatalogError(f"{where}: placeholders {sorted(unknown)} are not declared "
                                   f"arguments")
            unused = declared - used - ({"count"} if isinstance(value, dict) else set())
            if unused:
                raise CatalogError(f"{where}: arguments {sorted(unused)} appear in no text")
            messages[key] = Message(key, area, value, arguments)
        if meta:
            raise CatalogError(f"{path}: metadata for unknown keys {sorted(meta)}")
    if not messages:
        raise CatalogError(f"{en_dir}: the English template holds no message")
    return areas, messages


def load_translation(catalogs, lang, areas, messages, report):
    """Reads one language's catalogs and checks them against the template."""
    texts = OrderedDict()
    lang_dir = os.path.join(catalogs, lang)
    files = sorted(f[:-5] for f in os.listdir(lang_dir) if f.endswith(".json")) \
        if os.path.isdir(lang_dir) else []
    for area in files:
        path = os.path.join(lang_dir, area + ".json")
        if area not in areas:
            raise CatalogError(f"{path}: no English catalog {area}.json for this area")
        doc = load_json(path)
        check_locale(doc, lang, path)
        for key, value in doc.items():
            if key == "@@locale":
                continue
            where = f"{path}: {key}"
            if key.startswith("@"):
                raise CatalogError(f"{where}: only the English template declares arguments")
            message = messages.get(key)
            if message is None:
                raise CatalogError(f"{where}: key not in the English template")
            if message.area != area:
                raise CatalogError(f"{where}: key belongs to area '{message.area}'")
            if key in texts:
                raise CatalogError(f"{where}: key given twice")
            if message.is_plural:
                if not isinstance(value, dict):
                    raise CatalogError(f"{where}: a plural message needs plural forms")
                check_plural_forms(value, lang, where)
            elif not isinstance(value, str):
                raise CatalogError(f"{where}: a message without plural forms is a string")
            expected = placeholders(message.value, where)
            found = placeholders(value, where)
            if found != expected:
                missing = sorted(expected - found)
                extra = sorted(found - expected)
                detail = "; ".join(p for p in (f"missing {missing}" if missing else "",
                                               f"unexpected {extra}" if extra else "") if p)
                raise CatalogError(f"{where}: placeholders differ from English ({detail})")
            texts[key] = value
    return texts


# ---------------------------------------------------------------------------------------------
# C++ output


def class_suffix(lang):
    return "".join(p[:1].upper() + p[1:].lower() for p in lang.split("_"))


def cpp_string(text):
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20:
            out.append(f"\\{ord(ch):03o}")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def signature(message, with_names=True):
    parts = []
    for name, typ, _ in message.arguments:
        parts.append(f"{ARG_TYPES[typ]} {name}" if with_names else ARG_TYPES[typ])
    return ", ".join(parts)


def unused_marks(message, used):
    return "".join(f"  Q_UNUSED({name});\n" for name, _, _ in message.arguments if name not in used)


def template_expr(text, message):
    """A C++ expression that yields the filled-in template as a QString."""
    pieces = parse_template(text, message.key)
    types = {name: typ for name, typ, _ in message.arguments}
    if all(kind == "lit" for kind, _ in pieces):
        return f"QStringLiteral({cpp_string(text)})"
    if len(pieces) == 1 and types[pieces[0][1]] == "String":
        return f"QString({pieces[0][1]})"
    parts = []
    for kind, value in pieces:
        if kind == "lit":
            parts.append(f"u{cpp_string(value)}")
        elif types[value] == "int":
            parts.append(f"QString::number({value})")
        else:
            parts.append(value)
    return "joinText({" + ", ".join(parts) + "})"


def message_body(message, value):
    if not message.is_plural:
        used = placeholders(value, message.key)
        return unused_marks(message, used) + f"  return {template_expr(value, message)};\n"
    used = placeholders(value, message.key) | {"count"}
    lines = [unused_marks(message, used), "  PluralForms forms;\n"]
    for form in FORM_ORDER:
        if form in value:
            lines.append(f"  forms.{form} = {template_expr(value[form], message)};\n")
    if "one" in value and not placeholders(value["one"], message.key) & COUNT_PLACEHOLDERS:
        lines.append("  forms.oneShowsCount = false;\n")
    lines.append("  return selectPluralForm(count, localeName(), std::move(forms));\n")
    return "".join(lines)


def doc_comment(message):
    if message.is_plural:
        shown = "; ".join(f"{k} \"{v}\"" for k, v in message.value.items())
    else:
        shown = f"\"{message.value}\""
    return f"  // {shown}".replace("\n", " ")


HEADER_NOTE = "// Generated by app/l10n/generator/l10n_gen.py from app/l10n/catalogs/{family}; do not edit.\n"


def generate(family, messages, texts_by_lang):
    cls, stem, kind, extra = FAMILIES[family]
    note = HEADER_NOTE.format(family=family)
    files = {}

    # The abstract message class.
    h = [note, "#pragma once\n\n",
         '#include "app/l10n/messages/localizations_delegate.h"\n\n',
         "#include <QObject>\n#include <QString>\n\n#include <memory>\n\n",
         "namespace vellora::l10n {\n\n",
         f"// Texts of the {family} family, one operation per message. Objects are immutable and\n",
         "// may be shared and used from any thread; get one from a lookup or an accessor.\n",
         f"class {cls} {{\n public:\n",
         f"  virtual ~{cls}() = default;\n",
         f"  {cls}(const {cls}&) = delete;\n",
         f"  {cls}& operator=(const {cls}&) = delete;\n\n",
         "  // The language class's locale tag: a two-letter language code or \"pt_BR\".\n",
         "  const QString& localeName() const { return localeName_; }\n\n",
         "  // The delegate the app root registers with its localization scope.\n",
         "  static std::shared_ptr<const LocalizationsDelegate> delegate();\n\n"]
    if kind == "required":
        h.append("  // The object the nearest enclosing localization scope loaded. A position without\n"
                 "  // one is a programming error: throws std::logic_error. UI thread only.\n")
    else:
        h.append("  // The object the nearest enclosing localization scope loaded, or null when that\n"
                 "  // scope has no delegate of this family. UI thread only.\n")
    h.append(f"  static std::shared_ptr<const {cls}> of(const QObject* position);\n\n")
    for m in messages.values():
        h.append(doc_comment(m) + "\n")
        h.append(f"  virtual QString {m.key}({signature(m)}) const = 0;\n")
    h += ["\n protected:\n",
          f"  explicit {cls}(QString localeName) : localeName_(std::move(localeName)) {{}}\n\n",
          " private:\n  QString localeName_;\n};\n\n",
          f"// A new object of the language class for `locale` (pt with country BR: Brazilian\n"
          f"// Portuguese). Throws UnsupportedLocaleError for any other language.\n",
          f"std::shared_ptr<const {cls}> lookup{cls}(const LocaleId& locale);\n"]
    if kind == "optional":
        h.append(f"\n// {cls}::of() for callers that cannot work without it: throws std::logic_error\n"
                 f"// when the scope has none.\n"
                 f"std::shared_ptr<const {cls}> {extra}(const QObject* position);\n")
    elif kind == "english":
        h.append(f"\n// {cls}::of(), or else a new English object (made on every call, never cached),\n"
                 f"// so controls have texts even where no scope registers this family.\n"
                 f"std::shared_ptr<const {cls}> {extra}(const QObject* position);\n")
    h.append("\n}  // namespace vellora::l10n\n")
    files[f"{stem}.h"] = "".join(h)

    # Language classes.
    lh = [note, "#pragma once\n\n", f'#include "app/l10n/{family}/{stem}.h"\n\n',
          "namespace vellora::l10n {\n"]
    for lang in LANGUAGES:
        sub = f"{cls}{class_suffix(lang)}"
        base = f"{cls}Pt" if lang == "pt_BR" else cls
        lh.append(f"\nclass {sub} : public {base} {{\n public:\n  {sub}();\n")
        own = messages.values() if lang != "pt_BR" else \
            [m for m in messages.values() if m.key in texts_by_lang["pt_BR"]]
        for m in own:
            lh.append(f"  QString {m.key}({signature(m)}) const override;\n")
        if lang == "pt":
            lh.append("\n protected:\n  explicit " + sub + "(QString localeName);\n")
        lh.append("};\n")
    lh.append("\n}  // namespace vellora::l10n\n")
    files[f"{stem}_languages.h"] = "".join(lh)

    for lang in LANGUAGES:
        sub = f"{cls}{class_suffix(lang)}"
        texts = texts_by_lang[lang]
        c = [note, f'#include "app/l10n/{family}/{stem}_languages.h"\n\n',
             '#include "app/l10n/messages/message_text.h"\n#include "app/l10n/messages/plural_rules.h"\n\n',
             "namespace vellora::l10n {\n\n"]
        if lang == "pt_BR":
            c.append(f"{sub}::{sub}() : {cls}Pt(QStringLiteral(\"pt_BR\")) {{}}\n")
        elif lang == "pt":
            c.append(f"{sub}::{sub}() : {cls}(QStringLiteral(\"pt\")) {{}}\n")
            c.append(f"{sub}::{sub}(QString localeName) : {cls}(std::move(localeName)) {{}}\n")
        else:
            c.append(f"{sub}::{sub}() : {cls}(QStringLiteral(\"{lang}\")) {{}}\n")
        for m in messages.values():
            if lang == "pt_BR" and m.key not in texts:
                continue
            value = texts.get(m.key, m.value)
            c.append(f"\nQString {sub}::{m.key}({signature(m)}) const {{\n")
            c.append(message_body(m, value))
            c.append("}\n")
        c.append("\n}  // namespace vellora::l10n\n")
        files[f"{stem}_{lang}.cpp"] = "".join(c)

    # Lookup, delegate and accessors.
    cc = [note, f'#include "app/l10n/{family}/{stem}_languages.h"\n\n',
          '#include "app/l10n/messages/localization_scope.h"\n\n#include <stdexcept>\n#include <typeindex>\n\n',
          "namespace vellora::l10n {\n\n"]
    cc.append(f"std::shared_ptr<const {cls}> lookup{cls}(const LocaleId& locale) {{\n"
              "  const QString& language = locale.language;\n"
              "  if (language == u\"pt\" && locale.country == u\"BR\") {\n"
              f"    return std::make_shared<{cls}PtBr>();\n  }}\n")
    for lang in LANGUAGES:
        if lang == "pt_BR":
            continue
        cc.append(f"  if (language == u\"{lang}\") return std::make_shared<{cls}{class_suffix(lang)}>();\n")
    cc.append(f"  throw UnsupportedLocaleError(QStringLiteral(\"{cls}\"), locale);\n}}\n\n")
    cc.append("namespace {\n\n"
              f"class {cls}Delegate final : public LocalizationsDelegate {{\n public:\n"
              f"  std::type_index type() const override {{ return typeid({cls}); }}\n"
              "  bool isSupported(const LocaleId& locale) const override {\n"
              "    return isInterfaceLanguageCode(locale.language);\n  }\n"
              "  std::shared_ptr<const void> load(const LocaleId& locale) const override {\n"
              f"    return lookup{cls}(locale);\n  }}\n}};\n\n}}  // namespace\n\n")
    cc.append(f"std::shared_ptr<const LocalizationsDelegate> {cls}::delegate() {{\n"
              f"  static const auto instance = std::make_shared<const {cls}Delegate>();\n"
              "  return instance;\n}\n\n")
    if kind == "required":
        cc.append(f"std::shared_ptr<const {cls}> {cls}::of(const QObject* position) {{\n"
                  f"  auto found = LocalizationScope::lookup<{cls}>(position);\n"
                  f"  if (!found) throw std::logic_error(\"No {cls} in the localization scope of this widget\");\n"
                  "  return found;\n}\n")
    else:
        cc.append(f"std::shared_ptr<const {cls}> {cls}::of(const QObject* position) {{\n"
                  f"  return LocalizationScope::lookup<{cls}>(position);\n}}\n\n")
        if kind == "optional":
            cc.append(f"std::shared_ptr<const {cls}> {extra}(const QObject* position) {{\n"
                      f"  auto found = {cls}::of(position);\n"
                      f"  if (!found) throw std::logic_error(\"No {cls} in the localization scope of this widget\");\n"
                      "  return found;\n}\n")
        else:
            cc.append(f"std::shared_ptr<const {cls}> {extra}(const QObject* position) {{\n"
                      f"  if (auto found = {cls}::of(position)) return found;\n"
                      f"  return lookup{cls}(LocaleId{{QStringLiteral(\"en\"), {{}}, {{}}}});\n}}\n")
    cc.append("\n}  // namespace vellora::l10n\n")
    files[f"{stem}.cpp"] = "".join(cc)
    return files


def missing_translations(messages, texts_by_lang):
    """-> [(language, [message])] for every language that lacks a text, in language order.
    pt_BR never lacks one: what it does not give itself it takes from pt."""
    out = []
    for lang in LANGUAGES:
        if lang in ("en", "pt_BR"):
            continue
        missing = [m for m in messages.values() if m.key not in texts_by_lang[lang]]
        if missing:
            out.append((lang, missing))
    return out


def build_report(family, messages, texts_by_lang):
    lines = [f"Translation report of the {family} family ({len(messages)} messages)", ""]
    missing_by_lang = dict(missing_translations(messages, texts_by_lang))
    total_missing = 0
    for lang in LANGUAGES:
        if lang in ("en", "pt_BR"):
            continue
        missing = missing_by_lang.get(lang, [])
        total_missing += len(missing)
        lines.append(f"{lang}: {len(missing)} missing (shown in English)")
        for m in missing:
            lines.append(f"  {m.area}/{m.key}")
    same = [k for k, v in texts_by_lang["pt_BR"].items() if texts_by_lang["pt"].get(k) == v]
    lines.append(f"pt_BR: {len(texts_by_lang['pt_BR'])} own texts, the rest from pt; "
                 f"{len(same)} equal to pt and not needed")
    for k in same:
        lines.append(f"  {messages[k].area}/{k}")
    return "\n".join(lines) + "\n", total_missing


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(content)
    os.replace(tmp, path)


def output_names(family):
    stem = FAMILIES[family][1]
    return [f"{stem}.h", f"{stem}.cpp", f"{stem}_languages.h"] + \
        [f"{stem}_{lang}.cpp" for lang in LANGUAGES]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--family", required=True, choices=sorted(FAMILIES))
    parser.add_argument("--catalogs", help="the family's catalog folder")
    parser.add_argument("--out", help="folder for the generated sources and the report")
    parser.add_argument("--check", action="store_true", help="validate only, write nothing")
    parser.add_argument("--require-complete", action="store_true",
                        help="fail when a language lacks the text of any message")
    parser.add_argument("--list-outputs", action="store_true")
    args = parser.parse_args(argv)
    if args.list_outputs:
        print(";".join(output_names(args.family)))
        return 0
    if not args.catalogs:
        parser.error("--catalogs is required")
    try:
        known = set(LANGUAGES)
        for entry in sorted(os.listdir(args.catalogs)):
            if os.path.isdir(os.path.join(args.catalogs, entry)) and entry not in known:
                raise CatalogError(f"{os.path.join(args.catalogs, entry)}: not an interface language")
        areas, messages = load_template(args.catalogs)
        texts_by_lang = {"en": OrderedDict((k, m.value) for k, m in messages.items())}
        for lang in LANGUAGES:
            if lang != "en":
                texts_by_lang[lang] = load_translation(args.catalogs, lang, areas, messages, None)
    except CatalogError as e:
        print(f"l10n_gen: error: {e}", file=sys.stderr)
        return 1
    report, missing = build_report(args.family, messages, texts_by_lang)
    if args.check or not args.out:
        sys.stdout.write(report)
    else:
        os.makedirs(args.out, exist_ok=True)
        write_if_changed(os.path.join(args.out, f"l10n_report_{args.family}.txt"), report)
    if missing and args.require_complete:
        # Nothing is generated: the build must not go on with a language half in English.
        print(f"l10n_gen: error: {args.family}: missing translations: {missing}; every language "
              f"needs a text for every message:", file=sys.stderr)
        for lang, messages_missing in missing_translations(messages, texts_by_lang):
            where = os.path.join(args.catalogs, lang)
            for m in messages_missing:
                print(f"  {where}{os.sep}{m.area}.json: {m.key}", file=sys.stderr)
        return 1
    if args.check or not args.out:
        return 0
    for name, content in generate(args.family, messages, texts_by_lang).items():
        write_if_changed(os.path.join(args.out, name), content)
    if missing:
        print(f"l10n_gen: {args.family}: {missing} translations missing, shown in English "
              f"(see l10n_report_{args.family}.txt)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""The tables of both databases, described once, and the generator of their C++ types.

For every table this writes a row type (one field per column, value equality, hash, text form,
JSON form, column map, row mapper, integrity check) and a write companion (each column present
or absent, insert form, column map, text form, integrity check) into
<out>/app/database/tables/library_index_tables.{h,cpp} and catalog_tables.{h,cpp}.

CMake runs it at configure time and again whenever this file changes. Usage:
    tables.py <output-root>
"""

import os
import sys

TEXT, INTEGER, BOOLEAN, DATETIME, BLOB = "text", "integer", "boolean", "datetime", "blob"

SQL_TYPE = {TEXT: "TEXT", INTEGER: "INTEGER", BOOLEAN: "INTEGER", DATETIME: "INTEGER", BLOB: "BLOB"}
CPP_TYPE = {TEXT: "QString", INTEGER: "qint64", BOOLEAN: "bool", DATETIME: "QDateTime",
            BLOB: "QByteArray"}
KIND_ENUM = {TEXT: "ColumnKind::text", INTEGER: "ColumnKind::integer",
             BOOLEAN: "ColumnKind::boolean", DATETIME: "ColumnKind::dateTime",
             BLOB: "ColumnKind::bytes"}
FIELD_DEFAULT = {INTEGER: " = 0", BOOLEAN: " = false"}


class Col:
    def __init__(self, name, kind, null=False, default=None, unique=False, autoincrement=False,
                 min_length=None, max_length=None):
        self.name = name
        self.kind = kind
        self.null = null
        self.default = default
        self.unique = unique
        self.autoincrement = autoincrement
        self.min_length = min_length
        self.max_length = max_length

    @property
    def field(self):
        head, *rest = self.name.split("_")
        return head + "".join(p[:1].upper() + p[1:] for p in rest)

    @property
    def cpp_type(self):
        base = CPP_TYPE[self.kind]
        return f"std::optional<{base}>" if self.null else base

    @property
    def constraint(self):
        if self.autoincrement:
            return "PRIMARY KEY AUTOINCREMENT"
        if self.kind == BOOLEAN:
            return f'CHECK ("{self.name}" IN (0, 1))'
        if self.unique:
            return "UNIQUE"
        return ""


class Table:
    def __init__(self, name, row, columns, key, comment, rowid_field=True):
        self.name = name
        self.row = row
        self.columns = columns
        self.key = key
        self.comment = comment
        self.rowid_field = rowid_field
        assert len(columns) < 63
        for k in key:
            assert any(c.name == k for c in columns), (name, k)

    @property
    def companion(self):
        return "".join(p[:1].upper() + p[1:] for p in self.name.split("_")) + "Companion"

    @property
    def autoincrement(self):
        return any(c.autoincrement for c in self.columns)

    def is_rowid_alias(self, col):
        # A single INTEGER key column is SQLite's row id: the database numbers it when absent.
        return col.autoincrement or (self.key == [col.name] and col.kind == INTEGER)

    def required(self, col):
        return not col.null and col.default is None and not self.is_rowid_alias(col)


LIBRARY_INDEX = [
    Table("library_folder_model", "LibraryFolderRow", [
        Col("id", TEXT),
        Col("path", TEXT),
        Col("display_name", TEXT),
        Col("bookmark", BLOB, null=True),
        Col("enabled", BOOLEAN, default="1"),
        Col("in_backup", BOOLEAN, default="1"),
        Col("available", BOOLEAN, default="1"),
        Col("added_at", DATETIME),
        Col("last_scan_at", DATETIME, null=True),
        Col("position", INTEGER),
    ], ["id"], "One row per library root."),
    Table("library_item_model", "LibraryItemRow", [
        Col("id", TEXT),
        Col("folder_id", TEXT),
        Col("rel_path", TEXT),
        Col("size", INTEGER),
        Col("modified_at", DATETIME),
        Col("taken_at", DATETIME),
        Col("tz_offset_min", INTEGER, null=True),
        Col("width", INTEGER, null=True),
        Col("height", INTEGER, null=True),
        Col("orientation", INTEGER, null=True),
        Col("duration_ms", INTEGER, null=True),
        Col("mime", TEXT, null=True),
        Col("kind", TEXT),
        Col("pair_rel_path", TEXT, null=True),
        Col("probe_state", TEXT),
        Col("thumb_state", TEXT),
        Col("missing_since", DATETIME, null=True),
        Col("first_seen_at", DATETIME),
    ], ["id"], "One row per media file under a root."),
    Table("library_departure_model", "LibraryDepartureRow", [
        Col("content_id", TEXT),
        Col("size", INTEGER),
        Col("asset_id", TEXT, null=True),
        Col("departed_at", DATETIME),
    ], ["content_id"], "Content that has left the library, kept for the backup engine."),
]

CATALOG = [
    Table("album_model", "AlbumModelData", [
        Col("id", INTEGER, autoincrement=True),
        Col("name", TEXT, min_length=1, max_length=60),
        Col("name_key", TEXT, unique=True),
        Col("cover_media_id", TEXT, null=True),
        Col("position", INTEGER),
        Col("created_at", DATETIME),
        Col("updated_at", DATETIME),
        Col("uid", TEXT, null=True),
        Col("hlc", TEXT, null=True),
        Col("from_account", BOOLEAN, default="0"),
    ], ["id"], "One row per album.", rowid_field=False),
    Table("album_item_model", "AlbumItemModelData", [
        Col("album_id", INTEGER),
        Col("media_id", TEXT),
        Col("added_at", DATETIME),
        Col("content_id", TEXT, null=True),
        Col("from_account", BOOLEAN, default="0"),
    ], ["album_id", "media_id"], "One row per member of an album."),
    Table("favorite_model", "FavoriteModelData", [
        Col("media_id", TEXT),
        Col("created_at", DATETIME),
        Col("content_id", TEXT, null=True),
        Col("from_account", BOOLEAN, default="0"),
    ], ["media_id"], "One row per favourite item key."),
    Table("hidden_model", "HiddenModelData", [
        Col("media_id", TEXT),
        Col("created_at", DATETIME),
        Col("content_id", TEXT, null=True),
    ], ["media_id"], "One row per hidden item key."),
    Table("media_fingerprint_model", "MediaFingerprintModelData", [
        Col("asset_id", TEXT),
        Col("modified_at", INTEGER),
        Col("size", INTEGER),
        Col("content_id", TEXT),
        Col("pair_content_id", TEXT, null=True),
        Col("pair_size", INTEGER, null=True),
        Col("computed_at", INTEGER),
    ], ["asset_id"], "The content id computed for each library file (times in milliseconds)."),
    Table("backup_queue_model", "BackupQueueModelData", [
        Col("asset_id", TEXT),
        Col("content_id", TEXT, null=True),
        Col("kind", TEXT),
        Col("state", TEXT),
        Col("reason", TEXT, null=True),
        Col("priority", INTEGER),
        Col("bytes", INTEGER, default="0"),
        Col("bytes_sent", INTEGER, default="0"),
        Col("batch_id", TEXT, null=True),
        Col("upload_id", TEXT, null=True),
        Col("part_size", INTEGER, null=True),
        Col("parts_json", TEXT, null=True),
        Col("uploaded_json", TEXT, null=True),
        Col("attempts", INTEGER, default="0"),
        Col("next_try_at", INTEGER, null=True),
        Col("updated_at", INTEGER),
    ], ["asset_id"], "One row per library item that the backup has planned (times in ms)."),
    Table("cloud_media_model", "CloudMediaModelData", [
        Col("content_id", TEXT),
        Col("kind", TEXT),
        Col("taken_at", INTEGER),
        Col("tz_offset_min", INTEGER, null=True),
        Col("width", INTEGER, default="0"),
        Col("height", INTEGER, default="0"),
        Col("duration_ms", INTEGER, null=True),
        Col("mime", TEXT),
        Col("name", TEXT),
        Col("size", INTEGER),
        Col("pair_size", INTEGER, null=True),
        Col("thumb", INTEGER, null=True),
        Col("screen", INTEGER, null=True),
        Col("presence_json", TEXT, default="'{}'"),
        Col("trashed_at", INTEGER, null=True),
        Col("trashed_by", TEXT, null=True),
        Col("enc", TEXT, default="'none'"),
        Col("hlc", TEXT),
        Col("deleted", BOOLEAN, default="0"),
    ], ["content_id"], "Mirror of the media records of the account's cloud catalog."),
    Table("cloud_mark_model", "CloudMarkModelData", [
        Col("entity", TEXT),
        Col("content_id", TEXT),
        Col("hlc", TEXT),
        Col("present", BOOLEAN),
    ], ["entity", "content_id"], "Mirror of the favourite, hidden and album-item marks."),
    Table("catalog_state_model", "CatalogStateModelData", [
        Col("id", INTEGER),
        Col("owner_user_id", TEXT, default="''"),
        Col("generation", INTEGER, default="0"),
        Col("base_version", INTEGER, default="0"),
        Col("base_id", TEXT, default="''"),
        Col("applied_seq", INTEGER, default="0"),
        Col("pending_changes_json", TEXT, default="'[]'"),
        Col("pending_batch_id", TEXT, null=True),
        Col("pending_batch_json", TEXT, null=True),
        Col("pending_trash_json", TEXT, null=True),
        Col("updated_at", INTEGER, default="0"),
    ], ["id"], "The single row (id 1) of the mirror's position and unsent changes.",
        rowid_field=False),
    Table("cloud_album_model", "CloudAlbumModelData", [
        Col("uid", TEXT),
        Col("name", TEXT, default="''"),
        Col("cover_content_id", TEXT, null=True),
        Col("position", INTEGER, default="0"),
        Col("hlc", TEXT),
        Col("deleted", BOOLEAN, default="0"),
    ], ["uid"], "Mirror of the album records of the account's cloud catalog."),
]


def cpp_string(text):
    return "u\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"_s"


def column_info(table, col):
    default = cpp_string(col.default) if col.default is not None else "QString()"
    constraint = cpp_string(col.constraint) if col.constraint else "QString()"
    return (f"      ColumnInfo{{{cpp_string(col.name)}, {cpp_string(col.field)}, "
            f"{KIND_ENUM[col.kind]}, {'true' if col.null else 'false'}, {default}, {constraint}, "
            f"{'true' if table.is_rowid_alias(col) else 'false'}, "
            f"{'true' if table.required(col) else 'false'}, "
            f"{col.min_length or 0}, {col.max_length or 0}}}")


def header(tables, guard_name):
    out = [f"// Generated by app/database/tables.py from its table descriptions; do not edit.",
           "#pragma once", "", '#include "app/database/row_support.h"', "",
           "namespace vellora::database {", ""]
    for t in tables:
        out.append(f"struct {t.companion};")
    out.append("")
    for t in tables:
        out += row_decl(t) + [""] + companion_decl(t) + [""]
    out.append("}  // namespace vellora::database")
    out.append("")
    for t in tables:
        for name in (t.row, t.companion):
            out += [f"template <>",
                    f"struct std::hash<vellora::database::{name}> {{",
                    f"  size_t operator()(const vellora::database::{name}& v) const noexcept {{",
                    f"    return vellora::database::qHash(v);",
                    "  }", "};", ""]
    return "\n".join(out)


def row_decl(t):
    keys = ", ".join(t.key)
    out = [f"// {t.name}: {t.comment} Primary key ({keys}).",
           "// An immutable value: compare, hash, print and write it whole.",
           f"struct {t.row} {{"]
    for c in t.columns:
        out.append(f"  {c.cpp_type} {c.field}{'' if c.null else FIELD_DEFAULT.get(c.kind, '')};")
    out += [
        "",
        f"  // The table's description: name, columns in order, key, defaults and constraints.",
        f"  static const TableInfo& table();",
        f"  // Reads a result row by column name (\"<prefix>.<column>\" when a prefix is given).",
        f"  // Throws DatabaseException when a NOT NULL column is missing or null.",
        f"  static {t.row} fromRow(const ResultRow& row, QStringView prefix = {{}});",
        f"  // \"{t.row}(\" and each field as \"name: value\", separated by \", \", then \")\".",
        f"  QString toString() const;",
        f"  // Compact JSON object, keys in column order; date-times as epoch milliseconds.",
        f"  QByteArray toJson() const;",
        f"  // Every non-null field, in column order (null fields take their default or NULL).",
        f"  ColumnValues toColumns() const;",
        f"  // Problems with the present values (lengths, invalid date-times); empty when sound.",
        f"  std::vector<IntegrityReport> validate() const;",
        "",
        f"  friend bool operator==(const {t.row}&, const {t.row}&) = default;",
        "};",
        f"size_t qHash(const {t.row}& row, size_t seed = 0) noexcept;",
        f"inline QString toText(const {t.row}& row) {{ return row.toString(); }}",
    ]
    return out


def companion_decl(t):
    required = [c for c in t.columns if t.required(c)]
    params = ", ".join(f"{CPP_TYPE[c.kind]} {c.field}" for c in required)
    out = [f"// A write to {t.name}: each column present (a value, or an explicit null for a NULL",
           "// column) or absent (not written).",
           f"struct {t.companion} {{"]
    for c in t.columns:
        out.append(f"  Value<{c.cpp_type}> {c.field};")
    if t.rowid_field:
        out.append("  Value<qint64> rowid;")
    out += [
        "",
        f"  // A new row: the columns required on insert are given; every other one is absent.",
        f"  static {t.companion} insert({params});",
        f"  static const TableInfo& table() {{ return {t.row}::table(); }}",
        f"  // \"{t.companion}(\" and each field as \"name: Value(v)\" or \"name: Value.absent()\".",
        f"  QString toString() const;",
        f"  // The present fields only, in column order (rowid last).",
        f"  ColumnValues toColumns() const;",
        f"  // Problems with present values, and on insert every required column that is absent.",
        f"  std::vector<IntegrityReport> validate(WriteKind kind) const;",
        "",
        f"  friend bool operator==(const {t.companion}&, const {t.companion}&) = default;",
        "};",
        f"size_t qHash(const {t.companion}& companion, size_t seed = 0) noexcept;",
        f"inline QString toText(const {t.companion}& companion) {{ return companion.toString(); }}",
    ]
    return out


def source(tables, header_name):
    out = [f"// Generated by app/database/tables.py from its table descriptions; do not edit.",
           f'#include "app/database/tables/{header_name}"', "",
           "namespace vellora::database {", "", "using namespace Qt::StringLiterals;", ""]
    for t in tables:
        out += row_impl(t) + companion_impl(t)
    out.append("}  // namespace vellora::database")
    out.append("")
    return "\n".join(out)


def row_impl(t):
    n = len(t.columns)
    cols = ",\n".join(column_info(t, c) for c in t.columns)
    key = ", ".join(cpp_string(k) for k in t.key)
    out = [f"const TableInfo& {t.row}::table() {{",
           f"  static const TableInfo info{{",
           f"      {cpp_string(t.name)}, {cpp_string(t.row)}, {cpp_string(t.companion)},",
           f"      {{",
           cols,
           f"      }},",
           f"      {{{key}}}, {'true' if t.rowid_field else 'false'}}};",
           "  return info;", "}", ""]
    # fromRow
    out += [f"{t.row} {t.row}::fromRow(const ResultRow& row, QStringView prefix) {{",
            f"  {t.row} r;"]
    for c in t.columns:
        fn = "readOptional" if c.null else "read"
        out.append(f"  r.{c.field} = row.{fn}<{CPP_TYPE[c.kind]}>(prefix, u\"{c.name}\");")
    out += ["  return r;", "}", ""]
    # toString
    out += [f"QString {t.row}::toString() const {{", f"  QString out = u\"{t.row}(\"_s;"]
    for i, c in enumerate(t.columns):
        sep = ", " if i else ""
        out.append(f"  out += u\"{sep}{c.field}: \"; appendText(out, {c.field});")
    out += ["  out += u')';", "  return out;", "}", ""]
    # toJson
    out += [f"QByteArray {t.row}::toJson() const {{", "  JsonWriter json;", "  json.beginObject();"]
    for c in t.columns:
        out.append(f"  json.key(\"{c.field}\"); appendJson(json, {c.field});")
    out += ["  json.endObject();", "  return json.take();", "}", ""]
    # toColumns
    out += [f"ColumnValues {t.row}::toColumns() const {{", "  ColumnValues c;",
            f"  c.values.reserve({n});"]
    for i, c in enumerate(t.columns):
        if c.null:
            out.append(f"  if ({c.field}) c.add({i}, toDb(*{c.field}));")
        else:
            out.append(f"  c.add({i}, toDb({c.field}));")
    out += ["  return c;", "}", ""]
    # validate
    out += [f"std::vector<IntegrityReport> {t.row}::validate() const {{",
            "  std::vector<IntegrityReport> reports;"]
    for c in t.columns:
        out += value_checks(c, c.field, optional=c.null)
    out += ["  return reports;", "}", ""]
    # hash
    out += [f"size_t qHash(const {t.row}& row, size_t seed) noexcept {{",
            f"  size_t h = seed ^ 0x{abs(hash_const(t.row)):x}u;"]
    for c in t.columns:
        out.append(f"  h = hashCombine(h, row.{c.field});")
    out += ["  return h;", "}", ""]
    return out


def hash_const(name):
    h = 2166136261
    for ch in name.encode():
        h = ((h ^ ch) * 16777619) & 0xFFFFFFFF
    return h


def value_checks(c, expr, optional):
    """Integrity checks of one present value; `expr` names it, maybe an optional."""
    lines = []
    if c.kind == DATETIME:
        if optional:
            lines.append(f"  if ({expr}) checkDateTime(reports, u\"{c.field}\"_s, *{expr});")
        else:
            lines.append(f"  checkDateTime(reports, u\"{c.field}\"_s, {expr});")
    if c.min_length or c.max_length:
        target = f"*{expr}" if optional else expr
        guard = f"if ({expr}) " if optional else ""
        lines.append(f"  {guard}checkLength(reports, u\"{c.field}\"_s, {target}, "
                     f"{c.min_length or 0}, {c.max_length or 0});")
    return lines


def companion_impl(t):
    required = [c for c in t.columns if t.required(c)]
    params = ", ".join(f"{CPP_TYPE[c.kind]} {c.field}" for c in required)
    fields = [c.field for c in t.columns] + (["rowid"] if t.rowid_field else [])
    out = [f"{t.companion} {t.companion}::insert({params}) {{", f"  {t.companion} c;"]
    for c in required:
        out.append(f"  c.{c.field} = std::move({c.field});")
    out += ["  return c;", "}", ""]
    out += [f"QString {t.companion}::toString() const {{", f"  QString out = u\"{t.companion}(\"_s;"]
    for i, f in enumerate(fields):
        sep = ", " if i else ""
        out.append(f"  out += u\"{sep}{f}: \"; appendValueText(out, {f});")
    out += ["  out += u')';", "  return out;", "}", ""]
    out += [f"ColumnValues {t.companion}::toColumns() const {{", "  ColumnValues c;"]
    for i, f in enumerate(fields):
        out.append(f"  if ({f}.present()) c.add({i}, toDb({f}.value()));")
    out += ["  return c;", "}", ""]
    out += [f"std::vector<IntegrityReport> {t.companion}::validate("
            f"[[maybe_unused]] WriteKind writeKind) const {{",
            "  std::vector<IntegrityReport> reports;"]
    for c in t.columns:
        checks = value_checks(c, f"this->{c.field}.value()", optional=c.null)
        if checks:
            out.append(f"  if (this->{c.field}.present()) {{")
            out += ["  " + line for line in checks]
            if t.required(c):
                out.append(f"  }} else if (writeKind == WriteKind::insert) {{")
                out.append(f"    reportMissing(reports, u\"{c.field}\"_s);")
            out.append("  }")
        elif t.required(c):
            out.append(f"  if (!this->{c.field}.present() && writeKind == WriteKind::insert) "
                       f"reportMissing(reports, u\"{c.field}\"_s);")
    out += ["  return reports;", "}", ""]
    out += [f"size_t qHash(const {t.companion}& companion, size_t seed) noexcept {{",
            f"  size_t h = seed ^ 0x{abs(hash_const(t.companion)):x}u;"]
    for f in fields:
        out.append(f"  h = hashCombine(h, companion.{f});")
    out += ["  return h;", "}", ""]
    return out


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    root = os.path.join(sys.argv[1], "app", "database", "tables")
    for stem, tables in (("library_index_tables", LIBRARY_INDEX), ("catalog_tables", CATALOG)):
        write_if_changed(os.path.join(root, stem + ".h"), header(tables, stem))
        write_if_changed(os.path.join(root, stem + ".cpp"), source(tables, stem + ".h"))


if __name__ == "__main__":
    main()

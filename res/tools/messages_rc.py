#!/usr/bin/env python3
"""Turns messages.tsv into the STRINGTABLE of RyxAop.dll.

Usage: messages_rc.py MESSAGES.tsv OUTPUT.rc

Every language must have every message, and every text must keep the shape that the
library relies on when it joins texts (see the checks below); a faulty table stops the build.
The .rc is pure ASCII: non-ASCII characters become 4-digit wide escapes (L"\\x00e9").
"""
import sys

LANGUAGES = (1, 4, 7, 9, 10, 12, 13, 16, 17, 22, 25, 33, 57)
MESSAGES = (0, 20, 21, 113, 130, 131, 132, 136, 137, 138, 139)
HEADS = (136, 137, 138, 139)
REFERENCE = 9  # English: the other languages keep its blanks at both ends


def fail(where, why):
    sys.exit(f"{where}: {why}")


def read_table(path):
    """Returns {(language, message): text}."""
    table = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            where = f"{path}:{number}"
            fields = line.split("\t")
            if len(fields) != 3:
                fail(where, "expected language<TAB>message<TAB>\"text\"")
            language, message, quoted = fields
            if len(quoted) < 2 or quoted[0] != '"' or quoted[-1] != '"':
                fail(where, "text must stand between double quotes")
            key = (int(language), int(message))
            if key in table:
                fail(where, f"message {key[1]} of language {key[0]} given twice")
            table[key] = quoted[1:-1]
    return table


def end_blanks(text):
    return (text.startswith(" "), text.endswith(" "))


def check_table(table, path):
    wanted = {(lang, msg) for lang in LANGUAGES for msg in MESSAGES}
    for key in sorted(wanted - table.keys()):
        fail(path, f"message {key[1]} of language {key[0]} is missing")
    for key in sorted(table.keys() - wanted):
        fail(path, f"message {key[1]} of language {key[0]} is not used by the library")
    for (lang, msg), text in sorted(table.items()):
        where = f"{path}: language {lang}, message {msg}"
        if msg == 0:
            if not (text.startswith("P") and text.endswith(";") and text.count(";") == 1):
                fail(where, 'family entry must be "P", name, ";"')
        elif ";" in text:
            fail(where, '";" separates the texts the library composes')
        if any(ord(c) < 0x20 or ord(c) > 0xFFFF for c in text):
            fail(where, "control character or character outside the BMP")
        if text.startswith("  ") or text.endswith("  "):
            fail(where, "more than one blank at an end")
        if end_blanks(text) != end_blanks(table[(REFERENCE, msg)]):
            fail(where, "blanks at the ends differ from English")


def rc_literal(text):
    out = []
    for c in text:
        if c == '"':
            out.append('""')
        elif c == "\\" or not (0x20 <= ord(c) < 0x7F):
            out.append(f"\\x{ord(c):04x}")
        else:
            out.append(c)
    return 'L"' + "".join(out) + '"'


def write_rc(table, source, path):
    lines = [
        f"// Generated from {source.split('/')[-1]} by messages_rc.py: do not edit.",
        "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US",
        "STRINGTABLE",
        "BEGIN",
    ]
    for lang, msg in sorted(table):
        lines.append(f"  {lang * 1000 + msg}, {rc_literal(table[(lang, msg)])}")
    lines.append("END")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, target = sys.argv[1:]
    table = read_table(source)
    check_table(table, source)
    write_rc(table, source, target)


if __name__ == "__main__":
    main()

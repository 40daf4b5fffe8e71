#!/usr/bin/env python3
"""Turns messages.tsv into the STRINGTABLE of RyxAop.dll and into the header that names its
languages and message numbers for the library and the host kit.

Usage: messages_rc.py MESSAGES.tsv OUTPUT.rc OUTPUT.h

The languages are those of the table, each named by the comment line that opens its block; the
messages are those of the reference language. Every language must have every message, and every
text must keep the shape that the library relies on when it joins texts (see the checks below);
a faulty table stops the build. The .rc is pure ASCII: non-ASCII characters become 4-digit wide
escapes (L"\\x00e9").
"""
import sys

REFERENCE = 9  # English: the language of unsupported requests; the others keep its blanks at both ends

# What the library calls each message, and where it uses it.
MESSAGE_NAMES = {
    0: ("MsgFamily", '"P" + family name + ";"'),
    20: ("MsgSupplyFaulty", "tail of the supply test"),
    21: ("MsgOffsetFaulty", "tail of the offset test"),
    113: ("MsgDestroyedV", "tail of the three input-voltage tests"),
    130: ("MsgDestroyedP", "tail of the power test"),
    131: ("MsgDestroyedI", "tail of the output-current test"),
    132: ("MsgDestroyedTp", "tail of the temperature test"),
    136: ("MsgHeadAop", "head of the power, temperature, current, supply and offset tests"),
    137: ("MsgHeadDiff", "head of the differential-input test"),
    138: ("MsgHeadPlus", "head of the + input test"),
    139: ("MsgHeadMinus", "head of the - input test"),
}


def fail(where, why):
    sys.exit(f"{where}: {why}")


def read_table(path):
    """Returns {(language, message): text} and {language: name}."""
    table = {}
    names = {}
    comment = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("#"):
                comment = line[1:].strip()
                continue
            if not line.strip():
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
            if key[0] not in names:
                if not comment:
                    fail(where, f"language {key[0]} needs a comment line with its name before its first text")
                names[key[0]] = comment.split(" (")[0]
            comment = None
    return table, names


def end_blanks(text):
    return (text.startswith(" "), text.endswith(" "))


def languages_of(table):
    return sorted({lang for lang, _ in table})


def messages_of(table):
    return sorted(msg for lang, msg in table if lang == REFERENCE)


def check_table(table, path):
    if REFERENCE not in languages_of(table):
        fail(path, f"the reference language {REFERENCE} is missing")
    for msg in messages_of(table):
        if msg not in MESSAGE_NAMES:
            fail(path, f"message {msg} has no name in messages_rc.py")
    for msg in sorted(set(MESSAGE_NAMES) - set(messages_of(table))):
        fail(path, f"message {msg} ({MESSAGE_NAMES[msg][0]}) is missing")
    wanted = {(lang, msg) for lang in languages_of(table) for msg in messages_of(table)}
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


def write_header(table, names, source, path):
    languages = languages_of(table)
    lines = [
        f"// Generated from {source.split('/')[-1]} by messages_rc.py: do not edit.",
        "// The languages and the message numbers of RyxAop.dll's string table:",
        "// string id = language x 1000 + message number.",
        "#pragma once",
        "#include <cstdint>",
        "",
        "namespace ryx {",
        "",
        "// Primary language identifiers, in increasing order, and their names.",
        f"constexpr int kLanguageCount = {len(languages)};",
        "constexpr uint16_t kLanguages[kLanguageCount] = {" + ", ".join(str(l) for l in languages) + "};",
        "constexpr const char* kLanguageNames[kLanguageCount] = {"
        + ", ".join(f'"{names[l]}"' for l in languages)
        + "};",
        f"constexpr uint16_t kFallbackLanguage = {REFERENCE};  // {names[REFERENCE]}: for any other language",
        "",
        "// Message numbers of the table.",
        "enum Message : uint16_t {",
    ]
    for msg in messages_of(table):
        name, use = MESSAGE_NAMES[msg]
        lines.append(f"    {name} = {msg},  // {use}")
    lines += ["};", "", "}  // namespace ryx"]
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, target, header = sys.argv[1:]
    table, names = read_table(source)
    check_table(table, source)
    write_rc(table, source, target)
    write_header(table, names, source, header)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes scripts/search/tables.pl: the HTML named character references and
the accent folding table the site search uses, as compact strings that the
script turns into hashes only when it needs them.

    python3 tools/search_tables.py > scripts/search/tables.pl

Both come from Python's standard library (html.entities.html5, the WHATWG
list, and unicodedata), so the script needs no module for them at run time.
"""
import html.entities
import sys
import unicodedata


def wrap(items, width=96):
    lines, line = [], ''
    for item in items:
        if line and len(line) + 1 + len(item) > width:
            lines.append(line)
            line = item
        else:
            line = item if not line else line + ' ' + item
    if line:
        lines.append(line)
    return '\n'.join(lines)


def hexes(text):
    return ','.join('%x' % ord(c) for c in text)


def entities():
    table = html.entities.html5
    full, legacy = [], []
    for name in sorted(table):
        if name.endswith(';'):
            full.append(name[:-1] + '=' + hexes(table[name]))
        else:
            legacy.append(name)
    return full, legacy


# Letters that do not decompose but are read as plain Latin letters.
EXTRA = {
    'ß': 'ss', 'æ': 'ae', 'œ': 'oe', 'ø': 'o', 'đ': 'd', 'ð': 'd',
    'ł': 'l', 'þ': 'th', 'ı': 'i', 'ħ': 'h', 'ŧ': 't', 'ŀ': 'l',
    'ĳ': 'ij', 'ſ': 's', 'µ': '\u03bc', 'ƀ': 'b', 'ɇ': 'e', 'ȼ': 'c',
}

RANGES = [(0xa0, 0x250), (0x370, 0x400), (0x1e00, 0x1f00), (0x2000, 0x2070),
          (0xfb00, 0xfb07), (0xff01, 0xff5f)]


def folded(ch):
    low = ch.lower()
    if low in EXTRA:
        return EXTRA[low]
    out = []
    for c in unicodedata.normalize('NFKD', low):
        if unicodedata.category(c).startswith('M'):
            continue
        out.append(EXTRA.get(c, c))
    return ''.join(out).lower()


def folding():
    pairs = []
    for lo, hi in RANGES:
        for cp in range(lo, hi):
            ch = chr(cp)
            if unicodedata.category(ch) in ('Cn', 'Cs', 'Co'):
                continue
            if ch != ch.lower():
                continue  # the script lowers case before it folds
            f = folded(ch)
            if f != ch:
                pairs.append('%x=%s' % (cp, hexes(f)))
    # Combining marks typed or stored apart from their letter.
    for cp in range(0x300, 0x370):
        pairs.append('%x=' % cp)
    return pairs


def main():
    full, legacy = entities()
    out = sys.stdout
    out.write('# SPDX-License-Identifier: MIT\nuse strict;\nuse warnings;\n\n')
    out.write('# Made by tools/search_tables.py; change that, not this.\n')
    out.write('#\n# Every HTML named character reference as "name=hex[,hex]" (the\n')
    out.write('# code points it stands for), and the names a page may also write\n')
    out.write('# without the ";". Turned into a hash on the first entity a page uses.\n')
    out.write("my $srch_entity_table = <<'END';\n" + wrap(full) + '\nEND\n\n')
    out.write("my $srch_legacy_entities = <<'END';\n" + wrap(legacy) + '\nEND\n\n')
    out.write('# What a lower-case character is read as when matching: accents and\n')
    out.write('# other marks dropped, ligatures and compatibility forms spelled out\n')
    out.write('# ("hex=hex,..."; nothing after "=" drops the character).\n')
    out.write("my $srch_folding_table = <<'END';\n" + wrap(folding()) + '\nEND\n')


main()

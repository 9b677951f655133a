#!/usr/bin/env python3
"""Writes scripts/search/tables.pl, the accent folding table the site search
uses, and (with --entities) scripts/lib/entities.pl, the HTML named
character references the search and the message board decode, as compact
strings that the scripts turn into hashes only when they need them.

    python3 tools/search_tables.py > scripts/search/tables.pl
    python3 tools/search_tables.py --entities > scripts/lib/entities.pl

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


def write_entities(out):
    full, legacy = entities()
    out.write('# Every HTML named character reference, for the scripts that read HTML a\n')
    out.write('# page or a visitor wrote. Made by tools/search_tables.py --entities;\n')
    out.write('# change that, not this.\n')
    out.write('use strict;\nuse warnings;\n\n')
    out.write('# Each reference as "name=hex[,hex]" (the code points it stands for,\n')
    out.write('# the name without its ";"), and the names that are also read without\n')
    out.write('# the ";". In subs, so that a script compiles the tables only when a\n')
    out.write('# text holds a reference (lib/lazy.pl).\n')
    out.write("sub pq_entity_table {\n    return <<'END';\n" + wrap(full) + '\nEND\n}\n\n')
    out.write("sub pq_legacy_entity_names {\n    return <<'END';\n" + wrap(legacy) + '\nEND\n}\n\n')
    out.write('my ( %PQ_ENTITY, %PQ_LEGACY_ENTITY );\n\n')
    out.write('# (name => characters, legacy name => 1), made on the first call.\n')
    out.write('sub pq_entity_map {\n')
    out.write('    if ( !%PQ_ENTITY ) {\n')
    out.write('        for my $pair ( split q{ }, pq_entity_table() ) {\n')
    out.write('            my ( $name, $hex ) = split /=/, $pair;\n')
    out.write('            $PQ_ENTITY{$name} = join q{}, map { chr hex } split /,/, $hex;\n')
    out.write('        }\n')
    out.write('        $PQ_LEGACY_ENTITY{$_} = 1 for split q{ }, pq_legacy_entity_names();\n')
    out.write('    }\n')
    out.write('    return ( \\%PQ_ENTITY, \\%PQ_LEGACY_ENTITY );\n')
    out.write('}\n')


def write_folding(out):
    out.write('use strict;\nuse warnings;\n\n')
    out.write('# Made by tools/search_tables.py; change that, not this. (The named\n')
    out.write('# character references are in lib/entities.pl.)\n')
    out.write('#\n# What a lower-case character is read as when matching: accents and\n')
    out.write('# other marks dropped, ligatures and compatibility forms spelled out\n')
    out.write('# ("hex=hex,..."; nothing after "=" drops the character).\n')
    out.write("my $srch_folding_table = <<'END';\n" + wrap(folding()) + '\nEND\n')


def main():
    if sys.argv[1:] == ['--entities']:
        write_entities(sys.stdout)
    else:
        write_folding(sys.stdout)


main()

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes scripts/login/passwords.pl: the 10,000 easily guessed passwords
that Member Login refuses when a member chooses one.

    python3 tools/common_passwords.py > scripts/login/passwords.pl

This is NOT a list measured from leaked or breached passwords: none was at
hand, and nothing is downloaded. It is made here, in a fixed order of how
guessable each pattern is, from the shapes such lists are known to be full
of: digit runs and repeats, keyboard walks (rows, columns, diagonals, both
ways), common words and names alone, doubled, paired, in simple
letter-for-digit spellings, and followed by digit runs, years, dates and
punctuation. Only entries of 12 to 128 characters are kept (shorter ones
are refused by their length), all in lower case: the script compares the
lower-cased password. The output is POD, so Perl never compiles it; the
script reads it from its own file only when a password is chosen.
"""
import itertools
import sys

MIN, MAX, COUNT = 12, 128, 10_000

WORDS = """
password passwort motdepasse contrasena qwerty iloveyou princess sunshine football
baseball basketball soccer hockey dragon monkey letmein welcome shadow master
superman batman spiderman trustno1 starwars pokemon minecraft fortnite naruto
michael jennifer jordan hunter ranger buster charlie andrew michelle jessica
pepper daniel joshua maggie silver william dallas yankees hello amanda orange
ginger thomas summer winter spring autumn freedom computer internet whatever
nicole ashley chelsea liverpool arsenal manchester barcelona matrix samsung
google facebook cookie chocolate butterfly flower angel secret admin
administrator changeme default guest login root test tester user system server
manager office company love lovely loveme babygirl sweetheart beautiful
princesa tigger mickey snoopy garfield pussycat kitten doggy puppy bailey
harley cheese banana apple strawberry pumpkin peanut coffee diamond golden
money purple yellow blue green black white red rainbow lucky happy smile
family friends forever america canada england london paris berlin hannover
jesus christ heaven blessed faith hope grace liberty victory killer hacker
ninja samurai warrior wizard merlin gandalf phoenix eagle falcon tiger lion
panther wolf bear shark rocket thunder lightning storm ocean river mountain
sunflower qwertyuiop asdfghjkl zxcvbnm abcdef abcdefg abcdefgh abc letmein
welcome1 monkey1 access mustang corvette ferrari porsche mercedes toyota honda
yamaha harleydavidson soccer1 jordan23 michael1 superstar rockstar
""".split()

NAMES = """
james john robert david richard joseph charles christopher matthew anthony
mark donald steven paul kevin brian george edward ronald timothy jason jeffrey
ryan jacob gary nicholas eric jonathan stephen larry justin scott brandon
benjamin samuel frank gregory alexander patrick jack dennis jerry tyler aaron
mary patricia linda barbara elizabeth susan sarah karen lisa nancy betty
margaret sandra emily donna carol ruth sharon laura cynthia kimberly deborah
rebecca stephanie melissa anna maria natalie sophia olivia emma isabella
""".split()

ROWS = ['1234567890', 'qwertyuiop', 'asdfghjkl', 'zxcvbnm', 'qwertzuiop', 'azertyuiop',
        '!@#$%^&*()']
WALKS = ['1qaz2wsx3edc4rfv5tgb6yhn7ujm8ik9ol0p', 'qazwsxedcrfvtgbyhnujmikolp',
         'zaq12wsxcde34rfvbgt56yhnmju78ik,.lo90p;/', '1q2w3e4r5t6y7u8i9o0p',
         'q1w2e3r4t5y6u7i8o9p0', 'qweasdzxc', 'qwaszx', '147258369', '159357',
         '741852963', '963852741', 'zxcvbnmasdfghjklqwertyuiop',
         'qwertyuiopasdfghjklzxcvbnm', '1234qwerasdfzxcv', 'asdfqwer', 'qweasd']
SUFFIXES = ['1234', '12345', '123456', '1234567', '12345678', '123456789',
            '1234567890', '123', '12', '1', '!', '1!', '123!', '@123', '#1', '!!',
            '69', '007', '11', '01', '99', '00', '88', '23', '22', '13', '7', '777',
            '2024', '2025', '2026', '2023', '2020', '2000']
LEET = str.maketrans({'a': '@', 'o': '0', 'e': '3', 'i': '1', 's': '$'})


def cycled(seed, length):
    return ''.join(itertools.islice(itertools.cycle(seed), length))


def candidates():
    # Runs of digits and repeats, the commonest shapes of all.
    for length in range(MIN, 21):
        for seed in ('1234567890', '0987654321', '12', '123', '1234', '12345', '21',
                     '321', '4321', '54321', '102030', '112233', '147258369', '159753',
                     '13579', '2468', '0123456789'):
            yield cycled(seed, length)
        for digit in '0123456789':
            yield digit * length
        for letter in 'aqzxswedc':
            yield letter * length
    # Keyboard rows and walks, forwards and backwards, cut to any length,
    # repeated, and with digits after them.
    for walk in ROWS + WALKS:
        for text in (walk, walk[::-1]):
            for length in range(MIN, max(MIN, len(text)) + 9):
                yield cycled(text, length)
            for suffix in SUFFIXES:
                yield text + suffix
            yield text + text
    # Words and names: alone, doubled, with a digit run, year or sign.
    words = list(dict.fromkeys(WORDS + NAMES))
    for word in words:
        yield word
        yield word + word
        for suffix in SUFFIXES:
            yield word + suffix
    for word in words:
        spelled = word.translate(LEET)
        for suffix in ('', '1234', '123', '12345', '!', '123!', '1'):
            yield spelled + suffix
            yield word.replace('o', '0') + suffix
            yield word.replace('a', '@') + suffix
    for word in words:
        for year in range(2026, 1969, -1):
            yield word + str(year)
    # Two words together, then the commonest words with a date.
    for first, second in itertools.product(words[:60], repeat=2):
        if first != second:
            yield first + second
    for word in words[:40]:
        for month in range(1, 13):
            for day in range(1, 32):
                yield '%s%02d%02d' % (word, day, month)


def main():
    seen, kept = set(), []
    for word in candidates():
        word = word.lower()
        if not MIN <= len(word) <= MAX or word in seen or word.startswith('=') or ' ' in word:
            continue
        seen.add(word)
        kept.append(word)
        if len(kept) == COUNT:
            break
    if len(kept) < COUNT:
        sys.exit('only %d candidates' % len(kept))
    out = sys.stdout
    out.write('\n=for comment Written by tools/common_passwords.py: do not edit by hand.\n\n')
    out.write('=begin pq-common-passwords\n\n')
    out.write('\n'.join(kept))
    out.write('\n\n=end pq-common-passwords\n\n=cut\n')


if __name__ == '__main__':
    main()

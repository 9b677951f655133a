use strict;
use warnings;

## Where the search keeps its index. The default is a folder beside this
## script; a folder outside the web root is better, for example
## "/home/you/search-data" (see the read-me).
my $SearchDataDir = "$PQ_SCRIPT_DIR/search-data";

## Results shown on one page.
my $SearchResultsPerPage = 10;

## Limits on what a visitor may type: the whole search, the number of
## words used, and the length of one word or "quoted phrase".
my $SearchMaxQueryLength = 200;
my $SearchMaxTerms       = 8;
my $SearchMaxTermLength  = 60;

## Limits on the site: pages indexed at most, and bytes read from one page.
my $SearchMaxFiles     = 20_000;
my $SearchMaxPageBytes = 1_000_000;

## Seconds during which the index is trusted without looking for changed
## pages. 0 looks on every search (a few milliseconds per thousand pages);
## on a very large site 60 or more saves that time, and new or changed pages
## then appear in the results that much later.
my $SearchRecheckSeconds = 0;

## Messages shown to visitors.
my $SearchMsgEmpty       = 'Please type a word or two to search for.';
my $SearchMsgTooLong     = 'Your search is too long. Please use at most %d characters.';
my $SearchMsgTermTooLong = 'A search word can be at most %d characters long.';
my $SearchMsgTooMany     = 'Only the first %d words of your search were used.';
my $SearchMsgNoResults   = 'No pages contain all of these words. Try fewer or other words.';
my $SearchMsgNotSetUp    = 'The search is not set up correctly yet. Please tell the site owner.';

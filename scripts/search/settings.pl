use strict;
use warnings;

## Folder for the search's index (and the counts of its limit). '' =
## chosen by the script: a folder outside the web root where it can make
## one (see the read-me). A full path here overrides that; making the script
## again puts '' back.
my $SearchDataDir = '';

## Results shown on one page.
my $SearchResultsPerPage = 10;

## Limits on what a visitor may type: the whole search, the number of
## words used, and the length of one word or "quoted phrase".
my $SearchMaxQueryLength = 200;
my $SearchMaxTerms       = 8;
my $SearchMaxTermLength  = 60;

## Letters or digits a search word needs at least: shorter words (and signs
## alone) are left out, since they would match nearly every page.
my $SearchMinTermLength = 2;

## How many searches one visitor (one network address) may make in
## $SearchRateWindowSeconds seconds. 0 switches the limit off.
my $SearchMaxPerClient      = 30;
my $SearchRateWindowSeconds = 60;

## Limits on the site: pages indexed at most, and bytes read from one page.
## A site with more pages is searched in its first $SearchMaxFiles only:
## every search and the check page then say so. 0 = no limit.
my $SearchMaxFiles     = 100_000;
my $SearchMaxPageBytes = 1_000_000;

## Seconds during which the index is trusted without looking for changed
## pages. Within that time a search reads only its index; after it, the
## next search looks at the size and time of every page (a few milliseconds
## per thousand pages) and reads again the changed ones. So a changed, new
## or removed page shows in the results at most this much later. 0 looks on
## every search.
my $SearchRecheckSeconds = 60;

## Messages shown to visitors.
my $SearchMsgEmpty       = 'Please type a word or two to search for.';
my $SearchMsgTooLong     = 'Your search is too long. Please use at most %d characters.';
my $SearchMsgTermTooLong = 'A search word can be at most %d characters long.';
my $SearchMsgTooMany     = 'Only the first %d words of your search were used.';
my $SearchMsgTooShort
    = 'Search words need at least %d letters or digits; shorter ones were left out.';
my $SearchMsgRateLimit
    = 'You have searched many times in a short while. Please wait a minute and try again.';
my $SearchMsgNoResults = 'No pages contain all of these words. Try fewer or other words.';
my $SearchMsgPartial   = 'Only the first %d pages of this site are searched.';
my $SearchMsgNotSetUp  = 'The search is not set up correctly yet. Please tell the site owner.';

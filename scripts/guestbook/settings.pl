use strict;
use warnings;

## Folder for the guestbook's entries, its secret key and the counts of the
## rate limits. Made on the first run. Best outside the web root, e.g.
## "/home/you/private/guestbook-data".
my $DataDir = "$PQ_SCRIPT_DIR/guestbook-data";

## The admin password, stored as a salted hash. Do not type a password
## here: run   perl guestbook.cgi --set-password   on the server (see the
## read-me), which fills in this line. While it is '' the admin pages are
## switched off.
my $AdminPasswordHash = '';

## 1 = send you an e-mail (to the admin address) for every new entry,
## 0 = no e-mail.
my $NotifyAdmin = 1;

## Entries shown on one page of the guestbook and of the admin view.
my $EntriesPerPage = 10;

## Longest texts accepted, in characters.
my $MaxNameLength     = 80;
my $MaxHomePageLength = 200;
my $MaxCommentLength  = 2000;

## How many entries one visitor (one network address) may add in
## $RateWindowSeconds seconds, and how many admin logins may be tried.
## 0 switches a limit off.
my $MaxEntriesPerClient = 3;
my $MaxLoginsPerClient  = 5;
my $RateWindowSeconds   = 3600;
my $RateLimitMessage =
    'You have signed the guestbook several times in a short time. Please try again later.';
my $LoginLimitMessage = 'Too many login attempts. Please wait an hour and try again.';

## Minutes an admin login lasts.
my $AdminSessionMinutes = 30;

use strict;
use warnings;

## Folder for the guestbook's entries, its admin password, its secret key
## and the counts of the rate limits. '' = chosen by the script: a folder
## outside the web root where it can make one (see the read-me and the
## check page, guestbook.cgi?check=1). A full path here overrides that;
## making the script again puts '' back.
my $DataDir = '';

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
## $RateWindowSeconds seconds, how many wrong admin passwords it may type,
## and after how many wrong admin passwords from all addresses together
## only visitors who typed none may still try. A log-in that works counts
## for nothing. 0 switches a limit off. Locked out? Delete
## login-failures.txt in the data folder.
my $MaxEntriesPerClient = 3;
my $MaxLoginsPerClient  = 5;
my $MaxFailedLogins     = 30;
my $RateWindowSeconds   = 3600;
my $RateLimitMessage
    = 'You have signed the guestbook several times in a short time. Please try again later.';
my $LoginLimitMessage = 'Too many login attempts. Please wait an hour and try again.';

## Minutes an admin login lasts.
my $AdminSessionMinutes = 30;

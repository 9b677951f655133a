use strict;
use warnings;

## Folder for the board's posts, its admin password, its secret key and
## the counts of the rate limits. '' = chosen by the script: a folder
## outside the web root where it can make one (see the read-me and the
## check page, msgboard.cgi?check=1). A full path here overrides that;
## making the script again puts '' back.
my $DataDir = '';

## 1 = send you an e-mail (to the admin address) for every new post,
## 0 = no e-mail.
my $NotifyAdmin = 0;

## Threads on one page of the list, and posts on one page of a thread.
my $ThreadsPerPage = 20;
my $PostsPerPage   = 25;

## Most posts one thread takes (its first post included); a full thread
## asks for a new one.
my $MaxPostsPerThread = 200;

## Longest texts accepted, in characters.
my $MaxNameLength    = 60;
my $MaxSubjectLength = 100;
my $MaxBodyLength    = 5000;
my $MaxMailLength    = 3000;

## How many posts one visitor (one network address) may make, how many
## replies by e-mail one visitor may send, and how many wrong admin
## passwords it may type, in $RateWindowSeconds seconds; after how many
## wrong admin passwords from all addresses together only visitors who
## typed none may still try (a log-in that works counts for nothing); and
## how many replies by e-mail one post may receive in a day. 0 switches a
## limit off. Locked out? Delete login-failures.txt in the data folder.
my $MaxPostsPerClient  = 10;
my $MaxMailsPerClient  = 3;
my $MaxLoginsPerClient = 5;
my $MaxFailedLogins    = 30;
my $MaxMailsPerPost    = 5;
my $RateWindowSeconds  = 3600;
my $RateLimitMessage
    = 'You have posted several times in a short time. Please wait a while and try again.';
my $MailLimitMessage
    = 'Too many replies by e-mail have been sent in a short time. Please try again later.';
my $LoginLimitMessage = 'Too many login attempts. Please wait an hour and try again.';

## Minutes an admin login lasts.
my $AdminSessionMinutes = 30;

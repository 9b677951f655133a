# SPDX-License-Identifier: MIT
use strict;
use warnings;

## Folder for the accounts, the open confirmations, the sessions, the
## secret key and the counts of the rate limits. '' = chosen by the script:
## a folder outside the web root where it can make one (see the read-me and
## the check page, login.cgi?check=1). A full path here overrides that;
## making the script again puts '' back.
my $DataDir = '';

## Folder of the members' pages, which the script serves only to members
## who are logged in (at <script address>/index.html and so on). '' = the
## folder "members" inside the data folder. Keep it outside the web root.
my $MembersDir = '';

## Hours a link to activate an account works, minutes a link to choose a
## new password works, and hours a login lasts.
my $ConfirmHours = 48;
my $ResetMinutes = 60;
my $SessionHours = 12;

## Passwords: the shortest and the longest accepted, in characters.
my $MinPasswordLength = 12;
my $MaxPasswordLength = 128;

## Wrong passwords allowed per name as typed (a user name or an address),
## per visitor (one network address) and for all names together in
## $LoginWindowSeconds; a log-in that works counts for nothing, and a
## visitor who has typed no wrong password lately may always try, so
## strangers cannot lock a member out. Sign-ups and mails per visitor and
## per address in $RateWindowSeconds. 0 switches a limit off. Locked out?
## Delete login-failures.txt in the data folder.
my $MaxLoginsPerAccount  = 5;
my $MaxLoginsPerClient   = 20;
my $MaxLoginsAll         = 300;
my $LoginWindowSeconds   = 900;
my $MaxRequestsPerClient = 5;
my $MaxMailsPerAddress   = 3;
my $RateWindowSeconds    = 3600;
my $LoginLimitMessage
    = 'Too many login attempts in a short time. Please wait a quarter of an hour and try again.';
my $RateLimitMessage
    = 'There have been several requests from your network or for this address in a short time. '
    . 'Please look for the mail already sent, or try again later.';

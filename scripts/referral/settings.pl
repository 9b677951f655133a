# SPDX-License-Identifier: MIT
use strict;
use warnings;

## Folder for this script's private data (its secret key and the counts of
## the limits below). '' = chosen by the script: a folder outside the web root
## where it can make one (see the read-me and the check page,
## referral.cgi?check=1). A full path here overrides that; making the script
## again puts '' back.
my $DataDir = '';

## How many recommendations one visitor (one network address) may send in
## $ClientWindowSeconds seconds. 0 switches the limit off.
my $MaxPostsPerClient   = 5;
my $ClientWindowSeconds = 3600;
my $ClientLimitMessage
    = 'You have sent several recommendations in a short time. Please wait a while and try again.';

## How many recommendations one friend's address may receive in
## $FriendWindowSeconds seconds, whoever sends them. 0 switches it off.
## Past it no mail goes out, but the visitor's answer is the same (so that
## nobody can learn from it whether an address was recommended), and it
## ends with $FriendNoteText.
my $MaxMailsPerFriend   = 1;
my $FriendWindowSeconds = 86_400;
my $FriendNoteText
    = 'To spare people repeated mail, one address receives at most one ' . 'recommendation a day.';

## How many recommendations may be sent in the name of one visitor's
## address in $SenderWindowSeconds seconds. 0 switches it off.
my $MaxPostsPerSender   = 10;
my $SenderWindowSeconds = 86_400;
my $SenderLimitMessage
    = 'Enough recommendations have been sent from your address today. Thank you!';

## Longest name accepted, in characters. Names may hold letters, spaces,
## hyphens, apostrophes and a full stop after an initial ("J. Smith").
my $MaxNameLength = 50;

# SPDX-License-Identifier: MIT
use strict;
use warnings;

## Folder for this script's private data (its secret key and the counts of
## the rate limit). '' = chosen by the script: a folder outside the web root
## where it can make one (see the read-me and the check page,
## feedback.cgi?check=1). A full path here overrides that; making the script
## again puts '' back.
my $DataDir = '';

## How many messages one visitor (one network address) may send in
## $RateWindowSeconds seconds. 0 switches the limit off.
my $MaxPostsPerClient = 5;
my $RateWindowSeconds = 3600;
my $RateLimitMessage
    = 'You have sent several messages in a short time. Please wait a while and try again.';

## Longest texts accepted, in characters.
my $MaxNameLength    = 100;
my $MaxSubjectLength = 150;
my $MaxMessageLength = 5000;

## Subject of the mail you receive; the visitor's subject follows it.
my $SubjectPrefix = 'Feedback: ';

## After a message is sent, show this page of your own instead of the
## script's thank-you page, e.g. 'https://www.example.com/thanks.html'
## (a full http(s) address, or a path on your site). '' = the script's own.
my $ThankYouUrl = '';

## 1 = mail the visitor a copy of their message, to the address they typed
## (never to more than that one, and to one address at most once a day);
## 0 = no copy. Off unless you switch it on: anyone may type any address.
my $CopyToVisitor = 0;

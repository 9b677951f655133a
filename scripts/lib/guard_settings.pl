use strict;
use warnings;

## A form sent back sooner than this many seconds after the script showed
## it is taken for a robot's and shown again; a token older than
## $FormMaxSeconds no longer counts (the post is then treated like one
## from a form pasted into a page of your site).
my $FormMinSeconds = 3;
my $FormMaxSeconds = 86_400;

## How many posts this script accepts from all visitors together in
## $GlobalWindowSeconds seconds: a brake on a robot that posts from many
## addresses. 0 switches it off.
my $MaxPostsGlobal      = 100;
my $GlobalWindowSeconds = 3600;
my $GlobalLimitMessage
    = 'Many people have used this form in the last hour. Please try again a little later.';

## Seconds a visitor's browser may take to send the form once it has
## started.
my $FormReadSeconds = 10;

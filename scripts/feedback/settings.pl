use strict;
use warnings;

## Folder for this script's private data (its secret key and the counts of
## the rate limit). Made on the first run. Best outside the web root, e.g.
## "/home/you/private/feedback-data".
my $DataDir = "$PQ_SCRIPT_DIR/feedback-data";

## How many messages one visitor (one network address) may send in
## $RateWindowSeconds seconds. 0 switches the limit off.
my $MaxPostsPerClient = 5;
my $RateWindowSeconds = 3600;
my $RateLimitMessage =
    'You have sent several messages in a short time. Please wait a while and try again.';

## Longest texts accepted, in characters.
my $MaxNameLength    = 100;
my $MaxSubjectLength = 150;
my $MaxMessageLength = 5000;

## Subject of the mail you receive; the visitor's subject follows it.
my $SubjectPrefix = 'Feedback: ';

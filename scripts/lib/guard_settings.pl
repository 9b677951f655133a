use strict;
use warnings;

## A form sent back sooner than this many seconds after it was shown is
## taken for a robot's and shown again; one older than $FormMaxSeconds is
## refreshed.
my $FormMinSeconds = 3;
my $FormMaxSeconds = 86_400;

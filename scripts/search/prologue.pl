# SPDX-License-Identifier: MIT
use strict;
use warnings;

# This script's own (%SearchStartPaths and the two exclusion lists
# are declared up there, with "my"):
our ( $SearchUrl, $SearchStartUrl );

# SPDX-License-Identifier: MIT
use strict;
use warnings;

# This script's own ($SendmailPath is declared up there, with "my"):
our ( $AdminEmail, $ReferralUrl, $ReferralAdminMessage );

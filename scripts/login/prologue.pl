# SPDX-License-Identifier: MIT
use strict;
use warnings;

# This script's own ($SendmailPath and $MaillistDir are declared up there,
# with "my"):
our ( $AdminEmail, $LoginUrl, $MembersUrl, $LoginAdminMessage );

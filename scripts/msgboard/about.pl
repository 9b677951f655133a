# SPDX-License-Identifier: MIT
use strict;
use warnings;

__END__

=head1 NAME

msgboard.cgi - the message board of your web site

=head1 VERSION

Perl-qorver Message Board 2.2.0

=head1 E-MAIL

The board sends mail only for "reply by e-mail" (when $AllowEmail is 1)
and, with $NotifyAdmin set to 1, a note to you for each new post. Either
needs the mail program or module named below; with both off it needs
neither.

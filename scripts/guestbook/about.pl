# SPDX-License-Identifier: MIT
use strict;
use warnings;

__END__

=head1 NAME

guestbook.cgi - the guestbook of your web site

=head1 VERSION

Perl-qorver Guestbook 2.2.0

=head1 E-MAIL

The guestbook sends you an e-mail for each new entry, which needs the mail
program or module named below. With $NotifyAdmin set to 0 in the settings
it sends none and needs neither.

# SPDX-License-Identifier: MIT
use strict;
use warnings;

__END__

=head1 NAME

maillist.cgi - the mailing list of your web site

=head1 VERSION

Perl-qorver Mailing List 2.2.0

=head1 E-MAIL

The list sends a confirmation mail to every address that asks to join, a
welcome mail once it is confirmed, and the messages to the list, one mail
to each subscriber with a link of its own to leave the list.

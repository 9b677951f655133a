# SPDX-License-Identifier: MIT
use strict;
use warnings;

__END__

=head1 NAME

login.cgi - the members' login of your web site

=head1 VERSION

Perl-qorver Member Login 2.2.0

=head1 E-MAIL

The script mails each new member a link to activate the account, and a
link to choose a new password to whoever asks for one.

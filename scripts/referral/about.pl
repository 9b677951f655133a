# SPDX-License-Identifier: MIT
use strict;
use warnings;

__END__

=head1 NAME

referral.cgi - the "recommend this site to a friend" form of your web site

=head1 VERSION

Perl-qorver Referral 2.2.0

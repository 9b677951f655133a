# SPDX-License-Identifier: MIT
use strict;
use warnings;

__END__

=head1 NAME

feedback.cgi - the feedback form of your web site

=head1 VERSION

Perl-qorver Feedback 2.2.0

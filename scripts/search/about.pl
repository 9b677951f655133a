# SPDX-License-Identifier: MIT
use strict;
use warnings;

__END__

=head1 NAME

search.cgi - the site search of your web site

=head1 VERSION

Perl-qorver Site Search 2.2.0

=head1 REQUIREMENTS

Perl 5.10 or later with its core modules only (Digest::SHA, Fcntl,
Time::HiRes).

A web server that runs CGI scripts; read access to the folders named in
%SearchStartPaths; a data folder the script may create and write for its
index (see $SearchDataDir in the settings). The script never changes a page
of the site and answers only GET requests.

=cut

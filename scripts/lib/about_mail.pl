# SPDX-License-Identifier: MIT

=head1 REQUIREMENTS

Perl 5.10 or later with its core modules only (Cwd, Digest::SHA, Fcntl,
MIME::Base64, MIME::QuotedPrint, POSIX).

A sendmail-compatible program at the path set at the top of the script, or,
when that path is "", the Perl module Mail::Sendmail and a mail server it can
reach.

A web server that runs CGI scripts, and a data folder the script may create
and write (see $DataDir in the settings).

=cut

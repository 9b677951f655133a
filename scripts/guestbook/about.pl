use strict;
use warnings;

__END__

=head1 NAME

guestbook.cgi - the guestbook of your web site

=head1 VERSION

Perl-qorver Guestbook 1.0

=head1 REQUIREMENTS

Perl 5.10 or later with its core modules only (Digest::SHA, Encode,
Fcntl, File::Temp, FindBin, MIME::Base64, MIME::QuotedPrint, POSIX).

For the e-mail sent for each new entry: a sendmail-compatible program at the
path set at the top of the script, or, when that path is "", the Perl module
Mail::Sendmail and a mail server it can reach. Switch the e-mail off with
$NotifyAdmin in the settings and neither is needed.

A web server that runs CGI scripts, and a data folder the script may create
and write (see $DataDir in the settings).

=cut

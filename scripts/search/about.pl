__END__

Version and Requirements
========================
Site Search 1.0, written by Perl-qorver.

Requires Perl 5.10 or later with its core modules only (Encode, Fcntl,
File::Temp, FindBin and Time::HiRes), and a
web server that runs CGI scripts. The script reads the pages under the
folders named at its top, keeps an index of them in its data folder and
answers searches sent with GET. It never changes a page of the site.

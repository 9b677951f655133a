# SPDX-License-Identifier: MIT
use strict;
use warnings;

# The values at the very top, written by Perl-qorver from your settings.
# Every script has the site's and the page style's:
our ( $SiteName, $HomePageUrl, $BannerPath, $BgColor, $FgColor, $FontFamily );
our ( $LinkColor, $LinkHoverColor, $Align, $FontSize, $TableBorder );

# The folder this script is in: the data folders below are made there.
my $PQ_SCRIPT_DIR = __FILE__ =~ m{\A(.*)/}s ? $1 : q{.};

#!/usr/bin/perl
# What the site search takes from a page against what headless Chromium
# shows of it (innerText): each page of t/fixtures/search-text.pl served by
# the test server as bytes, read by the browser, and its text compared
# with the search's, white space squeezed. Where the search differs on
# purpose, the browser must show what the table says it shows.
use strict;
use warnings;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use File::Temp ();
use JSON::PP   ();
use PQBench;

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $CHROMIUM = '/usr/bin/chromium';
my $TOOL     = PQBench::repo_dir() . '/tests/browser-check';
plan skip_all => "no $CHROMIUM (apt-get install chromium)" if !-x $CHROMIUM;
plan
    skip_all => 'no node (apt-get install nodejs)'
    if !grep { -x "$_/node" } split /:/,
    $ENV{PATH} || '/usr/bin';

my $scripts = "$FindBin::Bin/../scripts";
my $code    = join q{},
    map { PQBench::slurp("$scripts/$_") }
    qw(lib/base.pl lib/entities.pl search/tables.pl search/extract.pl search/html.pl);
eval "$code\n1;" or die "cannot load the search fragments: $@";   ## no critic (ProhibitStringyEval)

my $bench = PQBench->start;
is system( PQBench::repo_dir() . '/tests/npm-setup.sh' ), 0,
    'playwright-core is there (tests/npm-setup.sh)'
    or BAIL_OUT('no playwright-core');
my @cases = do "$FindBin::Bin/fixtures/search-text.pl" or die "search-text.pl: $@ $!";

# Every page says it is UTF-8, so that the browser does not guess.
my @urls;
for my $n ( 0 .. $#cases ) {
    my $html = $cases[$n][1];
    $html = "<meta charset=utf-8>$html" if $html !~ /<meta charset/;
    PQBench::write_file( $bench->docroot . "/text/p$n.html", $html );
    push @urls, $bench->base_url . "text/p$n.html";
}
my $job = File::Temp->new( SUFFIX => '.json' );
print {$job} JSON::PP->new->encode( \@urls );
close $job;
my $out   = PQBench::capture( 'node', "$TOOL/innertext.js", $job->filename );
my $texts = eval { JSON::PP->new->utf8->decode($out) } or BAIL_OUT("no answer from Chromium: $out");

for my $n ( 0 .. $#cases ) {
    my ( $label, $html, $want, $browser ) = @{ $cases[$n] };
    my $shown = srch_squeeze( $texts->[$n] );
    my ( undef, $ours ) = srch_extract( $html, 'html', 'page.html' );
    if ( defined $browser ) {
        is $shown, $browser, "$label: Chromium shows what the table says";
        is $ours,  $want,    "$label: the search differs from it on purpose";
    }
    else {
        is $ours, $shown, "$label: as Chromium shows it";
    }
}

done_testing();

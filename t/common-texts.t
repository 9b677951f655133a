#!/usr/bin/perl
# What the texts shipped to owners say against what the program and the
# scripts do: the FAQ's answer on uploading names every file a compile
# writes that goes onto the host (all but the read-me and the snippets
# page, which are for the owner), and each read-me lists the folder names
# by which a script knows the web site's folder.
use strict;
use warnings;
use Test::More;
use File::Temp qw(tempdir);
use FindBin    ();
use lib "$FindBin::Bin/lib";
use PQBench;

my $build = PQBench::require_bench();
my $repo  = PQBench::repo_dir();
my $out   = tempdir( CLEANUP => 1 );
is system( "$build/stage/perl-qorver-compile",
    "--tree", "$build/stage", "$repo/t/fixtures/site.pqref", "--out", $out ),
    0,
    'every kind compiles';
opendir my $dh, $out or die "$out: $!";
my @uploaded = sort grep { !/\A\./ && !/\.(?:readme|scriptlets)\.html\z/ } readdir $dh;
closedir $dh;
ok( ( grep {/\.cgi\z/} @uploaded ) == 7, 'seven scripts' ) or diag "@uploaded";

my ($upload) = PQBench::slurp("$repo/data/faq/index.html") =~ m{<h2 id="upload">(.*?)<h2 }s;
ok defined $upload, 'the FAQ answers how to upload';
for my $file ( grep { !/\.cgi\z/ } @uploaded ) {
    like $upload, qr/\Q$file\E/, "the answer names $file";
}
like $upload, qr/&lt;kind&gt;\.cgi/, 'and the scripts';

my ($names)
    = PQBench::slurp("$repo/scripts/lib/store.pl") =~ /%PQ_WEB_FOLDER_NAMES\s*=.*?qw\(([^)]*)\)/s;
my @web = sort split ' ', $names // q{};
ok @web, 'the scripts know the names of web folders';
for my $readme ( sort glob "$repo/data/templates/*/*.readme.pqtmplt" ) {
    my ($list) = PQBench::slurp($readme) =~ /named like a web site's \((.*?)\)/s;
    my ($kind) = $readme                 =~ m{/(\w+)\.readme\.pqtmplt\z};
    my @listed = ( $list // q{} )        =~ m{<code>([^<]+)</code>}g;
    is_deeply [ sort @listed ], \@web, "the $kind read-me lists them all";
}

done_testing;

#!/usr/bin/perl
# What the texts shipped to owners say against what the program and the
# scripts do: the FAQ's answer on uploading names every file a compile
# writes that goes onto the host (all but the read-me and the snippets
# page, which are for the owner), each read-me lists the folder names by
# which a script knows the web site's folder, and names every setting of
# the script's "Settings you may edit" section.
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

# A read-me may name a family of settings at once: <code>$SearchMsg...</code>.
my $assembled = tempdir( CLEANUP => 1 );
is system( $^X, "$repo/scripts/assemble.pl", "$repo/scripts", $assembled ), 0,
    'the templates assemble';
for my $template ( sort glob "$assembled/*/*.cgi.pqtmplt" ) {
    my ($kind) = $template =~ m{/(\w+)\.cgi\.pqtmplt\z};
    my ($section)
        = PQBench::slurp($template) =~ /^# Settings you may edit\n(.*?)^# End of the settings/ms;
    my $readme  = PQBench::slurp("$repo/data/templates/$kind/$kind.readme.pqtmplt");
    my @missing = grep {
        my ( $sigil, $name ) = /\A(.)(.*)\z/;
        my ($family) = $name =~ /\A([A-Z][a-z]+[A-Z][a-z]+)/;
        $readme !~ /<code>\Q$sigil$name\E<\/code>/
            && !( defined $family && $readme =~ /<code>\Q$sigil$family\E\.\.\.<\/code>/ )
    } ( $section // q{} ) =~ /^my ([\$\@%]\w+)/mg;
    ok $section, "$kind: the settings section";
    is_deeply \@missing, [], "$kind: the read-me names every setting of it";
}

done_testing;

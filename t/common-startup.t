# SPDX-License-Identifier: MIT
# What a request pays for before the script does anything: the modules it
# loads. A form page is the most common request; it must not load the big
# modules that only some requests need (they are required inside the sub
# that uses them), that built-in functions replace, or that an export tag
# pulls in (Exporter::Heavy: name the constants). Every kind with a
# manifest is held to it, so a new kind is checked as soon as it exists.
use strict;
use warnings;
use lib 't/lib';
use Test::More;
use PQBench;

my $repo = PQBench::repo_dir();
opendir my $dh, "$repo/scripts" or die "scripts: $!";
my @kinds = sort grep { /\A[a-z]+\z/ && -f "$repo/scripts/$_/manifest" } readdir $dh;
closedir $dh;

my $bench = PQBench->start;

my @heavy = qw(Encode FindBin File::Temp POSIX Time::HiRes Mail::Sendmail MIME::QuotedPrint
    MIME::Base64 CGI Exporter::Heavy);

# Runs the installed script as the server would for a plain GET, inside a
# perl that writes the names of the loaded modules to a file at exit.
sub modules_loaded_by_get {
    my ($name) = @_;
    my $script = $bench->script_path($name);
    my $list   = $bench->root . "/inc-$name.txt";
    local $ENV{GATEWAY_INTERFACE} = 'CGI/1.1';
    local $ENV{REQUEST_METHOD}    = 'GET';
    local $ENV{QUERY_STRING}      = q{};
    local $ENV{REMOTE_ADDR}       = '127.0.0.1';
    local $ENV{SERVER_NAME}       = '127.0.0.1';
    local $ENV{SCRIPT_NAME}       = "/cgi-bin/$name/$name.cgi";
    local $ENV{PQ_INC_LIST}       = $list;
    my $probe
        = 'END { open my $fh, q{>}, $ENV{PQ_INC_LIST} or die; '
        . 'print {$fh} map { "$_\n" } sort keys %INC; close $fh or die } '
        . 'do $ARGV[0]; die $@ if $@;';
    my $out = PQBench::capture( $^X, '-e', $probe, $script );
    return ( $out, undef ) if !-f $list;
    my @modules = map { s{/}{::}gr =~ s/\.pm\z//r } split /\n/, PQBench::slurp($list);
    return ( $out, \@modules );
}

for my $kind (@kinds) {
    subtest "$kind: a form page loads none of the heavy modules" => sub {
        $bench->install($kind);
        my ( $out, $modules ) = modules_loaded_by_get($kind);
        if ( !$modules ) {
            fail('the script ran');
            diag($out);
            return;
        }
        like $out, qr/\AStatus: 200 /, 'the page was served' or diag($out);
        my %loaded = map { $_ => 1 } @$modules;
        for my $module (@heavy) {
            ok !$loaded{$module}, "$module is not loaded";
        }
    };
}

done_testing;

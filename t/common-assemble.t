# SPDX-License-Identifier: MIT
# The template assembler: order, the leading line feed, one copy of each
# pragma, and refusal of a helper defined twice.
use strict;
use warnings;
use lib 't/lib';
use Test::More;
use File::Temp qw(tempdir);
use PQBench;

my $repo = PQBench::repo_dir();
my $tmp  = tempdir( CLEANUP => 1 );

sub write_file { return PQBench::write_file(@_) }

write_file( "$tmp/src/lib/one.pl",      "use strict;\nuse warnings;\nsub pq_one { return 1 }\n" );
write_file( "$tmp/src/lib/two.pl",      "use strict;\nuse warnings;\nsub pq_two { return 2 }" );
write_file( "$tmp/src/lib/dup.pl",      "use strict;\nsub pq_one { return 3 }\n" );
write_file( "$tmp/src/good/manifest",   "# comment\nlib/one.pl\n\n  lib/two.pl  \n" );
write_file( "$tmp/src/bad/manifest",    "lib/one.pl\nlib/dup.pl\n" );
write_file( "$tmp/src/escape/manifest", "../outside.pl\n" );
write_file( "$tmp/src/nomanifest/x.pl", "1;\n" );

my $out  = PQBench::capture( $^X, "$repo/scripts/assemble.pl", "$tmp/src", "$tmp/out" );
my $good = PQBench::slurp("$tmp/out/good/good.cgi.pqtmplt");
is $good, "\nuse strict;\nuse warnings;\nsub pq_one { return 1 }\nsub pq_two { return 2 }\n",
    'fragments in manifest order, a leading line feed, each pragma once, a final line feed added';
like $out, qr/bad: sub pq_one is defined in both lib\/one\.pl and lib\/dup\.pl/,
    'a helper defined twice is refused';
ok !-e "$tmp/out/bad/bad.cgi.pqtmplt", '... and no template written for it';
like $out, qr/escape: manifest entry '\.\.\/outside\.pl' must be a relative path/,
    'paths outside the tree refused';
ok !-e "$tmp/out/nomanifest", 'a folder without a manifest is no kind';
isnt system( $^X, "$repo/scripts/assemble.pl", "$tmp/src", "$tmp/out2" ), 0,
    'any refusal fails the run';

# The real tree: every kind assembles, and each template starts with a line feed.
$out = PQBench::capture( $^X, "$repo/scripts/assemble.pl", "$repo/scripts", "$tmp/real" );
for my $kind (qw(feedback referral)) {
    my $text = PQBench::slurp("$tmp/real/$kind/$kind.cgi.pqtmplt");
    like $text, qr/\A\n(?:#[^\n]*\n)*use strict;\nuse warnings;\n/,
        "$kind: starts with a line feed and the pragmas";
    is scalar( () = $text =~ /^use strict;$/mg ), 1, "$kind: one use strict";
    like $text, qr/\n__END__\n.*^=head1 VERSION$/ms, "$kind: ends with its version block";
}

done_testing;

# SPDX-License-Identifier: MIT
# The scripts say they run on Perl 5.10 with its standard modules. Checked
# here by tools rather than by eye: Perl::MinimumVersion for the syntax and
# Module::CoreList for every module a script loads without a fallback (an
# "eval { require ... }" is optional: the script says what is missing).
use strict;
use warnings;
use lib 't/lib';
use Test::More;
use File::Temp       qw(tempdir);
use Module::CoreList ();
use PQBench;

BEGIN {
    plan skip_all => 'Perl::MinimumVersion is not installed (Debian: libperl-minimumversion-perl)'
        if !eval { require Perl::MinimumVersion; require PPI; 1 };
}

my $claimed = version->parse('5.010');
my $repo    = PQBench::repo_dir();
my $out     = tempdir( CLEANUP => 1 );
is system( $^X, "$repo/scripts/assemble.pl", "$repo/scripts", $out ), 0, 'the templates assemble';
my @templates = sort glob "$out/*/*.cgi.pqtmplt";
ok @templates, 'there are templates';

# Whether a statement sits inside "eval { ... }".
sub guarded {
    my ($element) = @_;
    for ( my $node = $element->parent; $node; $node = $node->parent ) {
        next if !$node->isa('PPI::Structure::Block');
        my $before = $node->sprevious_sibling;
        return 1 if $before && $before->isa('PPI::Token::Word') && $before->content eq 'eval';
    }
    return 0;
}

for my $template (@templates) {
    my ($kind) = $template =~ m{/([^/]+)/[^/]+\z};
    subtest "$kind: Perl $claimed and its core modules" => sub {
        my $source  = "#!/usr/bin/perl\n" . PQBench::slurp($template);
        my $checker = Perl::MinimumVersion->new( \$source );
        my $syntax  = $checker->minimum_syntax_version;
        my $reason  = $checker->minimum_syntax_reason;
        ok $syntax <= $claimed, "syntax needs $syntax"
            or diag( $reason->rule . ' at line ' . $reason->element->line_number );

        my $document = PPI::Document->new( \$source );
        for my $include ( @{ $document->find('PPI::Statement::Include') || [] } ) {
            my $module = $include->module;
            next if $module eq q{} || $module =~ /\A(?:strict|warnings|utf8|lib)\z/;
            next if guarded($include);
            my $first = Module::CoreList->first_release($module);
            ok defined $first && $first <= $claimed,
                "$module is core in $claimed (line " . $include->line_number . ')'
                or diag( "first in core: " . ( $first // 'never' ) );
        }
    };
}

done_testing;

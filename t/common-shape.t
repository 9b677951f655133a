# SPDX-License-Identifier: MIT
# The shape the assembler gives every script: the opening with all "our"
# declarations, the framed settings section right after it, the library and
# the script, the version block last; and the manifests it refuses.
use strict;
use warnings;
use lib 't/lib';
use Test::More;
use File::Temp qw(tempdir);
use PQBench;

my $repo = PQBench::repo_dir();
my $tmp  = tempdir( CLEANUP => 1 );

sub write_file { return PQBench::write_file(@_) }

my %fragment = (
    'lib/prologue.pl'        => "use strict;\nuse warnings;\n\nour ( \$A, \$B );\n",
    'k/settings.pl'          => "use strict;\nuse warnings;\n\n## Mine.\nmy \$X = 1;\n\n",
    'lib/shared_settings.pl' => "use strict;\n\n## Everybody's.\nmy \$Y = 2;\n",
    'lib/page.pl'            =>
        "use strict;\n\n# Declared to load alone.\nour ( \$A );\n\nsub pq_a { return \$A }\n",
    'lib/wide.pl'  => "use strict;\nour ( \$A, \$C );\n",
    'k/main.pl'    => "use strict;\nprint pq_a(), \$X, \$Y;\n",
    'k/about.pl'   => "use strict;\n__END__\n\n=head1 NAME\n\nk - a test\n",
    'lib/needs.pl' => "=head1 REQUIREMENTS\n\nPerl.\n\n=cut\n",
);
write_file( "$tmp/src/$_", $fragment{$_} ) for keys %fragment;

my @good = qw(lib/prologue.pl k/settings.pl lib/shared_settings.pl lib/page.pl k/main.pl
    k/about.pl lib/needs.pl);
my %manifest = (
    good     => [@good],
    first    => [ 'k/main.pl', @good ],
    late     => [qw(lib/prologue.pl k/settings.pl k/main.pl lib/shared_settings.pl k/about.pl)],
    lone     => [qw(lib/prologue.pl k/main.pl k/about.pl)],
    orphan   => [qw(k/settings.pl k/main.pl)],
    noend    => [qw(lib/prologue.pl k/settings.pl k/main.pl)],
    afterend => [qw(lib/prologue.pl k/settings.pl k/about.pl k/main.pl)],
    wide     => [qw(lib/prologue.pl k/settings.pl lib/wide.pl k/about.pl)],
);
write_file( "$tmp/src/$_/manifest", join( "\n", @{ $manifest{$_} } ) . "\n" ) for keys %manifest;
my $out = PQBench::capture( $^X, "$repo/scripts/assemble.pl", "$tmp/src", "$tmp/out" );

subtest 'a well-formed manifest' => sub {
    my $text = PQBench::slurp("$tmp/out/good/good.cgi.pqtmplt");
    like $text,
        qr/\A\nuse strict;\nuse warnings;\n\nour \( \$A, \$B \);\n\n# =+\n# Settings you may edit\n/,
        'the opening, then straight away the settings banner';
    like $text,
        qr/\n# =+\n\n## Mine\.\nmy \$X = 1;\n\n## Everybody's\.\nmy \$Y = 2;\n\n# =+\n# End of the settings/,
        'every settings fragment inside the frame, in manifest order';
    unlike $text, qr/Declared to load alone|our \( \$A \)/,
        'a library repeat of an "our" is left out with its comment';
    unlike $text, qr/\n\n\n/, 'what is left out leaves no double blank line';
    like $text, qr/\n__END__\n\n=head1 NAME\n\nk - a test\n\n=head1 REQUIREMENTS\n/,
        'a POD fragment joins the version block as a paragraph of its own';
};

subtest 'manifests out of shape are refused' => sub {
    my @cases = (
        [ first  => qr/lib\/prologue\.pl: the prologue fragments must come first/ ],
        [ late   => qr/lib\/shared_settings\.pl: the settings fragments must follow the prologue/ ],
        [ lone   => qr/the prologue must be followed by the settings section/ ],
        [ orphan => qr/the settings section needs a prologue before it/ ],
        [ noend  => qr/the script needs its version block/ ],
        [ afterend => qr/k\/main\.pl: only POD may follow __END__/ ],
        [ wide     => qr/lib\/wide\.pl declares \$C with "our"/ ],
    );
    for my $case (@cases) {
        my ( $kind, $why ) = @{$case};
        like $out, qr/^assemble: $kind: $why/m, "$kind: refused with its reason";
        ok !-e "$tmp/out/$kind/$kind.cgi.pqtmplt", "$kind: no template";
    }
};

subtest 'every shipped script has that shape' => sub {
    my $real = PQBench::capture( $^X, "$repo/scripts/assemble.pl", "$repo/scripts", "$tmp/real" );
    is $real, q{}, 'the real tree assembles without complaint';
    my %own = (
        feedback  => [ 'DataDir',       'AdminEmail' ],
        referral  => [ 'DataDir',       'ReferralAdminMessage' ],
        guestbook => [ 'DataDir',       'GuestbookUrl' ],
        login     => [ 'DataDir',       'MembersUrl' ],
        maillist  => [ 'DataDir',       'MaillistAllowSendList' ],
        msgboard  => [ 'DataDir',       'MsgBoardName' ],
        search    => [ 'SearchDataDir', 'SearchStartUrl' ],
    );
    for my $kind ( sort keys %own ) {
        my ( $data_dir, $header_var ) = @{ $own{$kind} };
        my $text = PQBench::slurp("$tmp/real/$kind/$kind.cgi.pqtmplt");
        my ( $opening, $settings, $rest )
            = $text
            =~ /\A(.*?)^# Settings you may edit\n(.*?)^# End of the settings[^\n]*\n(.*)\z/ms;
        if ( !defined $rest ) {
            fail("$kind: a framed settings section");
            next;
        }
        like $opening,
            qr/\A\nuse strict;\nuse warnings;\n(?:\n|#[^\n]*\n|our \([^;]*\);\n|my \$PQ_SCRIPT_DIR = [^\n]*;\n)+\z/,
            "$kind: before the settings only the pragmas, the declarations and the script's folder";
        like $opening, qr/our \([^;]*\$SiteName[^;]*\);/,        "$kind: shared header names";
        like $opening, qr/our \([^;]*\$\Q$header_var\E[^;]*\);/, "$kind: its own header names";
        my $default
            = $kind =~ /\A(?:feedback|referral|guestbook|maillist|login|search|msgboard)\z/
            ? qr/''/
            : qr/"\$PQ_SCRIPT_DIR\/$kind-data"/;
        like $settings, qr/^my \$\Q$data_dir\E = $default;$/m,
            "$kind: the data folder is a setting";
        unlike $rest, qr/^our\b/m, "$kind: no declaration after the settings";
        my ($end) = $rest =~ /^__END__\n(.*)\z/ms;
        like $end // q{},
            qr/^=head1\ VERSION\n\nPerl-qorver\ .+\ [0-9]+\.[0-9]+\.[0-9]+\n.*^=head1\ REQUIREMENTS$
                .*^=head1\ LICENSE\n\nSPDX-License-Identifier:\ MIT$/msx,
            "$kind: version, requirements and licence at the very end";
    }
};

done_testing;

use strict;
use warnings;

# The search's rows of its check page: what it searches and what it leaves
# out, and why.

sub srch_check_rows {
    my ( $plan, $plan_error ) = @_;
    if ( !$plan ) {
        ( my $why = defined $plan_error ? $plan_error : q{} ) =~ s/\s+\z//;
        return [
            'problem',
            'Start folder',
            "The search cannot start: $why. Give the Search Start Path (a full path on the "
                . 'server, starting with /) in Perl-qorver and make the script again.'
        ];
    }
    my @rows;
    my %report;
    my $walk       = srch_walk( $plan, $SearchMaxFiles, \%report );
    my %unreadable = map { $_->[0]{dir} => $_->[1] } @{ $walk->{unreadable} };
    for my $area ( @{ $plan->{areas} } ) {
        my $what = $area->{rel} eq q{} ? 'the site' : "\"$area->{label}\"";
        if ( exists $unreadable{ $area->{dir} } ) {
            push @rows,
                [
                'problem',
                'Start folder',
                "The start folder of $what, $area->{dir}, cannot be searched: "
                    . "$unreadable{ $area->{dir} }. "
                    . (
                    $area->{rel} eq q{}
                    ? 'Every search answers that the search is not set up. '
                    : 'Its part of the site is left out. '
                    )
                    . 'Check the path in Perl-qorver (Search Start Path) and that the script may '
                    . 'read the folder.'
                ];
        }
        else {
            push @rows,
                [
                'ok', 'Start folder',
                "The start folder of $what, $area->{dir}, is there and readable."
                ];
        }
    }
    if ( $walk->{capped} ) {
        push @rows,
            [
            'problem', 'Pages',
            "The site has more pages than \$SearchMaxFiles ($SearchMaxFiles): searches cover the "
                . "first $walk->{pages} only, and say so to visitors. Raise \$SearchMaxFiles in the "
                . 'settings section of the script to search them all.'
            ];
    }
    elsif ( $walk->{pages} == 0 ) {
        push @rows,
            [
            'problem', 'Pages',
            'The search finds no page to index (.html, .htm, .shtml, .xhtml or .txt) in its start '
                . 'folder. Check the Search Start Path and the exclusions.'
            ];
    }
    else {
        push @rows,
            [
            'ok', 'Pages',
            "The search can index $walk->{pages} "
                . ( $walk->{pages} == 1 ? 'page' : 'pages' ) . q{.}
            ];
    }
    push @rows, srch_check_exclusion_rows( $plan, \%report );
    for my $closed ( @{ $report{closed} || [] } ) {
        my ( $folder, $why ) = @{$closed};
        push @rows,
            [
            'note',
            'Closed folder',
            "$folder and everything below it is left out by the server's rules in .htaccess "
                . "($why). The search shows only pages every visitor may open; the read-me lists "
                . 'the rules it knows to be harmless.'
            ];
    }
    for my $unread ( @{ $report{unread} || [] } ) {
        push @rows,
            [
            'note',
            'Unreadable folder',
            "$unread->[0] cannot be read ($unread->[1]): it is left out."
            ];
    }
    return @rows;
}

# A row per exclusion: whether it matched a folder, a file, or nothing.
sub srch_check_exclusion_rows {
    my ( $plan, $report ) = @_;
    my @rows;
    for my $ex ( grep { defined && /\S/ } @SearchExcludeDirs ) {
        my @paths
            = $ex =~ m{\A/} ? ( srch_clean_path($ex) ) : map { srch_clean_path("$_->{dir}/$ex") }
            @{ $plan->{areas} };
        my @dirs  = grep { -d $_ } @paths;
        my @files = grep { -e $_ && !-d _ } @paths;
        if (@dirs) {
            push @rows,
                [
                'ok',
                'Excluded folder',
                "\"$ex\" leaves out the folder " . join( ', ', @dirs ) . q{.}
                ];
        }
        elsif (@files) {
            push @rows,
                [
                'note',
                'Excluded folder',
                "\"$ex\" names a file, not a folder, so it leaves out nothing. Put it in Exclude "
                    . 'Files instead.'
                ];
        }
        else {
            push @rows,
                [
                'note',
                'Excluded folder',
                "\"$ex\" matches no folder, so it leaves out nothing."
                    . (
                    $ex =~ /[,;]/
                    ? ' Exclusions are separated by "|" in Perl-qorver, not by commas: '
                        . 'write for example cgi-bin|private|stats.'
                    : q{}
                    )
                ];
        }
    }
    for my $glob ( @{ $plan->{file_globs} } ) {
        my $count = $report->{patterns}{ $glob->[0] } || 0;
        push @rows,
            $count
            ? [
            'ok',
            'Excluded files',
            "\"$glob->[0]\" leaves out $count " . ( $count == 1 ? 'file' : 'files' ) . q{.}
            ]
            : [
            'note',
            'Excluded files',
            "\"$glob->[0]\" matches no page, so it leaves out nothing."
                . (
                $glob->[0] =~ /[,;]/
                ? ' Exclusions are separated by "|" in Perl-qorver, not by commas.'
                : q{}
                )
            ];
    }
    return @rows;
}

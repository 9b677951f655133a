# SPDX-License-Identifier: MIT
use strict;
use warnings;

# The search page: the form, and for a query the ranked pages with their
# snippets, in pages of results.

sub srch_limits {
    return {
        max_query         => $SearchMaxQueryLength,
        max_terms         => $SearchMaxTerms,
        max_term          => $SearchMaxTermLength,
        min_term          => $SearchMinTermLength,
        msg_empty         => $SearchMsgEmpty,
        msg_too_long      => $SearchMsgTooLong,
        msg_term_too_long => $SearchMsgTermTooLong,
        msg_too_many      => $SearchMsgTooMany,
        msg_too_short     => $SearchMsgTooShort,
    };
}

# A new index to build once the answer is out: { dir, plan, walk }.
my $srch_build_later;

# The index, brought up to date with the pages on disk at most every
# $SearchRecheckSeconds: within that time a search reads only the index.
# After it, the walk (one lstat per file) is compared with the one the
# index was last brought in line with, folder by folder; only pages whose
# size or time changed are read again, into the delta. Concurrent searches
# that find the index stale wait for one refresh. Returns (index, walk).
# Without an index (a new install, or one found damaged) the index is
# undef: it is built in the background after this answer (unless another
# search is building it), and the caller searches the pages of the walk
# themselves meanwhile. Where the system does not let the script start a
# process, the index is built here and now.
sub srch_current_index {
    my ( $dir, $plan ) = @_;
    my $stamp = "$dir/checked";
    my $index = srch_index_open( $dir, $plan->{main} );
    if ( $index && $SearchRecheckSeconds > 0 ) {
        my $checked = ( stat $stamp )[9];
        my $now     = time;
        return ( $index, undef )
            if defined $checked && $checked <= $now && $now - $checked < $SearchRecheckSeconds;
    }

    # A large site is walked by a few processes at once.
    $plan->{walk_procs} = $index && $index->{ndocs} >= 10_000 ? 4 : 1;
    my $walk = srch_walk( $plan, $SearchMaxFiles );
    srch_refuse_unreadable($walk);
    srch_note_capped( $dir, $walk );
    if ( !$index && !-e "$dir/no-background" ) {
        $srch_build_later = { dir => $dir, plan => $plan, walk => $walk }
            if !srch_index_busy($dir);
        return ( undef, $walk );
    }
    my $changes = srch_index_changes( $dir, $index, $walk );
    if ( $changes && !@{ $changes->{changed} } && !@{ $changes->{gone} } ) {
        srch_checked($dir);
        return ( $index, $walk );
    }
    my $done = eval {
        srch_index_refresh(
            dir       => $dir,
            plan      => $plan,
            walk      => $walk,
            max_bytes => $SearchMaxPageBytes,
            index     => $index,
            changes   => $changes,
        );
    };
    if ( !$done ) {

        # The pages as they were still answer while the new ones cannot
        # be taken in (a full disk, say); the log tells the owner.
        my $err = $@;
        die $err if !$index;
        my $why = ref $err eq 'HASH' ? $err->{pq_detail} : $err;
        pq_log("the index could not take in the changed pages, searching it as it is: $why");
    }
    else {
        pq_log( sprintf 'index refreshed: %d pages, %d read', $done->{pages}, $done->{read} )
            if $done->{how} ne 'none';
        $index = srch_index_open( $dir, $plan->{main} )
            or pq_fail( 500, $SearchMsgNotSetUp, "index in $dir unreadable after refresh" );
    }
    srch_checked($dir);
    return ( $index, $walk );
}

# A main start folder the script cannot read stops the search with a word
# to the owner in the log, rather than answering as if no page matched
# (and emptying the index); another start folder is left out, and the log
# says so.
sub srch_refuse_unreadable {
    my ($walk) = @_;
    for my $bad ( @{ $walk->{unreadable} } ) {
        my ( $area, $why ) = @{$bad};
        my $text = "the start folder $area->{dir} (\"$area->{label}\") cannot be searched: $why";
        pq_fail( 500, $SearchMsgNotSetUp, $text ) if $area->{rel} eq q{};
        pq_log("$text; it is left out");
    }
    return;
}

# Notes in the data folder whether the last walk stopped at $SearchMaxFiles,
# so that every search can say so.
sub srch_note_capped {
    my ( $dir, $walk ) = @_;
    my $file = "$dir/capped";
    if ( $walk->{capped} ) {
        pq_replace_file( $file, "$walk->{pages}\n" ) if !-e $file;
    }
    elsif ( -e $file ) {
        unlink $file;
    }
    return;
}

# Notes the time the pages were last looked at.
sub srch_checked {
    my ($dir) = @_;
    return if $SearchRecheckSeconds <= 0;
    if ( open my $fh, '>', "$dir/checked" ) { close $fh }
    return;
}

# Builds the index planned by srch_current_index in a process of its own,
# detached from the request (the server may end the script as soon as the
# answer is out), its messages going to "build.log" in the data folder.
# When no process can be started, the next search builds it itself.
sub srch_build_in_background {
    my $job = $srch_build_later or return;
    $srch_build_later = undef;

    # The answer goes out first; the builder is detached before it ends,
    # since a server may stop the script's processes once it has it all.
    my $was = select STDOUT;
    local $| = 1;
    select $was;
    require POSIX;
    my $pid = fork;
    if ( !defined $pid ) {
        pq_log("cannot start a process to build the index ($!): the next search builds it");
        if ( open my $fh, '>', "$job->{dir}/no-background" ) { close $fh }
        return;
    }
    if ($pid) {
        waitpid $pid, 0;
        close STDOUT;
        return;
    }
    POSIX::setsid();
    my $builder = fork;
    POSIX::_exit(0) if !defined $builder || $builder;
    open STDIN,  '<',  '/dev/null';
    open STDOUT, '>',  '/dev/null';
    open STDERR, '>>', "$job->{dir}/build.log";
    my $done = eval {
        srch_index_refresh(
            dir       => $job->{dir},
            plan      => $job->{plan},
            walk      => $job->{walk},
            max_bytes => $SearchMaxPageBytes,
        );
    };
    if ($done) {
        srch_checked( $job->{dir} );
        pq_log( sprintf 'index built: %d pages, %d read', $done->{pages}, $done->{read} );
    }
    else {
        pq_log( 'building the index failed: ' . ( ref $@ eq 'HASH' ? $@->{pq_detail} : $@ ) );
    }
    POSIX::_exit(0);
    return;
}

# Percent-encodes everything but unreserved characters (and "/" in paths).
sub srch_uri_escape {
    my ( $text, $keep_slash ) = @_;
    my $bytes = utf8::is_utf8($text) ? pq_encode_utf8($text) : $text;
    my $keep  = $keep_slash          ? 'A-Za-z0-9._~/-'      : 'A-Za-z0-9._~-';
    $bytes =~ s/([^$keep])/sprintf '%%%02X', ord $1/ge;
    return $bytes;
}

sub srch_page_link {
    my ( $q, $in, $page ) = @_;
    my $url = pq_safe_url( $SearchUrl, q{} ) . '?q=' . srch_uri_escape($q);
    $url .= '&in=' . srch_uri_escape($in) if $in ne q{};
    $url .= "&page=$page"                 if $page > 1;
    return pq_html($url);
}

sub srch_form_html {
    my ( $plan, $q, $in ) = @_;
    my $html
        = '<form class="pq-search" method="get" action="'
        . pq_html( pq_safe_url( $SearchUrl, q{} ) )
        . "\" role=\"search\">\n"
        . '<label for="pq-q">Search '
        . pq_html($SiteName)
        . " for</label>\n"
        . '<div class="pq-row">'
        . '<input type="search" id="pq-q" name="q" value="'
        . pq_html($q)
        . "\" maxlength=\"$SearchMaxQueryLength\" required>\n";
    my @areas = grep { $_->{rel} ne q{} } @{ $plan->{areas} };

    # With a choice of areas the button comes last, after the choice.
    return $html . "<button type=\"submit\">Search</button></div>\n</form>\n" if !@areas;
    $html .= "</div>\n<label for=\"pq-in\">Search in</label>\n<select id=\"pq-in\" name=\"in\">\n"
        . "<option value=\"\">All of the site</option>\n";
    for my $area (@areas) {
        $html
            .= '<option value="'
            . pq_html( $area->{label} ) . q{"}
            . ( $area->{label} eq $in ? ' selected' : q{} ) . '>'
            . pq_html( $area->{label} )
            . "</option>\n";
    }
    return $html . "</select>\n<button type=\"submit\">Search</button>\n</form>\n";
}

sub srch_show {
    my ( $plan, $q, $in, $body ) = @_;
    pq_show_page(
        title   => "Search $SiteName",
        heading => 'Search',
        body    => srch_form_html( $plan, $q, $in ) . $body
    );
    return;
}

sub srch_results_html {
    my ( $index, $found, $terms, $q, $in, $page ) = @_;
    my $per   = $SearchResultsPerPage > 0 ? $SearchResultsPerPage : 10;
    my $total = @{$found};
    my $pages = int( ( $total + $per - 1 ) / $per ) || 1;
    $page = $pages if $page > $pages;
    my $first = ( $page - 1 ) * $per;
    my $last  = $first + $per - 1;
    $last = $total - 1 if $last > $total - 1;
    my $words = join q{ }, map { '<strong>' . pq_html($_) . '</strong>' } @{$terms};
    my $html
        = "<p class=\"pq-count\">$total "
        . ( $total == 1 ? 'page' : 'pages' )
        . " found for $words.</p>\n";
    $html .= '<ol class="pq-results" start="' . ( $first + 1 ) . "\">\n";
    my $base = pq_safe_url( $SearchStartUrl, q{} );

    for my $hit ( @{$found}[ $first .. $last ] ) {
        my $doc   = srch_index_doc( $index, $hit->[0] );
        my $url   = $base . srch_uri_escape( $doc->{rel}, 1 );
        my $title = $doc->{title};
        utf8::decode($title);
        $title = srch_decode_bytes( $doc->{rel} ) if $title eq q{};
        my ( $desc, $text ) = srch_index_texts( $index, $doc );
        my $snippet = srch_snippet( $text, $terms, \&pq_html, 220, $desc );
        $html
            .= '<li><a href="'
            . pq_html($url) . '">'
            . pq_html($title)
            . "</a><br>\n"
            . "<span class=\"pq-snippet\">$snippet</span><br>\n"
            . '<small class="pq-url">'
            . pq_html( $base . srch_decode_bytes( $doc->{rel} ) )
            . "</small></li>\n";
    }
    $html .= "</ol>\n";
    if ( $pages > 1 ) {
        $html .= "<nav class=\"pq-pages\" aria-label=\"Result pages\"><p>\n";
        $html .= '<a rel="prev" href="' . srch_page_link( $q, $in, $page - 1 ) . "\">Previous</a>\n"
            if $page > 1;
        $html .= "Page $page of $pages\n";
        $html .= '<a rel="next" href="' . srch_page_link( $q, $in, $page + 1 ) . "\">Next</a>\n"
            if $page < $pages;
        $html .= "</p></nav>\n";
    }
    return $html;
}

sub srch_main {
    my $method = pq_method();
    pq_fail( 405, 'The search answers only GET requests.', "method $method", Allow => 'GET, HEAD' )
        if $method ne 'GET' && $method ne 'HEAD' && $method ne 'POST';
    my $form = pq_read_form( max_fields => 10, max_field_length => 2000 );

    # A POST is only the owner's one-time code for the check page.
    pq_fail( 405, 'The search answers only GET requests.', "method $method", Allow => 'GET, HEAD' )
        if $method eq 'POST' && !exists $form->{check};

    # Blanks typed around the "|" between exclusions belong to none.
    s/\A\s+|\s+\z//g for @SearchExcludeDirs, @SearchExcludeFiles;
    my $plan = eval {
        srch_plan(
            starts        => \%SearchStartPaths,
            main_label    => $SiteName,
            exclude_dirs  => \@SearchExcludeDirs,
            exclude_files => \@SearchExcludeFiles,
        );
    };
    my $plan_error = $@;
    if ( exists $form->{check} && !exists $form->{q} ) {

        # The rows walk the site: asked for only once the page's own limit
        # has let the request through.
        pq_check_register( sub { return srch_check_rows( $plan, $plan_error ) } );
        pq_check_page(
            dir    => pq_data_dir( $SearchDataDir, 'search' ),
            title  => 'Search check',
            fields => $form,
            self   => [ 'Search URL', $SearchUrl ],
            urls   => [ [ 'Start URL', $SearchStartUrl ] ]
        );
        return;
    }
    pq_fail( 500, $SearchMsgNotSetUp, $plan_error ) if !$plan;
    my $q      = defined $form->{q}  ? $form->{q}  : q{};
    my $in     = defined $form->{in} ? $form->{in} : q{};
    my ($area) = grep { $_->{label} eq $in } @{ $plan->{areas} };
    $in = q{} if !$area;
    if ( !exists $form->{q} ) {
        srch_show( $plan, q{}, $in, q{} );
        return;
    }
    my $parsed = srch_parse_query( $q, srch_limits() );
    if ( $parsed->{error} ) {
        srch_show( $plan, $q, $in,
            '<p class="pq-errors" role="alert">' . pq_html( $parsed->{error} ) . "</p>\n" );
        return;
    }
    my $page = defined $form->{page} && $form->{page} =~ /\A[0-9]{1,6}\z/ ? $form->{page} : 1;
    $page = 1 if $page < 1;
    my $dir = pq_data_dir( $SearchDataDir, 'search' );
    pq_enforce_limits(
        $dir,
        {   name    => 'client',
            id      => pq_client_net(),
            max     => $SearchMaxPerClient,
            window  => $SearchRateWindowSeconds,
            message => $SearchMsgRateLimit
        }
    );
    my ( $index, $walk ) = srch_current_index( $dir, $plan );
    my $found;
    if ($index) {
        $found = srch_match( $index, $parsed->{terms}, $area ? $area->{rel} : q{} );
    }
    else {
        ( $index, $found ) = srch_scan(
            plan      => $plan,
            walk      => srch_walk_files($walk),
            terms     => $parsed->{terms},
            below     => $area ? $area->{rel} : q{},
            max_bytes => $SearchMaxPageBytes,
        );
    }
    my @notes = @{ $parsed->{notes} };
    push @notes, sprintf $SearchMsgPartial, $SearchMaxFiles if -e "$dir/capped";
    my $body = join q{}, map { '<p class="pq-note">' . pq_html($_) . "</p>\n" } @notes;

    if ( !@{$found} ) {
        $body .= '<p class="pq-count">' . pq_html($SearchMsgNoResults) . "</p>\n";
    }
    else {
        $body .= srch_results_html( $index, $found, $parsed->{terms}, $q, $in, $page );
    }
    srch_show( $plan, $q, $in, $body );
    srch_build_in_background();
    return;
}

pq_run( \&srch_main );

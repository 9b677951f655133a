use strict;
use warnings;
use Digest::SHA qw(hmac_sha256_hex sha256_hex);

# The message board: the list of threads (latest post first, in pages),
# a thread's posts with the form to reply, the form to start a thread,
# replies by e-mail that never show the poster's address and reach only
# addresses their owners confirmed, and the admin view that deletes posts
# and whole threads after asking.

my @MB_MONTHS = qw(Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec);

sub mb_script_url {
    return pq_safe_url( $MsgBoardUrl, q{} );
}

sub mb_board_name {
    return defined $MsgBoardName && $MsgBoardName ne q{} ? $MsgBoardName : 'Message board';
}

sub mb_number {
    my ( $value, $default ) = @_;
    return defined $value && $value =~ /\A[1-9][0-9]{0,8}\z/ ? $value : $default;
}

sub mb_link {
    my (%query) = @_;
    my $q       = join '&', map {"$_=$query{$_}"} grep { defined $query{$_} } sort keys %query;
    return mb_script_url() . ( $q ne q{} ? "?$q" : q{} );
}

sub mb_time_html {
    my ($time) = @_;
    my @t = gmtime $time;
    return
        sprintf
        '<time datetime="%04d-%02d-%02dT%02d:%02d:%02dZ">%02d %s %04d, %02d:%02d UTC</time>',
        $t[5] + 1900, $t[4] + 1, $t[3], $t[2], $t[1], $t[0], $t[3], $MB_MONTHS[ $t[4] ],
        $t[5] + 1900,
        $t[2], $t[1];
}

sub mb_plural {
    my ( $n, $word ) = @_;
    return $n == 1 ? "1 $word" : "$n ${word}s";
}

# What a visitor typed: one-line fields lose the characters that hide or
# turn text around.
sub mb_read_input {
    my ($fields) = @_;
    my $in = pq_form_input( $fields, [qw(name email subject parent)], ['body'] );
    for my $line (qw(name subject)) {
        $in->{$line}
            =~ s/[\x{80}-\x{9f}\x{200b}-\x{200f}\x{202a}-\x{202e}\x{2060}-\x{2064}\x{2066}-\x{2069}\x{feff}]//g;
        $in->{$line} = pq_trim( $in->{$line} );
    }
    $in->{email} = q{} if !$AllowEmail;
    return $in;
}

# The live post a reply answers, looked up without the lock: adding the
# post checks again under it.
sub mb_live_post {
    my ( $dir, $id ) = @_;
    my $index  = mb_open_index($dir);
    my $post   = mb_post_record( $index, $id )               or return 0;
    my $thread = mb_thread_record( $index, $post->{thread} ) or return 0;
    return $post->{state} eq 'L' && $thread->{state} eq 'L';
}

sub mb_check {
    my ( $in, $dir ) = @_;
    my $reply = $in->{parent} ne q{};
    return grep { $_ ne q{} } (
        pq_name_problem( $in->{name}, $MaxNameLength ),
        (   $AllowEmail ? pq_email_problem(
                $in->{email},
                'Your e-mail address',
                invalid =>
                    'Your e-mail address does not look right. Please check it, or leave it empty.'
                )
            : ()
        ),
        pq_line_problem(
            $in->{subject}, 'The subject',
            max => $MaxSubjectLength,
            ( $reply ? () : ( required => 'Please give your new thread a subject.' ) )
        ),
        pq_text_problem(
            $in->{body}, 'Your message',
            required => 'Please write a message.',
            max      => $MaxBodyLength
        ),
        (    !$reply                                 ? ()
            : $in->{parent} !~ /\A[1-9][0-9]{0,9}\z/ ? 'The post you are replying to is not known.'
            : !mb_live_post( $dir, $in->{parent} )
            ? 'The post you replied to does not exist any more. You may start a new thread with your text.'
            : ()
        ),
    );
}

sub mb_post_form {
    my ( $key, $in, %opt ) = @_;
    my $reply = $in->{parent} ne q{};
    my $html
        = '<form method="post" action="'
        . pq_html( mb_script_url() )
        . '" accept-charset="UTF-8" id="'
        . ( $reply ? 'reply' : 'new' ) . "\">\n"
        . "<input type=\"hidden\" name=\"action\" value=\"post\">\n";
    $html .= '<input type="hidden" name="parent" value="' . pq_html( $in->{parent} ) . "\">\n"
        if $reply;
    $html .= pq_field_html(
        'Your name', 'text', 'name', $in->{name},
        required     => 1,
        maxlength    => $MaxNameLength,
        autocomplete => 'name'
    );
    $html .= pq_field_html(
        'Your e-mail address (optional; never shown, it lets readers reply to you by e-mail)',
        'email', 'email', $in->{email},
        maxlength    => 254,
        autocomplete => 'email'
    ) if $AllowEmail;
    $html .= pq_field_html(
        $reply ? 'Subject (optional)' : 'Subject',
        'text', 'subject', $in->{subject},
        ( $reply ? () : ( required => 1 ) ),
        maxlength => $MaxSubjectLength
    );
    $html .= pq_field_html(
        'Your message', 'textarea', 'body', $in->{body},
        rows      => 8,
        required  => 1,
        maxlength => $MaxBodyLength
    );
    $html
        .= $AllowHTML
        ? '<p class="pq-when">You may use &lt;b&gt;, &lt;i&gt;, &lt;em&gt;, &lt;strong&gt;, '
        . '&lt;u&gt;, &lt;s&gt;, &lt;code&gt;, &lt;pre&gt;, &lt;blockquote&gt;, &lt;q&gt;, '
        . '&lt;p&gt;, &lt;br&gt;, lists and links (&lt;a href="https://..."&gt;); '
        . "anything else is removed.</p>\n"
        : "<p class=\"pq-when\">Plain text: HTML tags are removed.</p>\n";
    $html .= pq_guard_fields( $key, 'msgboard' );
    $html
        .= '<button type="submit">'
        . ( $reply ? 'Post the reply' : 'Start the thread' )
        . "</button>\n</form>\n";
    return $html;
}

sub mb_blank_input {
    my (%set) = @_;
    return { name => q{}, email => q{}, subject => q{}, body => q{}, parent => q{}, %set };
}

sub mb_pages_nav {
    my ( $label, $newer, $older, $page, $pages ) = @_;
    return q{} if !defined $newer && !defined $older;
    my $html = '<nav class="pq-pages" aria-label="' . pq_html($label) . "\"><p>\n";
    $html .= '<a rel="prev" href="' . pq_html($newer) . "\">Previous page</a>\n" if defined $newer;
    $html .= "Page $page" . ( defined $pages ? " of $pages" : q{} ) . "\n";
    $html .= '<a rel="next" href="' . pq_html($older) . "\">Next page</a>\n" if defined $older;
    return $html . "</p></nav>\n";
}

sub mb_thread_item_html {
    my ( $thread, $admin_query, $extra ) = @_;
    my $url = mb_link( thread => $thread->{first}, %{ $admin_query || {} } );
    my $html
        = "<article class=\"pq-entry\">\n<h2><a href=\""
        . pq_html($url) . '">'
        . pq_html( $thread->{subject} )
        . "</a></h2>\n<p class=\"pq-when\">Started by "
        . pq_html( $thread->{name} ) . ' on '
        . mb_time_html( $thread->{created} ) . '. '
        . mb_plural( $thread->{posts}, 'post' );
    $html
        .= '; the latest by '
        . pq_html( $thread->{last_name} ) . ' on '
        . mb_time_html( $thread->{last} )
        if $thread->{posts} > 1;
    return $html . ".</p>\n" . ( $extra ? $extra->($thread) : q{} ) . "</article>\n";
}

sub mb_show_list {
    my ( $dir, $key, $page, %opt ) = @_;
    my $index = mb_open_index($dir);
    my ( $threads, $more, $cut )
        = mb_thread_page( $index, $page, $ThreadsPerPage > 0 ? $ThreadsPerPage : 20 );
    my %aq   = $opt{admin} ? ( admin => 1 ) : ();
    my $body = q{};
    $body .= $opt{admin_top}                                       if $opt{admin_top};
    $body .= '<p><a href="#new">Start a new thread</a></p>' . "\n" if !$opt{admin};
    $body
        .= @{$threads}
        ? join( q{}, map { mb_thread_item_html( $_, \%aq, $opt{admin_item} ) } @{$threads} )
        : (
        $page > 1 ? "<p>There are no more threads.</p>\n"
        : "<p>No threads yet: start the first one.</p>\n"
        );
    $body .= "<p>Older threads are not listed here; their links still work.</p>\n" if $cut;
    $body .= mb_pages_nav(
        'Pages of threads',
        ( $page > 1 ? mb_link( %aq, page => $page - 1 ) : undef ),
        ( $more ? mb_link( %aq, page => $page + 1 ) : undef ), $page
    );
    $body .= "<h2>Start a new thread</h2>\n" . mb_post_form( $key, mb_blank_input() )
        if !$opt{admin};
    $body .= $opt{admin_end} if $opt{admin_end};
    pq_show_page( title => mb_board_name() . ( $opt{admin} ? ' admin' : q{} ), body => $body );
    return;
}

sub mb_post_html {
    my ( $post, $thread, $where, %opt ) = @_;
    my $html = "<article class=\"pq-entry\" id=\"p$post->{id}\">\n"
        . (
        $post->{subject} ne q{} && ( $opt{subject} || $post->{id} != $thread->{first} )
        ? '<h2>' . pq_html( $post->{subject} ) . "</h2>\n"
        : q{}
        )
        . "<p class=\"pq-when\">#$post->{id} by <strong>"
        . pq_html( $post->{name} )
        . '</strong>, '
        . mb_time_html( $post->{time} );
    if ( $post->{parent} ne q{} && $post->{parent} != $thread->{first} ) {
        my $target = $where->{ $post->{parent} };
        $html
            .= defined $target
            ? ', in reply to <a href="'
            . pq_html("$target#p$post->{parent}")
            . "\">#$post->{parent}</a>"
            : ", in reply to #$post->{parent}";
    }
    $html
        .= "</p>\n<div class=\"mb-body\">"
        . mb_clean_html( $post->{body}, $AllowHTML )
        . "</div>\n";
    return $html . ( defined $opt{extra} ? $opt{extra} : q{} ) . "</article>\n" if $opt{admin};
    my @actions
        = (   '<a href="'
            . pq_html( mb_link( thread => $thread->{first}, reply => $post->{id} ) . '#reply' )
            . '">Reply</a>' );
    push @actions,
        '<a href="' . pq_html( mb_link( mail => $post->{id} ) ) . '">Reply by e-mail</a>'
        if $AllowEmail && mb_confirmed( $post->{email} );
    return $html . '<p class="pq-actions">' . join( "\n", @actions ) . "</p>\n</article>\n";
}

sub mb_find_thread {
    my ( $dir, $id ) = @_;
    my $index  = mb_open_index($dir);
    my $thread = mb_thread_by_first( $index, $id );
    pq_fail( 404, 'That thread does not exist (it may have been deleted).', "no thread $id" )
        if !$thread;
    return $thread;
}

sub mb_show_thread {
    my ( $dir, $key, $fields, %opt ) = @_;
    my $id     = mb_number( $fields->{thread}, 0 );
    my $thread = mb_find_thread( $dir, $id );
    my $posts  = mb_read_posts( $dir, $thread->{slot} );
    my $per    = $PostsPerPage > 0 ? $PostsPerPage : 25;
    my $pages  = int( ( @{$posts} + $per - 1 ) / $per ) || 1;
    my $reply  = mb_number( $fields->{reply}, q{} );
    my %aq     = $opt{admin} ? ( admin => 1 ) : ();
    my %where;

    for my $n ( 0 .. $#{$posts} ) {
        $where{ $posts->[$n]{id} } = mb_link( thread => $id, %aq, page => int( $n / $per ) + 1 );
    }
    my $page = mb_number( $fields->{page}, 1 );
    $page = $pages if $page > $pages;
    my $in
        = $opt{input} || mb_blank_input( parent => $reply ne q{} && $where{$reply} ? $reply : $id );
    my $body = q{};
    $body .= $opt{admin_top} if $opt{admin_top};
    $body
        .= '<p><a href="'
        . pq_html( mb_link(%aq) )
        . '">All threads</a>'
        . ( $opt{admin} ? q{} : ' &middot; <a href="#reply">Reply</a>' )
        . "</p>\n";
    my $last = $page * $per - 1;
    $last = $#{$posts} if $last > $#{$posts};

    for my $post ( @{$posts}[ ( $page - 1 ) * $per .. $last ] ) {
        $body .= mb_post_html( $post, $thread, \%where, %opt,
            extra => $opt{admin} ? $opt{admin}->( $post, $thread ) : undef );
    }
    $body .= mb_pages_nav(
        'Pages of this thread',
        ( $page > 1      ? mb_link( thread => $id, %aq, page => $page - 1 ) : undef ),
        ( $page < $pages ? mb_link( thread => $id, %aq, page => $page + 1 ) : undef ),
        $page,
        $pages
    );
    if ( !$opt{admin} ) {
        if ( $MaxPostsPerThread && @{$posts} >= $MaxPostsPerThread ) {
            $body
                .= "<p>This thread is full. Please <a href=\""
                . pq_html( mb_link() . '#new' )
                . "\">start a new thread</a> to go on.</p>\n";
        }
        else {
            my $to = $in->{parent} ne $id ? " to #$in->{parent}" : q{};
            $body
                .= "<h2>Reply$to</h2>\n"
                . ( $opt{refusal} ? $opt{refusal}{html} : q{} )
                . mb_post_form( $key, $in );
        }
    }
    $body .= $opt{admin_end} if $opt{admin_end};
    pq_show_page( refusal => $opt{refusal}, title => $thread->{subject}, body => $body );
    return;
}

# A post shown again with what went wrong: a reply on its thread's page,
# a new thread on a page of its own.
sub mb_show_post_again {
    my ( $dir, $key, $in, $refusal ) = @_;
    if ( $in->{parent} =~ /\A[1-9][0-9]{0,9}\z/ ) {
        my $index  = mb_open_index($dir);
        my $post   = mb_post_record( $index, $in->{parent} );
        my $thread = $post && mb_thread_record( $index, $post->{thread} );
        if ( $thread && $thread->{state} eq 'L' && $post->{state} eq 'L' ) {
            mb_show_thread(
                $dir, $key, { thread => $thread->{first}, page => 999_999 },
                input   => $in,
                refusal => $refusal
            );
            return;
        }
    }
    $in->{parent} = q{};
    pq_show_page(
        refusal => $refusal,
        title   => 'Start a new thread',
        heading => mb_board_name() . ': a new thread',
        body    => $refusal->{html} . mb_post_form( $key, $in )
    );
    return;
}

# The usable addresses of the Admin Email setting (it may list a few);
# the first sends the board's mail.
my $MB_ADMIN_TO;

sub mb_admin_to {
    $MB_ADMIN_TO = pq_recipients( 'Admin Email', $AdminEmail ) if !$MB_ADMIN_TO;
    return $MB_ADMIN_TO;
}

sub mb_mail_from {
    return mb_admin_to()->[0] || $AdminEmail;
}

sub mb_notify_admin {
    my ( $id, $thread, $in ) = @_;
    my $sent = eval {
        pq_send_mail(
            sendmail  => $SendmailPath,
            from      => mb_mail_from(),
            from_name => "$SiteName message board",
            to        => mb_admin_to(),
            subject   => "New post on " . mb_board_name() . ": $thread->{subject}",
            body      => "$in->{name} wrote post #$id in the thread \"$thread->{subject}\":\n"
                . mb_link( thread => $thread->{first}, page => 999_999 )
                . "#p$id\n\n$in->{body}\n\n"
                . 'Delete posts in the admin view: '
                . mb_link( admin => 1 ) . "\n",
        );
    };
    if ( !$sent ) {
        my $err = $@;
        pq_log( 'notification not sent: ' . ( ref $err eq 'HASH' ? $err->{pq_detail} : $err ) );
    }
    return;
}

sub mb_post {
    my ( $dir, $key, $fields ) = @_;
    my $in      = mb_read_input($fields);
    my $refusal = pq_accept_post(
        dir     => $dir,
        key     => $key,
        form    => 'msgboard',
        fields  => $fields,
        home    => $HomePageUrl,
        button  => $in->{parent} eq q{} ? 'Start the thread' : 'Post the reply',
        min_age => $FormMinSeconds,
        max_age => $FormMaxSeconds,
        errors  => [ mb_check( $in, $dir ) ],
        global  => [ $MaxPostsGlobal, $GlobalWindowSeconds, $GlobalLimitMessage ],
        limits  => [
            {   name    => 'post',
                id      => pq_client_net(),
                max     => $MaxPostsPerClient,
                window  => $RateWindowSeconds,
                message => $RateLimitMessage,
            },
        ],
    );
    if ($refusal) {
        mb_show_post_again( $dir, $key, $in, $refusal );
        return;
    }
    my ( $id, $thread ) = eval {
        mb_add_post(
            $dir,
            {   name    => $in->{name},
                email   => $in->{email},
                subject => $in->{subject},
                body    => $in->{body},
                parent  => $in->{parent},
                client  => substr( sha256_hex( 'client|' . pq_client_net() ), 0, 16 ),
            },
            $MaxPostsPerThread
        );
    };
    if ( !defined $id ) {

        # A full disk or a file the script may not write: the post is not
        # on the board, so the visitor keeps the text to send again.
        my $err = $@;
        die $err if ref $err ne 'HASH' || !$err->{pq_status};
        pq_log( 'post not saved: ' . ( defined $err->{pq_detail} ? $err->{pq_detail} : q{} ) );
        mb_show_post_again(
            $dir, $key, $in,
            {   status  => 503,
                headers => { 'Retry-After' => 600 },
                html    => pq_notice_html(
                          'Sorry, the message board could not save your post just now. '
                        . 'Your text is below: please try again in a few minutes.'
                ),
            }
        );
        return;
    }
    if ( $id eq q{} ) {
        my $why
            = $thread eq 'full'
            ? "That thread is full (it has $MaxPostsPerThread posts). Your text is below: "
            . 'please start a new thread with it.'
            : 'The post you replied to does not exist any more. Your text is below: '
            . 'you may start a new thread with it.';
        $in->{parent}  = q{};
        $in->{subject} = q{} if $in->{subject} =~ /\ARe:/;
        my $body = pq_notice_html($why) . mb_post_form( $key, $in );
        pq_show_page(
            title   => 'Start a new thread',
            heading => mb_board_name() . ': a new thread',
            body    => $body
        );
        return;
    }
    mb_notify_admin( $id, $thread, $in ) if $NotifyAdmin;
    my $asked = mb_ask_confirmation( $id, $thread, $in->{email} );
    my $url   = mb_link(
        thread => $thread->{first},
        page   => int( ( $thread->{posts} - 1 ) / ( $PostsPerPage > 0 ? $PostsPerPage : 25 ) ) + 1
    ) . "#p$id";

    # The thank-you shows the post as the board does, so the visitor sees
    # at once what went up, with the way to the thread.
    my %post = ( %{$in}, id => $id, time => time, email => q{} );
    my $body = '<p>'
        . pq_html(
        $in->{parent} eq q{}
        ? "Thank you, $in->{name}: your thread is started."
        : "Thank you, $in->{name}: your reply is posted."
        )
        . "</p>\n"
        . ( $asked ne q{} ? pq_notice_html($asked) : q{} )
        . mb_post_html( \%post, $thread, {}, admin => 1, subject => 1 )
        . '<p class="pq-actions"><a href="'
        . pq_html($url) . '">'
        . pq_html( 'See the thread: ' . $thread->{subject} ) . '</a>' . "\n"
        . '<a href="'
        . pq_html( mb_link() ) . '">'
        . pq_html( 'All threads of ' . mb_board_name() )
        . "</a></p>\n";
    pq_show_page( title => 'Thank you', body => $body );
    return;
}

# Replies by e-mail go only to addresses their owners confirmed. A post
# with an address not confirmed yet sends it one mail with a link; the
# button behind the link adds the address, as a keyed hash, to
# "confirmed-addresses.txt", and from then on every post with that address
# may be answered by e-mail. Until then it receives nothing else.
my ( $MB_DIR, $MB_KEY, $MB_CONFIRMED );
my $MB_CONFIRM_MAILS_PER_DAY = 2;

sub mb_address_tag {
    my ($address) = @_;
    return hmac_sha256_hex( 'mail-owner|' . lc $address, $MB_KEY );
}

sub mb_confirmed {
    my ($address) = @_;
    return 0 if !defined $address || $address eq q{};
    $MB_CONFIRMED ||= {
        map { $_ => 1 } grep {/\A[0-9a-f]{64}\z/} split /\n/,
        pq_read_file("$MB_DIR/confirmed-addresses.txt")
    };
    return $MB_CONFIRMED->{ mb_address_tag($address) } ? 1 : 0;
}

# The link's token: the post and a MAC of its address, so nothing is stored
# until the button is pressed.
sub mb_confirm_token {
    my ( $id, $address ) = @_;
    return "$id." . substr hmac_sha256_hex( "confirm-mail|$id|" . lc $address, $MB_KEY ), 0, 32;
}

# The post whose address the token confirms, or undef.
sub mb_confirm_post {
    my ($token) = @_;
    my ($id)    = defined $token ? $token =~ /\A([1-9][0-9]{0,8})\.[0-9a-f]{32}\z/ : () or return;
    my $index   = mb_open_index($MB_DIR);
    my $rec     = mb_post_record( $index, $id );
    my $thread  = $rec && $rec->{state} eq 'L' && mb_thread_record( $index, $rec->{thread} )
        or return;
    my ($post) = grep { $_->{id} == $id } @{ mb_read_posts( $MB_DIR, $thread->{slot} ) };
    return if !$post || $post->{email} eq q{};
    return pq_equal( $token, mb_confirm_token( $id, $post->{email} ) ) ? $post : undef;
}

# After a post with an address not confirmed yet: the one mail that asks
# its owner (at most a few a day for one mailbox). A note for the
# thank-you page, or ''.
sub mb_ask_confirmation {
    my ( $id, $thread, $address ) = @_;
    return q{} if $address eq q{} || mb_confirmed($address);
    return q{}
        if pq_rate_limit(
        $MB_DIR,
        {   name   => 'confirm-mail',
            id     => pq_mailbox_key($address),
            max    => $MB_CONFIRM_MAILS_PER_DAY,
            window => 86_400
        }
        ) ne q{};
    my $link = mb_link( confirm => mb_confirm_token( $id, $address ) );
    my $sent = eval {
        pq_send_mail(
            sendmail  => $SendmailPath,
            from      => mb_mail_from(),
            from_name => "$SiteName message board",
            to        => $address,
            subject   => 'Please confirm your address for ' . mb_board_name(),
            body      => 'Someone, probably you, gave this address with post #'
                . $id
                . ' on the message board "'
                . mb_board_name()
                . "\" of $SiteName:\n"
                . mb_link( thread => $thread->{first} ) . "\n\n"
                . "The board never shows the address. To let its readers answer your posts\n"
                . "by e-mail (the board sends their messages on), open this link and press\n"
                . "the button there:\n$link\n\n"
                . "If it was not you, ignore this mail: nothing more is sent to this address\n"
                . "unless that button is pressed.\n",
        );
    };
    if ( !$sent ) {
        my $err = $@;
        pq_log(
            'confirmation mail not sent: ' . ( ref $err eq 'HASH' ? $err->{pq_detail} : $err ) );
        return 'The mail to confirm your address could not be sent just now; your post is up, '
            . 'but nobody can answer it by e-mail.';
    }
    return
          'We have sent a mail to the address you gave. Once you press the button in it, '
        . 'readers can answer your posts by e-mail (through the board, which never shows '
        . 'your address); until then nobody can.';
}

sub mb_confirm_page {
    my ($token) = @_;
    my $post = mb_confirm_post($token);
    pq_fail(
        404,
        'This link is not right, or its post has been deleted. A new post with your address '
            . 'sends a new link.',
        'unknown address confirmation'
    ) if !$post;
    if ( pq_method() ne 'POST' ) {
        pq_show_page(
            title => 'Confirm your address',
            body  => '<p>Press the button to let readers of '
                . pq_html( mb_board_name() )
                . ' answer your posts by e-mail. The board sends their messages on and never '
                . "shows your address.</p>\n"
                . pq_post_form_open( mb_script_url(), 'confirm' )
                . pq_hidden_html( 'token', $token )
                . "<button type=\"submit\">Confirm my address</button>\n</form>\n",
        );
        return;
    }
    my $tag = mb_address_tag( $post->{email} );
    pq_rewrite_file(
        "$MB_DIR/confirmed-addresses.txt",
        sub {
            my @tags = grep {/\A[0-9a-f]{64}\z/} split /\n/, $_[0];
            return if grep { $_ eq $tag } @tags;
            return join q{}, map {"$_\n"} @tags, $tag;
        }
    );
    pq_show_thanks(
        'Your address is confirmed: readers may now answer your posts by e-mail, through the '
            . 'board, which never shows your address.',
        mb_link(),
        'Back to ' . mb_board_name()
    );
    return;
}

# Reply by e-mail: the poster's address stays inside the script.
sub mb_mail_target {
    my ( $dir, $id ) = @_;
    pq_fail( 404, 'Replies by e-mail are switched off on this board.', 'AllowEmail is 0' )
        if !$AllowEmail;
    my $index  = mb_open_index($dir);
    my $rec    = mb_post_record( $index, $id );
    my $thread = $rec && $rec->{state} eq 'L' && mb_thread_record( $index, $rec->{thread} );
    my ($post)
        = $thread ? grep { $_->{id} == $id } @{ mb_read_posts( $dir, $thread->{slot} ) } : ();
    pq_fail( 404, 'That post does not exist (it may have been deleted).', "no post $id" ) if !$post;
    pq_fail(
        404,
        'The writer of that post did not leave an e-mail address that can be answered.',
        "post $id has no confirmed address"
    ) if !mb_confirmed( $post->{email} );
    return ( $post, $thread );
}

sub mb_mail_form {
    my ( $key, $post, $thread, $in, $refusal ) = @_;
    my $body
        = '<p>Your message goes by e-mail to '
        . pq_html( $post->{name} )
        . ', who wrote post #'
        . $post->{id}
        . ' in <a href="'
        . pq_html( mb_link( thread => $thread->{first} ) ) . '">'
        . pq_html( $thread->{subject} )
        . "</a>. Their address is not shown to you; yours goes with the message so that they can answer.</p>\n"
        . ( $refusal ? $refusal->{html} : q{} )
        . '<form method="post" action="'
        . pq_html( mb_script_url() )
        . "\" accept-charset=\"UTF-8\">\n"
        . "<input type=\"hidden\" name=\"action\" value=\"mail\">\n"
        . "<input type=\"hidden\" name=\"id\" value=\"$post->{id}\">\n"
        . pq_field_html(
        'Your name', 'text', 'name', $in->{name},
        required     => 1,
        maxlength    => $MaxNameLength,
        autocomplete => 'name'
        )
        . pq_field_html(
        'Your e-mail address', 'email', 'email', $in->{email},
        required     => 1,
        maxlength    => 254,
        autocomplete => 'email'
        )
        . pq_field_html(
        'Your message', 'textarea', 'message', $in->{message},
        rows      => 8,
        required  => 1,
        maxlength => $MaxMailLength
        )
        . pq_guard_fields( $key, 'msgboard-mail' )
        . "<button type=\"submit\">Send by e-mail</button>\n</form>\n";
    pq_show_page( refusal => $refusal, title => 'Reply by e-mail', body => $body );
    return;
}

sub mb_mail {
    my ( $dir, $key, $fields ) = @_;
    my $id = mb_number( $fields->{id}, 0 );
    my ( $post, $thread ) = mb_mail_target( $dir, $id );
    my $in = pq_form_input( $fields, [qw(name email)], ['message'] );
    $in->{name}
        =~ s/[\x{80}-\x{9f}\x{200b}-\x{200f}\x{202a}-\x{202e}\x{2060}-\x{2064}\x{2066}-\x{2069}\x{feff}]//g;
    my $refusal = pq_accept_post(
        dir     => $dir,
        key     => $key,
        form    => 'msgboard-mail',
        fields  => $fields,
        home    => $HomePageUrl,
        button  => 'Send by e-mail',
        min_age => $FormMinSeconds,
        max_age => $FormMaxSeconds,
        errors  => [
            grep { $_ ne q{} } pq_name_problem( $in->{name}, $MaxNameLength ),
            pq_email_problem(
                $in->{email}, 'Your e-mail address',
                required => 'Please enter your e-mail address, so that the writer can answer you.',
                invalid  => 'Your e-mail address does not look right. Please check it.'
            ),
            pq_text_problem(
                $in->{message}, 'Your message',
                required => 'Please write a message.',
                max      => $MaxMailLength
            ),
        ],
        global => [ $MaxPostsGlobal, $GlobalWindowSeconds, $GlobalLimitMessage ],
        limits => [
            {   name    => 'mail',
                id      => pq_client_net(),
                max     => $MaxMailsPerClient,
                window  => $RateWindowSeconds,
                message => $MailLimitMessage
            },
            {   name    => 'mailpost',
                id      => "post$id",
                max     => $MaxMailsPerPost,
                window  => 86_400,
                message => $MailLimitMessage
            },
        ],
    );
    if ($refusal) {
        mb_mail_form( $key, $post, $thread, $in, $refusal );
        return;
    }
    my $sent = eval {
        pq_send_mail(
            sendmail  => $SendmailPath,
            from      => mb_mail_from(),
            from_name => "$SiteName message board",
            to        => $post->{email},
            reply_to  => $in->{email},
            subject   => "A reply to your post \"$thread->{subject}\" on "
                . mb_board_name()
                . ' (sent through the board)',
            body => "This message was sent to you through the message board of $SiteName by\n"
                . "a reader of your post #$id in \"$thread->{subject}\":\n"
                . mb_link( thread => $thread->{first} ) . "\n"
                . "The reader gave the name \"$in->{name}\" and the address $in->{email};\n"
                . "the board has not checked either.\n\n"
                . "$in->{message}\n\n"
                . "-- \nSent through the message board of $SiteName, which did not show your "
                . "address; if you reply to this mail, the writer will see yours.\n",
        );
    };
    if ( !$sent ) {

        # The message stays with the visitor rather than being lost.
        my $err = $@;
        die $err if ref $err ne 'HASH' || !$err->{pq_status};
        pq_log( 'reply by e-mail not sent: '
                . ( defined $err->{pq_detail} ? $err->{pq_detail} : q{} ) );
        mb_mail_form(
            $key, $post, $thread, $in,
            {   status  => 503,
                headers => { 'Retry-After' => 600 },
                html    => pq_notice_html(
                          'Sorry, your message could not be sent just now. '
                        . 'It is below: please try again in a few minutes.'
                ),
            }
        );
        return;
    }
    pq_show_thanks(
        "Thank you, $in->{name}: your message was sent to $post->{name}.",
        mb_link( thread => $thread->{first} ),
        'Back to the thread'
    );
    return;
}

# The admin view: the board with a delete button under each post, behind
# the password the owner chose in the browser (lib/admin.pl keeps it, the
# sessions and the single-use tokens in the data folder).
sub mb_admin_url {
    return mb_script_url() . '?admin=1';
}

sub mb_admin_top {
    my ($session) = @_;
    my $note = pq_admin_take_note($session);
    return
          ( defined $note && $note ne q{} ? pq_notice_html($note) : q{} )
        . '<p>Delete posts or whole threads here. <a href="'
        . pq_html( mb_script_url() )
        . "\">See the board as visitors do</a></p>\n";
}

sub mb_show_admin {
    my ( $dir, $session, $fields ) = @_;
    my %frame = (
        admin_top => mb_admin_top($session),
        admin_end => pq_admin_footer( $session, mb_script_url() ),
    );
    if ( defined $fields->{thread} ) {
        mb_show_thread(
            $dir,
            $session->{key},
            $fields, %frame,
            admin => sub {
                my ( $post, $thread ) = @_;
                my $first = $post->{id} == $thread->{first};
                return
                      '<p class="pq-when">E-mail: '
                    . ( $post->{email} ne q{} ? pq_html( $post->{email} ) : '(none)' )
                    . "</p>\n"
                    . pq_admin_button(
                    $session, mb_script_url(), 'delete', $post->{id},
                    $first ? 'Delete the whole thread' : 'Delete this post',
                    { thread => $thread->{first} }
                    );
            }
        );
        return;
    }
    mb_show_list(
        $dir,
        $session->{key},
        mb_number( $fields->{page}, 1 ),
        admin      => 1,
        admin_item => sub {
            my ($thread) = @_;
            return pq_admin_button( $session, mb_script_url(), 'delete', $thread->{first},
                'Delete the whole thread' );
        },
        %frame
    );
    return;
}

# The live post $id with its thread, or a 404.
sub mb_admin_target {
    my ( $dir, $id ) = @_;
    my $index  = mb_open_index($dir);
    my $rec    = mb_post_record( $index, $id );
    my $thread = $rec && $rec->{state} eq 'L' && mb_thread_record( $index, $rec->{thread} );
    pq_fail( 404, 'That post does not exist any more.', "no post $id" )
        if !$thread || $thread->{state} ne 'L';
    my ($post) = grep { $_->{id} == $id } @{ mb_read_posts( $dir, $thread->{slot} ) };
    pq_fail( 404, 'That post does not exist any more.', "no post $id in its thread" ) if !$post;
    return ( $post, $thread );
}

# Delete asks first: the question says what will go, and only its own
# button (with a token of its own) deletes.
sub mb_confirm_delete {
    my ( $dir, $session, $id ) = @_;
    my ( $post, $thread ) = mb_admin_target( $dir, $id );
    my $whole = $id == $thread->{first};
    my $what
        = $whole
        ? 'the whole thread "'
        . $thread->{subject}
        . '" with its '
        . mb_plural( $thread->{posts}, 'post' )
        : "post #$id by $post->{name} in \"$thread->{subject}\"";
    my $body
        = '<p>Delete '
        . pq_html($what)
        . "? This cannot be undone.</p>\n"
        . '<blockquote>'
        . mb_clean_html( substr( $post->{body}, 0, 500 ), $AllowHTML )
        . "</blockquote>\n"
        . pq_admin_button(
        $session, mb_script_url(), 'delete', $id,
        $whole ? 'Yes, delete the thread' : 'Yes, delete the post',
        { confirm => 'yes' }
        )
        . '<p><a href="'
        . pq_html( mb_link( admin => 1, thread => $thread->{first} ) )
        . "\">No, keep it</a></p>\n";
    pq_show_page( title => 'Delete?', body => $body );
    return;
}

sub mb_admin_delete {
    my ( $dir, $session, $fields ) = @_;
    my $id = mb_number( $fields->{id}, 0 );
    pq_fail( 400, 'No post was chosen.', 'bad post id' ) if !$id;
    pq_admin_require_token( $session, 'delete', $id, $fields->{pq_admin} );
    if ( !defined $fields->{confirm} || $fields->{confirm} ne 'yes' ) {
        mb_confirm_delete( $dir, $session, $id );
        return;
    }
    my ( $post, $thread ) = mb_admin_target( $dir, $id );
    my $done = mb_delete( $dir, $id );
    pq_fail( 404, 'That post does not exist any more.', "no post $id" ) if $done eq q{};
    pq_log("admin: deleted $done $id");
    if ( $done eq 'thread' ) {
        pq_admin_set_note( $session,
                  "The thread \"$thread->{subject}\" was deleted, with its "
                . mb_plural( $thread->{posts}, 'post' )
                . '.' );
        pq_redirect( mb_admin_url() );
        return;
    }
    pq_admin_set_note( $session, "Post #$id by $post->{name} was deleted." );
    pq_redirect( mb_link( admin => 1, thread => $thread->{first} ) );
    return;
}

sub mb_admin {
    my ( $dir, $key, $fields ) = @_;
    my $session = pq_admin_gate(
        dir            => $dir,
        key            => $key,
        scope          => 'msgboard',
        sendmail       => $SendmailPath,
        fields         => $fields,
        url            => mb_script_url(),
        admin_url      => mb_admin_url(),
        title          => mb_board_name() . ' admin',
        minutes        => $AdminSessionMinutes,
        max_per_client => $MaxLoginsPerClient,
        max_failures   => $MaxFailedLogins,
        window         => $RateWindowSeconds,
        limit_message  => $LoginLimitMessage,
    ) or return;
    my $action = pq_method() eq 'POST' && defined $fields->{action} ? $fields->{action} : q{};
    if ( $action eq q{} ) { mb_show_admin( $dir, $session, $fields ) }
    else                  { mb_admin_delete( $dir, $session, $fields ) }
    return;
}

# The owner's check page, msgboard.cgi?check=1.
sub mb_check_page {
    my ( $dir, $key, $fields ) = @_;
    my @rows = ( pq_admin_check_row( $dir, mb_admin_url() ), pq_login_check_row($dir) );
    push @rows,
        [
        'problem',
        'Message board URL',
        'The address of the script ($MsgBoardUrl) is not a plain web address, so its forms '
            . 'and links lead nowhere. Correct the MsgBoard URL in Perl-qorver and make the '
            . 'script again.'
        ]
        if mb_script_url() eq q{};
    for my $limit (
        [ '$MaxBodyLength', $MaxBodyLength, 'posts' ],
        [ '$MaxMailLength', $MaxMailLength, 'replies by e-mail' ]
        )
    {
        my ( $name, $value, $what ) = @{$limit};
        push @rows,
            [
            'problem', 'Settings',
            "$name is $value, but the script takes no field longer than 20000 characters: "
                . "longer $what are refused as a broken form. Set it to 20000 or less."
            ]
            if $value !~ /\A[0-9]+\z/ || $value > 20_000;
    }
    for my $per ( [ '$ThreadsPerPage', $ThreadsPerPage, 20 ],
        [ '$PostsPerPage', $PostsPerPage, 25 ] )
    {
        my ( $name, $value, $default ) = @{$per};
        push @rows,
            [
            'problem', 'Settings',
            "$name must be a number of at least 1; the script shows $default meanwhile."
            ]
            if $value !~ /\A[0-9]+\z/ || $value < 1;
    }
    push @rows,
        [
        'note',
        'Posts',
        $AllowHTML
        ? 'A few harmless HTML tags are kept in posts ($AllowHTML is 1); everything else is removed.'
        : 'Every HTML tag is removed from posts ($AllowHTML is 0).'
        ],
        [
        'note',
        'Replies by e-mail',
        $AllowEmail
        ? 'Posters may leave an e-mail address, never shown; once its owner confirms it from a '
            . 'mail, readers write to it through the script.'
        : 'Off ($AllowEmail is 0): no e-mail field, no addresses kept.'
        ];
    pq_check_page(
        dir       => $dir,
        title     => mb_board_name() . ' check',
        sendmail  => $AllowEmail || $NotifyAdmin ? $SendmailPath : undef,
        rows      => \@rows,
        fields    => $fields,
        session   => scalar pq_admin_session( $dir, $key, 'msgboard' ),
        admin_url => mb_admin_url(),
        self      => [ 'MsgBoard URL', $MsgBoardUrl ],
    );
    return;
}

my %MB_ADMIN_ACTIONS = map { $_ => 1 } qw(login setup logout password delete);

sub mb_data_dir {
    return pq_data_dir( $DataDir, 'msgboard' );
}

sub mb_main {
    mb_admin_to() if $AllowEmail || $NotifyAdmin;
    my $method = pq_method();
    my $dir    = mb_data_dir();
    my $key    = pq_server_key($dir);
    ( $MB_DIR, $MB_KEY ) = ( $dir, $key );
    my $fields = pq_read_form(
        max_body         => 65_536,
        max_fields       => 14,
        max_field_length => 20_000,
        read_seconds     => $FormReadSeconds
    );
    if ( exists $fields->{check} ) {
        mb_check_page( $dir, $key, $fields );
        return;
    }
    if ( $method ne 'POST' ) {
        if    ( exists $fields->{admin} ) { mb_admin( $dir, $key, $fields ) }
        elsif ( defined $fields->{confirm} && $AllowEmail ) {
            mb_confirm_page( $fields->{confirm} );
        }
        elsif ( defined $fields->{mail} ) {
            my ( $post, $thread ) = mb_mail_target( $dir, mb_number( $fields->{mail}, 0 ) );
            mb_mail_form( $key, $post, $thread, { name => q{}, email => q{}, message => q{} } );
        }
        elsif ( defined $fields->{thread} ) { mb_show_thread( $dir, $key, $fields ) }
        else { mb_show_list( $dir, $key, mb_number( $fields->{page}, 1 ) ) }
        return;
    }
    my $action = defined $fields->{action} ? $fields->{action} : q{};
    if    ( $action eq 'post' )                   { mb_post( $dir, $key, $fields ) }
    elsif ( $action eq 'mail' )                   { mb_mail( $dir, $key, $fields ) }
    elsif ( $action eq 'confirm' && $AllowEmail ) { mb_confirm_page( $fields->{token} ) }
    elsif ( $MB_ADMIN_ACTIONS{$action} )          { mb_admin( $dir, $key, $fields ) }
    else {
        pq_fail( 400, 'The form was not sent in the expected format.', "unknown action '$action'" );
    }
    return;
}

pq_admin_cli( \&mb_data_dir );
pq_run( \&mb_main );

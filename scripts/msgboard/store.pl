# SPDX-License-Identifier: MIT
use strict;
use warnings;
use Fcntl qw(O_RDWR O_CREAT SEEK_SET);

# The board's files, all in the data folder:
#
#   posts.idx     one fixed-size record per post number (record N-1 for
#                 post N): the thread it belongs to and whether it is live.
#                 Its length gives the next post number.
#   threads.idx   one fixed-size record per thread: first post, times,
#                 number of posts, subject and names for the list, and the
#                 position of its latest entry in activity.log.
#   activity.log  one fixed-size record per new thread or reply, naming the
#                 thread. Read from the end it gives the threads by latest
#                 post; an entry counts only when its thread's record points
#                 back at it, so older entries of a thread are skipped.
#   threads/K/thread-N.txt
#                 the posts of thread N (K is N / 1000), one line each,
#                 replaced whole (temporary file and rename) on every
#                 change.
#
# So a page of the list reads a few records from the end of two index files
# and a thread view reads one thread's file, however big the board grows.
# Every change happens under one lock. Records are written with one write
# each and carry a check sum, and a record cut short at the end of a file
# (a full disk) is cut off before the next append, so a reader sees a
# record whole or not at all. The order of the writes means a crash between
# two of them leaves at worst a post number unused or a thread listed by
# its previous post.

my $MB_THREAD_REC = 1024;
my $MB_POST_REC   = 32;
my $MB_LOG_REC    = 16;

my @MB_THREAD_FIELDS = qw(first state created last posts seq subject name last_name);
my @MB_POST_FIELDS   = qw(id time parent name email subject body client);

sub mb_file {
    my ( $dir, $name ) = @_;
    return "$dir/$name";
}

# Thread files go a thousand to a folder: a save looks through its folder
# for temporary files a killed writer left, which must not grow with the
# board.
sub mb_thread_file {
    my ( $dir, $slot ) = @_;
    return "$dir/threads/" . int( $slot / 1000 ) . "/thread-$slot.txt";
}

sub mb_sum {
    my ($bytes) = @_;
    return sprintf '%08x', unpack '%32C*', $bytes;
}

sub mb_to_bytes {
    my ($text) = @_;
    return pq_encode_utf8($text);
}

sub mb_from_bytes {
    my ($bytes) = @_;
    return pq_decode_utf8($bytes);
}

# A record padded to its width: the fields joined by tabs, the check sum,
# spaces, a line feed.
sub mb_record {
    my ( $width, @fields ) = @_;
    my $body = join "\t", @fields;
    my $rec  = $body . "\t" . mb_sum($body);
    return if length($rec) > $width - 1;
    return $rec . ( q{ } x ( $width - 1 - length $rec ) ) . "\n";
}

sub mb_parse_record {
    my ($rec) = @_;
    return if !defined $rec;
    $rec =~ s/ *\n\z// or return;
    my ( $body, $sum ) = $rec =~ /\A(.*)\t([0-9a-f]{8})\z/s or return;
    return if mb_sum($body) ne $sum;
    return split /\t/, $body, -1;
}

# Open handles of the index files for one request; records read through
# them are cached, so a list page that meets one thread twice reads it once.
sub mb_open_index {
    my ($dir) = @_;
    my %index = ( dir => $dir, cache => {} );
    for my $name (qw(posts.idx threads.idx activity.log)) {
        if ( open my $fh, '<:raw', mb_file( $dir, $name ) ) {
            $index{$name} = $fh;
        }
    }
    return \%index;
}

sub mb_read_at {
    my ( $fh, $width, $number, $count ) = @_;
    $count = 1 if !$count;
    return if !$fh || $number < 0;
    sysseek( $fh, $number * $width, SEEK_SET ) or return;
    my $rec = q{};
    my $got = sysread $fh, $rec, $width * $count;
    return if !$got || $got != $width * $count;
    return $rec;
}

sub mb_count {
    my ( $fh, $width ) = @_;
    return 0 if !$fh;
    my $size = -s $fh;
    return $size ? int( $size / $width ) : 0;
}

sub mb_thread_record {
    my ( $index, $slot ) = @_;
    return $index->{cache}{$slot} if exists $index->{cache}{$slot};
    my @f = mb_parse_record( mb_read_at( $index->{'threads.idx'}, $MB_THREAD_REC, $slot ) );
    my $thread;
    if ( @f == @MB_THREAD_FIELDS ) {
        my %t;
        @t{@MB_THREAD_FIELDS} = map { pq_unescape_field($_) } @f;
        for my $text (qw(subject name last_name)) {
            $t{$text} = mb_from_bytes( $t{$text} );
            $t{$text} = q{} if !defined $t{$text};
        }
        $t{slot} = $slot;
        $thread = \%t if $t{state} =~ /\A[LD]\z/ && $t{first} =~ /\A[0-9]+\z/;
    }
    return $index->{cache}{$slot} = $thread;
}

# The post's record: { thread => slot, state => 'L' or 'D' }, or undef.
sub mb_post_record {
    my ( $index, $id ) = @_;
    return if $id !~ /\A[1-9][0-9]{0,9}\z/;
    my @f = mb_parse_record( mb_read_at( $index->{'posts.idx'}, $MB_POST_REC, $id - 1 ) );
    return if @f != 2 || $f[0] !~ /\A[0-9]+\z/ || $f[1] !~ /\A[LD]\z/;
    return { thread => $f[0], state => $f[1] };
}

# The live thread whose first post is $id, or undef.
sub mb_thread_by_first {
    my ( $index, $id ) = @_;
    my $post   = mb_post_record( $index, $id )               or return;
    my $thread = mb_thread_record( $index, $post->{thread} ) or return;
    return if $thread->{state} ne 'L' || $thread->{first} != $id;
    return $thread;
}

# One page of live threads, latest post first: (\@threads, $more) where
# $more tells whether an older page exists. Reads from the end of the
# activity log only as far as the page needs.
# Whether the thread's record makes it the live thread of the log entry
# at $pos: the list skips many such entries on its way to a later page, so
# this looks at the record's numbers only.
sub mb_listed_at {
    my ( $index, $slot, $pos ) = @_;
    my $seq = $index->{seq}{$slot};
    if ( !defined $seq ) {
        my $rec = mb_read_at( $index->{'threads.idx'}, $MB_THREAD_REC, $slot );
        my @f   = defined $rec && $rec =~ /\A(.*)\t([0-9a-f]{8}) *\n\z/s ? ( $1, $2 ) : ();
        my ( undef, $state, undef, undef, undef, $s )
            = @f && mb_sum( $f[0] ) eq $f[1]
            ? split /\t/, $f[0], 7
            : ();
        $seq = $index->{seq}{$slot} = defined $state && $state eq 'L' ? $s : -1;
    }
    return $seq == $pos;
}

# One page of live threads, latest post first: (\@threads, $more, $cut)
# where $more tells whether an older page exists and $cut that the list
# stopped at its depth limit. Reads from the end of the activity log, a
# block at a time, only as far as the page needs: a far page costs more,
# so no page looks further back than the last $depth posts (default
# $MB_LIST_DEPTH).
my $MB_LIST_DEPTH = 20_000;

sub mb_thread_page {
    my ( $index, $page, $per, $depth ) = @_;
    $depth = $MB_LIST_DEPTH if !$depth;
    my $skip  = ( $page - 1 ) * $per;
    my $log   = $index->{'activity.log'};
    my $block = 256;
    my ( @found, $seen );
    my $end   = mb_count( $log, $MB_LOG_REC );
    my $floor = $end > $depth ? $end - $depth : 0;

    while ( $end > $floor && @found <= $per ) {
        my $first = $end - $floor > $block ? $end - $block : $floor;
        my $bytes = mb_read_at( $log, $MB_LOG_REC, $first, $end - $first );
        last if !defined $bytes;
        for ( my $pos = $end - 1; $pos >= $first && @found <= $per; $pos-- ) {
            my ($slot)
                = substr( $bytes, ( $pos - $first ) * $MB_LOG_REC, $MB_LOG_REC )
                =~ /\A([0-9]{1,10}) *\n\z/
                or next;
            next if !mb_listed_at( $index, $slot, $pos );
            next if $seen++ < $skip;
            my $thread = mb_thread_record( $index, $slot );
            push @found, $thread if $thread;
        }
        $end = $first;
    }
    my $more = @found > $per ? 1 : 0;
    splice @found, $per if $more;
    return ( \@found, $more, !$more && $floor > 0 && $end <= $floor );
}

sub mb_post_line {
    my ($post) = @_;
    return mb_to_bytes(
        join( "\t", map { pq_escape_field( $post->{$_} ) } @MB_POST_FIELDS ) . "\n" );
}

# The posts of a thread file's bytes, oldest first. The file is only ever
# replaced whole, so a line that does not parse is damage from outside and
# is skipped.
sub mb_parse_posts {
    my ($bytes) = @_;
    my @posts;
    for my $line ( split /\n/, $bytes ) {
        my $text = mb_from_bytes($line);
        next if !defined $text;
        my @f = split /\t/, $text, -1;
        next if @f != @MB_POST_FIELDS;
        my %post;
        @post{@MB_POST_FIELDS} = map { pq_unescape_field($_) } @f;
        next if $post{id} !~ /\A[0-9]+\z/ || $post{time} !~ /\A[0-9]+\z/;
        push @posts, \%post;
    }
    return \@posts;
}

sub mb_read_posts {
    my ( $dir, $slot ) = @_;
    return mb_parse_posts( pq_read_file( mb_thread_file( $dir, $slot ) ) );
}

sub mb_write_posts {
    my ( $dir, $slot, $posts ) = @_;
    my $bytes    = join q{}, map { mb_post_line($_) } @{$posts};
    my $file     = mb_thread_file( $dir, $slot );
    my ($folder) = $file =~ m{\A(.*)/};
    pq_make_folders($folder)
        or pq_fail(
        503,
        'The message board could not save the post. Please tell the site owner.',
        "mkdir $folder: $!"
        );
    pq_rewrite_file( $file, sub { return $bytes } );
    return;
}

# Opens an index file for writing under the board lock. A record cut short
# at the end (a write that failed half way) is cut off first, so the next
# record starts where it should.
sub mb_open_for_write {
    my ( $dir, $name, $width ) = @_;
    my $path = mb_file( $dir, $name );
    sysopen my $fh, $path, O_RDWR | O_CREAT,
        0600
        or pq_fail(
        500,
        'The message board could not save the post. Please tell the site owner.',
        "open $path: $!"
        );
    binmode $fh;
    my $size = -s $fh;
    truncate $fh, $size - $size % $width if $size % $width;
    return $fh;
}

sub mb_write_at {
    my ( $fh, $width, $number, $rec, $what ) = @_;
    my $ok    = defined $rec && sysseek( $fh, $number * $width, SEEK_SET );
    my $wrote = $ok ? syswrite( $fh, $rec ) : undef;
    if ( !defined $wrote || $wrote != $width ) {
        my $error = $!;
        truncate $fh, $number * $width if !$ok || ( defined $wrote && $wrote != $width );
        pq_fail(
            500,
            'The message board could not save the post. Please tell the site owner.',
            "write $what: " . ( defined $rec ? $error : 'record too long' )
        );
    }
    return;
}

sub mb_thread_rec_bytes {
    my ($t) = @_;
    my %f = %{$t};
    my $rec;
    for my $try ( 1 .. 200 ) {
        $rec = mb_record(
            $MB_THREAD_REC,
            map {
                pq_escape_field( /\A(?:subject|name|last_name)\z/ ? mb_to_bytes( $f{$_} ) : $f{$_} )
            } @MB_THREAD_FIELDS
        );
        return $rec if defined $rec;

        # The list needs only the start of a very long subject or name.
        my ($longest) = sort { length $f{$b} <=> length $f{$a} } qw(subject name last_name);
        $f{$longest} = substr $f{$longest}, 0, int( length( $f{$longest} ) * 0.8 );
    }
    return $rec;
}

# Runs $code under the board lock with the index files open for writing:
# $code->(\%w) where $w{posts}, $w{threads}, $w{log} are handles and
# $w{index} reads them.
sub mb_with_board {
    my ( $dir, $code ) = @_;
    return pq_with_lock(
        mb_file( $dir, 'board' ),
        sub {
            my %w = (
                posts   => mb_open_for_write( $dir, 'posts.idx',    $MB_POST_REC ),
                threads => mb_open_for_write( $dir, 'threads.idx',  $MB_THREAD_REC ),
                log     => mb_open_for_write( $dir, 'activity.log', $MB_LOG_REC ),
            );
            $w{index} = {
                dir            => $dir,
                cache          => {},
                'posts.idx'    => $w{posts},
                'threads.idx'  => $w{threads},
                'activity.log' => $w{log},
            };
            return $code->( \%w );
        }
    );
}

# Adds a post. $post holds name, email, subject, body, client and, for a
# reply, parent (the number of an existing live post). Returns
# ($id, $thread) or ('', $reason) with reason 'no_parent' or 'full'.
sub mb_add_post {
    my ( $dir, $post, $max_posts ) = @_;
    return mb_with_board(
        $dir,
        sub {
            my ($w) = @_;
            my $id  = mb_count( $w->{posts}, $MB_POST_REC ) + 1;
            my $now = CORE::time;
            my $seq = mb_count( $w->{log}, $MB_LOG_REC );
            my %new = ( %{$post}, id => $id, time => $now );
            my ( $slot, $thread, $posts );
            if ( $post->{parent} ) {
                my $parent = mb_post_record( $w->{index}, $post->{parent} );
                return ( q{}, 'no_parent' ) if !$parent || $parent->{state} ne 'L';
                $slot   = $parent->{thread};
                $thread = mb_thread_record( $w->{index}, $slot );
                return ( q{}, 'no_parent' ) if !$thread || $thread->{state} ne 'L';
                $posts = mb_read_posts( $dir, $slot );
                return ( q{}, 'no_parent' ) if !grep { $_->{id} == $post->{parent} } @{$posts};
                return ( q{}, 'full' )      if $max_posts && @{$posts} >= $max_posts;
            }
            else {
                $slot   = mb_count( $w->{threads}, $MB_THREAD_REC );
                $thread = {
                    first   => $id,
                    state   => 'L',
                    created => $now,
                    subject => $post->{subject},
                    name    => $post->{name}
                };
                $posts = [];
                $new{parent} = q{};
            }
            push @{$posts}, \%new;

            # The post number is taken first, so it is never given twice.
            mb_write_at( $w->{posts}, $MB_POST_REC, $id - 1, mb_record( $MB_POST_REC, $slot, 'L' ),
                'posts.idx' );
            mb_write_posts( $dir, $slot, $posts );
            mb_write_at( $w->{log}, $MB_LOG_REC, $seq, sprintf( "%-15s\n", $slot ),
                'activity.log' );
            my %t = (
                %{$thread},
                last      => $now,
                posts     => scalar @{$posts},
                seq       => $seq,
                last_name => $post->{name}
            );
            mb_write_at( $w->{threads}, $MB_THREAD_REC, $slot, mb_thread_rec_bytes( \%t ),
                'threads.idx' );
            return ( $id, \%t );
        }
    );
}

# Deletes one post, or the whole thread when $id is its first post.
# Returns 'post', 'thread', or '' when there was no such live post.
sub mb_delete {
    my ( $dir, $id ) = @_;
    return mb_with_board(
        $dir,
        sub {
            my ($w) = @_;
            my $post = mb_post_record( $w->{index}, $id );
            return q{} if !$post || $post->{state} ne 'L';
            my $slot   = $post->{thread};
            my $thread = mb_thread_record( $w->{index}, $slot );
            return q{} if !$thread || $thread->{state} ne 'L';
            my $posts = mb_read_posts( $dir, $slot );
            if ( $thread->{first} == $id ) {
                mb_write_at( $w->{threads}, $MB_THREAD_REC, $slot,
                    mb_thread_rec_bytes( { %{$thread}, state => 'D' } ),
                    'threads.idx' );
                for my $p ( @{$posts} ) {
                    mb_write_at(
                        $w->{posts}, $MB_POST_REC,
                        $p->{id} - 1,
                        mb_record( $MB_POST_REC, $slot, 'D' ), 'posts.idx'
                    );
                }
                unlink mb_thread_file( $dir, $slot );
                return 'thread';
            }
            my @kept = grep { $_->{id} != $id } @{$posts};
            mb_write_posts( $dir, $slot, \@kept );
            mb_write_at( $w->{posts}, $MB_POST_REC, $id - 1, mb_record( $MB_POST_REC, $slot, 'D' ),
                'posts.idx' );
            mb_write_at(
                $w->{threads},
                $MB_THREAD_REC,
                $slot,
                mb_thread_rec_bytes(
                    {   %{$thread},
                        posts     => scalar @kept,
                        last      => $kept[-1]{time},
                        last_name => $kept[-1]{name}
                    }
                ),
                'threads.idx'
            );
            return 'post';
        }
    );
}

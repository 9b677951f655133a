#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# A send to a list of 10,000, run by the detached sender with the fast
# recording sendmail of bench/maillist: stopped by TERM, picked up again by
# the next request, killed outright, picked up again; at the end everyone
# has the message once, except at most the one mail the kill left unknown,
# which is reported and not sent twice.
use strict;
use warnings;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use Fcntl qw(:flock O_RDWR O_CREAT);
use PQBench;
use Time::HiRes ();

my $bench    = PQBench->start;
my $repo     = PQBench::repo_dir();
my $recorder = $bench->root . '/record-mail';
my $cc_out   = PQBench::capture( '/usr/bin/cc', '-O2', '-o', $recorder,
    "$repo/bench/maillist/record-mail.c" );
plan skip_all => "the C recorder does not build: $cc_out" if !-x $recorder;

my $PASSWORD = 'list admin secret 1';
my $url      = $bench->install( 'maillist', set => { SendmailPath => $recorder } );
my $dir      = $bench->data_dir('maillist');
my $COUNT    = 10_000;
my $now      = time;
my $lines    = join q{},
    map { sprintf "s%05d\@example.org\t%032x\t%d\tconfirmed\n", $_, $_, $now } 1 .. $COUNT;
PQBench::write_file( "$dir/subscribers.txt", $lines );

sub sent_lines {
    my $log = "$dir/send-log.txt";
    return 0 if !-e $log;
    return scalar( () = PQBench::slurp($log) =~ /^D /mg );
}

sub sender_running {
    sysopen my $lock, "$dir/send.lock", O_RDWR | O_CREAT, 0600 or return 0;
    my $free = flock $lock, LOCK_EX | LOCK_NB;
    close $lock;
    return !$free;
}

sub wait_until {
    my ( $seconds, $test ) = @_;
    my $end = Time::HiRes::time() + $seconds;
    while ( Time::HiRes::time() < $end ) {
        return 1 if $test->();
        Time::HiRes::sleep(0.02);
    }
    return 0;
}

sub sender_pid {
    my ($pid) = PQBench::slurp("$dir/send.pid") =~ /\A([0-9]+)/;
    return $pid;
}

sub job_state {
    my ($state) = PQBench::slurp("$dir/send-job.txt") =~ /^state\t(\w+)$/m;
    return $state // q{};
}

my $cookie = PQBench::cookie_of( $bench->choose_admin_password( 'maillist', $PASSWORD ) );
my ($send_form)
    = $bench->get( "$url?admin=1", Cookie => $cookie )->{content}
    =~ m{(<form\b(?:(?!</form>).)*name="action" value="send".*?</form>)}s;
my $token   = PQBench::form_value( $send_form, 'pq_admin' );
my $started = Time::HiRes::time();
my $res     = $bench->request(
    'POST', $url,
    {   headers => { Cookie => $cookie, 'Content-Type' => 'application/x-www-form-urlencoded' },
        content => HTTP::Tiny->www_form_urlencode(
            {   action   => 'send',
                pq_admin => $token,
                subject  => 'News',
                message  => 'The shop opens at nine.'
            }
        )
    }
);
my $answered = Time::HiRes::time() - $started;
is $res->{status}, 303, 'the send is started';
cmp_ok $answered, '<', 5, 'and the request returns without waiting for it';

ok wait_until( 60, sub { sent_lines() >= 1500 } ), 'the sender is under way';
kill 'TERM', sender_pid();
ok wait_until( 20, sub { !sender_running() } ), 'TERM stops it after the mail in hand';
my $after_term = sent_lines();
cmp_ok $after_term, '<', $COUNT, 'part-way through';
is job_state(), 'running', 'the job is left to be resumed';
my $leaver
    = $bench->post_form( $url, { action => 'unsubscribe', token => sprintf( '%032x', $COUNT ) } );
like $leaver->{content}, qr/s$COUNT\@example\.org has left/, 'the last subscriber leaves meanwhile';
like $bench->get( "$url?admin=1", Cookie => $cookie )->{content}, qr/Sending.*of $COUNT mails/s,
    'the admin page shows how far it got (and this request picks the send up again)';

ok wait_until( 60, sub { sent_lines() >= $after_term + 1500 } ), 'the send went on';
kill 'KILL', sender_pid();
ok wait_until( 20, sub { !sender_running() } ), 'KILL ends it at once';
cmp_ok sent_lines(), '<', $COUNT, 'again part-way';

$bench->get($url);
ok wait_until( 120, sub { job_state() eq 'done' } ), 'a visitor\'s request resumes it to the end';
my $elapsed = Time::HiRes::time() - $started;

my %times;
my $spool = PQBench::slurp( $bench->{spool} . '/mail.spool' );
$times{$1}++ while $spool =~ /^To: (\S+)$/mg;
my @twice   = grep { $times{$_} > 1 } sort keys %times;
my @missing = grep { !$times{$_} } map { sprintf 's%05d@example.org', $_ } 1 .. $COUNT - 1;
ok !$times{"s$COUNT\@example.org"}, 'who left during the send was not sent it';
is_deeply \@twice, [], 'nobody got the message twice';
my ($unknown) = PQBench::slurp("$dir/send-job.txt") =~ /^unknown\t([0-9]+)$/m;
cmp_ok $unknown, '<=', 1, 'the kill left at most the mail in hand unknown';
cmp_ok scalar @missing, '<=', $unknown,
    'nobody was left out but that one (it may or may not have gone; it is not sent again)';
like $bench->get( "$url?admin=1", Cookie => $cookie )->{content},
    qr/went to ${\ ( $COUNT - 1 - $unknown )} of $COUNT subscribers.*1 had left the list/s,
    'the admin page tells how it went';
note sprintf '%d mails in %.1f s (%.0f a second, interruptions included)', $COUNT, $elapsed,
    $COUNT / $elapsed;

done_testing;
